// The bilingual PGS merge over inputs of both kinds: a DVD primary (hand-made SPUs) and a PGS
// secondary (built from pictures). Read back, each stretch shows the inputs' own pictures at
// their places: the DVD one in its four colours as four entries, the PGS one in its own
// colours although both streams use the same indices; two objects where they stand apart,
// one composed where a fixed offset makes them overlap.

#include "edit/pgs_merge.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "compose/subtitle_picture.h"
#include "palette/palette.h"
#include "pgs/pgs_decoder.h"
#include "pgs/pgs_reader.h"
#include "pgs_builder.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "stream/sup_format.h"
#include "support/screen.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

constexpr int64_t S = 90000;
constexpr int64_t kDelay = kDelayUnitTicks;

struct DvdSub {
  int64_t start;
  uint16_t delay;
  int x, y, w, h;
  unsigned seed;
};

std::vector<uint8_t> DvdStream(const std::vector<DvdSub>& subs) {
  std::vector<uint8_t> out;
  for (const DvdSub& s : subs) {
    testing::SpuDescription d;
    const testing::Fields f = testing::RandomFields(s.seed, s.w, s.h, {0, 1, 2, 3});
    d.top = f.top;
    d.bottom = f.bottom;
    d.x1 = s.x;
    d.x2 = s.x + s.w - 1;
    d.y1 = s.y;
    d.y2 = s.y + s.h - 1;
    d.color0 = 0x32;
    d.color1 = 0x14;
    d.alpha0 = 0xF8;
    d.alpha1 = 0xF0;
    d.stopDelay = s.delay;
    testing::Append(out, testing::BuildPacket(s.start, testing::BuildSpu(d)));
  }
  return out;
}

// Colours unlike the primary's at the same indices 1-5.
const std::vector<testing::PgsEntry> kSecondaryEntries = {
    {1, 210, 16, 146, 255}, {2, 82, 240, 90, 255}, {3, 145, 34, 54, 180},
    {4, 41, 240, 110, 255}, {5, 170, 166, 16, 90}, {255, 16, 128, 128, 0}};

int Channel(ArgbWord w, int shift) { return static_cast<int>(w >> shift & 0xFF); }

bool Near(ArgbWord a, ArgbWord b) {
  if (AlphaOf(a) != AlphaOf(b)) return false;
  if (AlphaOf(a) == 0) return true;
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > 2) return false;
  return true;
}

// The pixels of got that differ from expected (at most three reported).
int Differing(const Picture& got, const Picture& expected) {
  if (got.x != expected.x || got.y != expected.y || got.width != expected.width ||
      got.height != expected.height) {
    ADD_FAILURE() << "placed at " << got.x << "," << got.y << " " << got.width << "x" << got.height
                  << ", expected " << expected.x << "," << expected.y << " " << expected.width
                  << "x" << expected.height;
    return 1;
  }
  int differing = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (!Near(got.WordAt(x, y), expected.WordAt(x, y)) && differing++ < 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got.WordAt(x, y)
                      << ", expected " << expected.WordAt(x, y);
  return differing;
}

class PgsMergeOfKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // A from 1 s, 90 delays long, B from 3 s, 150 long; C from 1.5 s to 2.5 s where A stands, D
    // from 4 s to 5 s.
    const std::vector<uint8_t> dvd =
        DvdStream({{1 * S, 90, 100, 400, 200, 40, 1}, {3 * S, 150, 150, 450, 300, 30, 2}});
    ScriptedInteraction ui;
    LoadHooks hooks;
    hooks.showFirst = [](const SpuPacketView&) { return true; };
    ASSERT_TRUE(LoadPrimaryStream(dir_.Write("p.sup", dvd), primary_, ui, hooks).Loaded());
    testing::PgsStreamBuilder b(720, 576);
    b.Show(3 * S / 2, {{testing::PgsPlace(0, 0, 100, 420), testing::BandedBitmap(250, 30, 3)}},
           kSecondaryEntries)
        .Clear(5 * S / 2);
    b.Show(4 * S, {{testing::PgsPlace(0, 0, 50, 500), testing::BandedBitmap(200, 40, 4)}},
           kSecondaryEntries)
        .Clear(5 * S);
    secondary_.bytes = FileImage(b.Bytes());
    ASSERT_TRUE(ReadPgsStream(secondary_).ok);
    ASSERT_EQ(secondary_.Count(), 2);
    options_.frameWidth = 720;
    options_.frameHeight = 576;
    for (uint32_t e = 0; e < 16; ++e) options_.palette[e] = 0xFF000000u | (e * 0x0F0B07u);
  }

  // The merge read back as a PGS stream.
  SubtitleStore Merged(const PgsMergeResult& r) {
    EXPECT_TRUE(r.ok) << r.message;
    SubtitleStore out;
    out.bytes = FileImage(r.bytes);
    EXPECT_TRUE(ReadPgsStream(out).ok);
    return out;
  }

  Picture Input(const SubtitleStore& store, int32_t i, int dy) const {
    Picture p;
    EXPECT_TRUE(DecodeSubtitlePicture(store, i, Palette{options_.palette}, p));
    p.y += dy;
    return p;
  }

  testing::TempDir dir_;
  SubtitleStore primary_, secondary_;
  PgsMergeOptions options_;
};

