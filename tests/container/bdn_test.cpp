// BDN XML: timecodes at the rates authoring tools use (drop-frame at 29.97), and a stream
// written as the list and its PNGs, read back field by field and pixel by pixel.

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include "compose/subtitle_picture.h"
#include "container/bdn_timecode.h"
#include "container/bdn_writer.h"
#include "imaging/picture_file.h"
#include "pgs/pgs_reader.h"
#include "pgs_builder.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::PgsBitmap;
using testing::PgsEntry;
using testing::PgsPlacement;
using testing::PgsStreamBuilder;
using testing::TempDir;

// Each row is checked in both directions: frames to ticks to label, and label back to ticks.
struct TimecodeCase {
  const char* rate;
  bool dropFrame;
  int64_t frames;  // frames from 0 at the rate
  const char* timecode;
};

class BdnTimecodes : public ::testing::TestWithParam<TimecodeCase> {};

// The frame's own ticks give its timecode, and the timecode gives the ticks back.
TEST_P(BdnTimecodes, FrameToTimecodeAndBack) {
  const TimecodeCase& c = GetParam();
  // An unknown rate name gives an empty result, so every rate in the table must be one that
  // BdnRateOf knows.
  const BdnRate rate = *BdnRateOf(c.rate, c.dropFrame);
  // Multiplying before dividing keeps the precision: frame 24 at 25 fps is 24 * 90000 / 25 = 86400
  // ticks. Where the rate does not divide evenly, the integer division drops the fraction of a
  // tick.
  const int64_t ticks = c.frames * 90000 * rate.den / rate.num;
  EXPECT_EQ(BdnTimecode(ticks, rate), c.timecode);
  const std::optional<int64_t> back = BdnTicks(c.timecode, rate);
  ASSERT_TRUE(back);
  // One tick of slack covers that dropped fraction. A whole frame is thousands of ticks at these
  // rates, so a label that is off by one frame still fails.
  EXPECT_LE(std::llabs(*back - ticks), 1) << c.timecode;
}

// The drop-frame rows follow from the skipped labels. Ten minutes hold 10 * 1800 - 9 * 2 = 17982
// frames, so frame 17982 is exactly 00:10:00;00. Frame 1799 is the last label of the first minute,
// 59 * 30 + 29, and frame 1800 moves on to ;02.
INSTANTIATE_TEST_SUITE_P(
    Rates, BdnTimecodes,
    ::testing::Values(TimecodeCase{"25", false, 0, "00:00:00:00"},
                      TimecodeCase{"25", false, 24, "00:00:00:24"},
                      TimecodeCase{"25", false, 25 * 3661 + 12, "01:01:01:12"},
                      // 23.976 counts 24 frames a timecode second: it runs behind the clock.
                      TimecodeCase{"23.976", false, 24, "00:00:01:00"},
                      TimecodeCase{"23.976", false, 24 * 3600, "01:00:00:00"},
                      TimecodeCase{"29.97", false, 1800, "00:01:00:00"},
                      // Drop-frame skips labels 0 and 1 of each minute but every tenth.
                      TimecodeCase{"29.97", true, 1799, "00:00:59;29"},
                      TimecodeCase{"29.97", true, 1800, "00:01:00;02"},
                      TimecodeCase{"29.97", true, 17982, "00:10:00;00"},
                      TimecodeCase{"29.97", true, 17982 * 6, "01:00:00;00"},
                      TimecodeCase{"29.97", true, 17982 + 1800, "00:11:00;02"}));

TEST(BdnTimecode, RefusesWhatNamesNoFrame) {
  const BdnRate pal = *BdnRateOf("25", false);
  const BdnRate ntsc = *BdnRateOf("29.97", true);
  // Frame numbers at 25 fps run from 0 to 24 and minutes from 0 to 59, so :25 and minute 60 are
  // refused rather than carried over. The other strings are empty, lack a field or hold letters.
  for (const char* bad : {"", "00:00:00", "00:00:00:25", "00:60:00:00", "0:0:0:0x", "aa:00:00:00"})
    EXPECT_FALSE(BdnTicks(bad, pal)) << bad;
  EXPECT_FALSE(BdnTicks("00:01:00;00", ntsc));  // dropped
  EXPECT_TRUE(BdnTicks("00:10:00;00", ntsc));   // kept: a tenth minute
  EXPECT_FALSE(BdnRateOf("23.97", false));
  // Asking for drop-frame at 25 fps is no error: the rate comes back with the flag cleared.
  EXPECT_FALSE(BdnRateOf("25", true)->dropFrame);
}

// The first number of each entry is the index that Box puts in its pixels: 1 and 3 as insides, 2
// as the border. Index 0, which Box gives its corner, has no entry.
const std::vector<PgsEntry> kPalette = {
    {1, 235, 128, 128, 255}, {2, 16, 128, 128, 255}, {3, 81, 240, 90, 128}};

// The border is two pixels wide on each side, so a 40x20 box has 36x16 pixels of the inside index.
// Both sizes must be at least 1, because the first pixel is written unconditionally.
PgsBitmap Box(int w, int h, uint8_t inside) {
  PgsBitmap b{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, inside)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) b.pixels[static_cast<size_t>(y) * w + x] = 2;
  // This has to come after the loop, which gives the corner the border's index.
  b.pixels[0] = 0;
  return b;
}

PgsPlacement At(int x, int y, bool forced) {
  PgsPlacement p;
  p.x = x;
  p.y = y;
  p.forced = forced;
  return p;
}

using Attributes = std::map<std::string, std::string>;

