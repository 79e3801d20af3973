// The window's preview of one subtitle against what the whole conversion writes, and the
// conversion's progress and stop, on PGS streams built from known pictures.
#include "convert/converted_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compose/subtitle_picture.h"
#include "convert/reduce.h"
#include "pgs/pgs_reader.h"
#include "pgs_builder.h"

namespace tivrano {
namespace {

using testing::PgsPlace;
using testing::PgsStreamBuilder;

// Subtitles of banded pictures at 1920x1080, placed off the even lines, each shown for a second.
SubtitleStore HdStream(int count) {
  PgsStreamBuilder b(1920, 1080);
  for (int k = 0; k < count; ++k) {
    const auto start = static_cast<uint32_t>(90000 * (2 * k + 1) + 7);
    b.Show(start, {{PgsPlace(0, 0, 301 + 40 * k, 851, k == 1), testing::BandedBitmap(413, 97, k)}},
           testing::SamplePgsPalette());
    b.Clear(start + 90000);
  }
  SubtitleStore store;
  store.bytes = FileImage(b.Bytes());
  ReadPgsStream(store);
  return store;
}

void ExpectSamePicture(const Picture& a, const Picture& b) {
  ASSERT_EQ(a.x, b.x);
  ASSERT_EQ(a.y, b.y);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) ASSERT_EQ(a.WordAt(x, y), b.WordAt(x, y)) << x << "," << y;
}

struct DvdCase {
  const char* name;
  DvdTarget target;
};

class DvdPreview : public ::testing::TestWithParam<DvdCase> {};

// A stream of one subtitle: the preview reduces it as the stream does, so the SPU written
// draws the same picture at the same place.
TEST_P(DvdPreview, IsWhatTheStreamCodes) {
  const SubtitleStore store = HdStream(1);
  const DvdTarget& target = GetParam().target;
  const DvdSubtitleConversion preview = ConvertSubtitleToDvd(store, 0, Palette::Startup(), target);
  ASSERT_TRUE(preview.ok) << preview.error;
  ConversionChoice choice;
  choice.dvd = target;
  const ConvertedStream converted = ConvertStream(store, Palette::Startup(), choice);
  ASSERT_TRUE(converted.ok) << converted.error;
  ASSERT_EQ(converted.store.Count(), 1);
  EXPECT_EQ(converted.palette, preview.palette);
  Picture written;
  ASSERT_TRUE(DecodeSubtitlePicture(converted.store, 0, converted.palette, written));
  ExpectSamePicture(DrawnPicture(preview.picture, preview.palette), written);
}

DvdTarget Target(FrameDimensions frame, DvdAspect aspect, bool thresholds, bool fullFrame) {
  DvdTarget t;
  t.frame = frame;
  t.aspect = aspect;
  if (thresholds) t.thresholds = ReductionThresholds{};
  t.fullFrame = fullFrame;
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DvdPreview,
    ::testing::Values(
        DvdCase{"pal_anamorphic", Target({720, 576}, DvdAspect::Anamorphic, false, false)},
        DvdCase{"ntsc_letterbox", Target({720, 480}, DvdAspect::Letterbox, false, false)},
        DvdCase{"thresholds", Target({720, 576}, DvdAspect::Anamorphic, true, false)},
        DvdCase{"full_frame", Target({720, 576}, DvdAspect::Anamorphic, false, true)}),
    [](const ::testing::TestParamInfo<DvdCase>& param) { return param.param.name; });

// Each PGS subtitle is converted on its own: the preview of any one is the written picture.
TEST(PgsPreview, IsWhatTheStreamWrites) {
  const SubtitleStore store = HdStream(3);
  ConversionChoice choice;
  choice.kind = ConversionKind::Pgs;
  choice.pgs.frame = {1280, 720};
  const ConvertedStream converted = ConvertStream(store, Palette::Startup(), choice);
  ASSERT_TRUE(converted.ok) << converted.error;
  ASSERT_EQ(converted.store.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const PgsSubtitleConversion preview =
        ConvertSubtitleToPgs(store, i, Palette::Startup(), choice.pgs);
    ASSERT_TRUE(preview.ok) << preview.error;
    Picture written;
    ASSERT_TRUE(DecodeSubtitlePicture(converted.store, i, converted.palette, written));
    ExpectSamePicture(preview.picture, written);
    EXPECT_EQ(converted.store[i].start, store[i].start);
    EXPECT_EQ(converted.store[i].end, store[i].end);
    EXPECT_EQ(converted.store[i].forced, store[i].forced);
  }
}

TEST(Preview, ASubtitlePastTheStreamSaysSo) {
  const SubtitleStore store = HdStream(1);
  EXPECT_FALSE(ConvertSubtitleToDvd(store, 1, Palette::Startup(), DvdTarget{}).ok);
  EXPECT_FALSE(ConvertSubtitleToPgs(store, -1, Palette::Startup(), PgsTarget{}).ok);
}

// Every step is reported in order up to the total; a stop asked for ends the run with
// nothing and no error.
TEST(ConvertStream, ReportsEachStepAndStopsWhenAsked) {
  const SubtitleStore store = HdStream(3);
  for (const ConversionKind kind : {ConversionKind::Dvd, ConversionKind::Pgs}) {
    ConversionChoice choice;
    choice.kind = kind;
    const int32_t total = kind == ConversionKind::Dvd ? 6 : 3;
    std::vector<int32_t> steps;
    ConversionHooks hooks;
    hooks.progress = [&](int32_t done, int32_t all) {
      EXPECT_EQ(all, total);
      steps.push_back(done);
    };
    ASSERT_TRUE(ConvertStream(store, Palette::Startup(), choice, hooks).ok);
    std::vector<int32_t> expected;
    for (int32_t k = 1; k <= total; ++k) expected.push_back(k);
    EXPECT_EQ(steps, expected);

    for (const int32_t stopAt : {1, total}) {
      steps.clear();
      hooks.cancelled = [&] { return static_cast<int32_t>(steps.size()) >= stopAt; };
      const ConvertedStream stopped = ConvertStream(store, Palette::Startup(), choice, hooks);
      EXPECT_FALSE(stopped.ok);
      EXPECT_TRUE(stopped.cancelled);
      EXPECT_TRUE(stopped.error.empty());
      EXPECT_EQ(stopped.store.Count(), 0);
      EXPECT_EQ(static_cast<int32_t>(steps.size()), stopAt);
    }
  }
}

}  // namespace
}  // namespace tivrano