TEST_F(PgsMergeOfKinds, EachLanguageKeepsItsPictureAndColours) {
  options_.offset = -100;
  const PgsMergeResult r = PgsMerge(primary_, secondary_, options_);
  const SubtitleStore out = Merged(r);
  EXPECT_EQ(r.segments, 6);
  EXPECT_EQ(r.twoObjects, 2);
  EXPECT_EQ(r.composed, 0);
  EXPECT_EQ(r.reduced, 0);
  const Picture a = Input(primary_, 0, 0), b = Input(primary_, 1, 0);
  const Picture c = Input(secondary_, 0, -100), d = Input(secondary_, 1, -100);
  EXPECT_LE(UsedEntries(a).size(), 4u);
  const int64_t aEnd = 1 * S + 90 * kDelay, bEnd = 3 * S + 150 * kDelay;
  struct Expected {
    int64_t start, end;
    std::vector<const Picture*> objects;
  };
  const std::vector<Expected> expected = {{1 * S, 3 * S / 2, {&a}}, {3 * S / 2, aEnd, {&a, &c}},
                                          {aEnd, 5 * S / 2, {&c}},  {3 * S, 4 * S, {&b}},
                                          {4 * S, bEnd, {&b, &d}},  {bEnd, 5 * S, {&d}}};
  ASSERT_EQ(out.Count(), static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < out.Count(); ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[static_cast<size_t>(i)];
    EXPECT_EQ(out[i].start, e.start);
    EXPECT_EQ(out[i].end, e.end);
    std::vector<Picture> objects;
    ASSERT_TRUE(DecodeCompositionObjects(out, i, objects));
    ASSERT_EQ(objects.size(), e.objects.size());
    for (size_t k = 0; k < objects.size(); ++k)
      EXPECT_EQ(Differing(objects[k], *e.objects[k]), 0) << "object " << k;
  }
}

TEST_F(PgsMergeOfKinds, AFixedOffsetThatOverlapsComposesOneObject) {
  options_.offset = 0;  // C stands on A
  const PgsMergeResult r = PgsMerge(primary_, secondary_, options_);
  const SubtitleStore out = Merged(r);
  EXPECT_EQ(r.composed, 1);
  EXPECT_EQ(r.twoObjects, 1);  // B and D stay apart
  ASSERT_EQ(out.Count(), 6);
  ASSERT_EQ(out.CompositionOf(1)->objects.size(), 1u);
  Picture one;
  ASSERT_TRUE(DecodeComposition(out, 1, one));
  const Picture a = Input(primary_, 0, 0), c = Input(secondary_, 0, 0);
  int differing = 0;
  for (int y = 0; y < one.height; ++y)
    for (int x = 0; x < one.width; ++x) {
      const int fx = one.x + x, fy = one.y + y;
      auto at = [&](const Picture& p) -> ArgbWord {
        const int px = fx - p.x, py = fy - p.y;
        return px >= 0 && py >= 0 && px < p.width && py < p.height ? p.WordAt(px, py) : 0;
      };
      const ArgbWord expected = AlphaOf(at(c)) != 0 ? at(c) : at(a);
      if (!Near(one.WordAt(x, y), expected) && differing++ < 3)
        ADD_FAILURE() << "pixel " << fx << "," << fy << ": " << std::hex << one.WordAt(x, y)
                      << ", expected " << expected;
    }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace tivrano