// Every element of the list in document order, with its attributes and text.
std::vector<std::pair<std::string, Attributes>> Elements(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // The fatal ASSERT macros need a function returning void, so a failure here is recorded and the
  // caller gets whatever was read.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::vector<std::pair<std::string, Attributes>> out;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      Attributes a;
      for (const auto& at : xml.attributes())
        a[at.qualifiedName().toString().toStdString()] = at.value().toString().toStdString();
      out.emplace_back(xml.name().toString().toStdString(), a);
    } else if (xml.isCharacters() && !xml.isWhitespace() && !out.empty()) {
      // Text goes to the element opened last, under the key "text" beside its real attributes.
      // Whitespace between elements is skipped, or indentation would show up as text.
      out.back().second["text"] = xml.text().toString().toStdString();
    }
  }
  // The loop also ends at malformed XML, so only this check tells a broken list from a complete
  // one.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

SubtitleStore TwoSubtitles() {
  SubtitleStore store;
  // The first is replaced by the second, which a clearing set ends.
  store.bytes = FileImage(PgsStreamBuilder()
                              .Show(90000, {{At(800, 900, true), Box(300, 60, 1)}}, kPalette)
                              .Show(180000, {{At(100, 50, false), Box(40, 20, 3)}}, kPalette)
                              .Clear(270000)
                              .Bytes());
  // The reader works from the store's bytes, so they are set first, and the entries are counted
  // only after it has run.
  EXPECT_TRUE(ReadPgsStream(store).ok);
  store.counted = store.Entries();
  return store;
}

TEST(BdnWriter, WritesTheListAndEachPicture) {
  TempDir dir;
  const SubtitleStore store = TwoSubtitles();
  OutputTarget target{dir.File("film.xml"), {}};
  target.options.lang = "eng";
  const OutputResult r = WriteBdnXml(store, target);
  ASSERT_TRUE(r.ok) << r.error;
  const auto e = Elements(target.path);
  // The checks below index up to e[10], so a wrong count has to end the test here.
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(e[0].first, "BDN");
  EXPECT_EQ(e[0].second.at("Version"), "0.93");
  EXPECT_EQ(e[2].second.at("Title"), "film");
  EXPECT_EQ(e[3].second.at("Code"), "eng");
  EXPECT_EQ(
      e[4].second,
      (Attributes{{"VideoFormat", "1080p"}, {"FrameRate", "23.976"}, {"DropFrame", "False"}}));
  // Times are rounded to the nearest frame. 90000 ticks are one second, or 23.976 frames, which
  // becomes frame 24 with the label 00:00:01:00; rounding down would give 00:00:00:23.
  EXPECT_EQ(e[5].second, (Attributes{{"Type", "Graphic"},
                                     {"FirstEventInTC", "00:00:01:00"},
                                     {"LastEventOutTC", "00:00:03:00"},
                                     {"NumberofEvents", "2"}}));
  EXPECT_EQ(e[7].second,
            (Attributes{{"InTC", "00:00:01:00"}, {"OutTC", "00:00:02:00"}, {"Forced", "True"}}));
  EXPECT_EQ(e[8].second, (Attributes{{"Width", "300"},
                                     {"Height", "60"},
                                     {"X", "800"},
                                     {"Y", "900"},
                                     {"text", "film_0001.png"}}));
  // The first subtitle has no clearing set of its own, so its OutTC above equals this InTC.
  EXPECT_EQ(e[9].second,
            (Attributes{{"InTC", "00:00:02:00"}, {"OutTC", "00:00:03:00"}, {"Forced", "False"}}));
  EXPECT_EQ(e[10].second.at("text"), "film_0002.png");
  // Subtitles count from 0 in the store but from 0001 in the file names.
  for (int32_t i = 0; i < 2; ++i) {
    Picture shown;
    ASSERT_TRUE(DecodeSubtitlePicture(store, i, Palette::Startup(), shown));
    ArgbImage png;
    ASSERT_EQ(ReadPictureFile(dir.File(i == 0 ? "film_0001.png" : "film_0002.png"), png),
              PictureFileError::None);
    // The sizes are compared before the pixels, because the loops run over the PNG's size and read
    // both pictures at the same positions.
    ASSERT_EQ(png.width, shown.width);
    ASSERT_EQ(png.height, shown.height);
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        const ArgbWord want = shown.WordAt(x, y);
        // Fully transparent pixels may keep any colour.
        ASSERT_EQ(AlphaOf(want) ? want : 0, AlphaOf(png.Row(y)[x]) ? png.Row(y)[x] : 0)
            << i << " at " << x << "," << y;
      }
  }
}

// --fps sets the list's rate: drop-frame at 29.97.
TEST(BdnWriter, TimesInFramesOfTheRateAsked) {
  TempDir dir;
  OutputTarget target{dir.File("ntsc.xml"), {}};
  // Only the rate is given. The DropFrame value checked below follows from it.
  target.options.fps = "29.97";
  ASSERT_TRUE(WriteBdnXml(TwoSubtitles(), target).ok);
  const auto e = Elements(target.path);
  ASSERT_GE(e.size(), 10u);
  EXPECT_EQ(e[4].second.at("FrameRate"), "29.97");
  EXPECT_EQ(e[4].second.at("DropFrame"), "True");
  // Two seconds are 59.94 frames, rounded to 60. No labels are skipped in the first minute, so
  // this is second 2, frame 0, and the semicolon marks drop-frame.
  EXPECT_EQ(e[9].second.at("InTC"), "00:00:02;00");  // frame 60 of 29.97
}

}  // namespace
}  // namespace tivrano
