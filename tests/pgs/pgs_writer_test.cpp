// The PGS writer: its colours (the inverse of the reader's matrix), its object code, the
// display sets it writes, and ffmpeg's pgssub decode of its output against the pictures it
// was given.

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <random>

#include "ffmpeg_screens.h"
#include "pgs/pgs_decoder.h"
#include "pgs/pgs_format.h"
#include "pgs/pgs_object_code.h"
#include "pgs/pgs_reader.h"
#include "pgs/pgs_writer.h"
#include "pgs/ycbcr.h"
#include "pgs_builder.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

// The shift binds before the mask, so this takes the eight bits from shift up: 0 is blue, 8 green,
// 16 red. The result is an int so that differences can go below zero.
int Channel(ArgbWord w, int shift) { return static_cast<int>(w >> shift & 0xFF); }

// The largest difference of the three colour channels.
int ColourDistance(ArgbWord a, ArgbWord b) {
  // Opacity (shift 24) is left out; the tests compare it apart and exactly. Example: 0xFFF0F0F0
  // against 0xFFF1EEF0 differs by 1, 2 and 0, so the distance is 2.
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
  return most;
}

TEST(PgsColours, ArgbComesBackWithinTheLimitedRangesRounding) {
  for (bool bt709 : {false, true}) {
    SCOPED_TRACE(bt709 ? "BT.709" : "BT.601");
    int worst = 0;
    for (int r = 0; r < 256; r += 5)
      for (int g = 0; g < 256; g += 5)
        for (int b = 0; b < 256; b += 5) {
          const ArgbWord w = 0x80000000u | ArgbWord(r) << 16 | ArgbWord(g) << 8 | ArgbWord(b);
          const ArgbWord back = ArgbOfYCrCb(YCrCbOfArgb(w, bt709), bt709);
          ASSERT_EQ(AlphaOf(back), 0x80);
          worst = std::max(worst, ColourDistance(w, back));
        }
    // Limited range luma has 220 levels (16 to 235) for 256 input levels, so an exact return is
    // impossible for every colour; a channel may be off by 2.
    EXPECT_LE(worst, 2);
  }
  // Black, white and grey sit on the ends and the middle of the limited range.
  const YCrCbA white = YCrCbOfArgb(0xFFFFFFFFu, true);
  EXPECT_EQ(white.y, 235);
  EXPECT_EQ(white.cr, 128);
  EXPECT_EQ(white.cb, 128);
  EXPECT_EQ(YCrCbOfArgb(0xFF000000u, false).y, 16);
}

// One picture for the object coder. colours must be from 1 to 256 and runLength at least 1, since
// Runs takes remainders by both and stores the index in a byte.
struct CodeCase {
  const char* name;
  int width, height, colours;
  int runLength;  // the longest run the picture is made of
};

class PgsObjectCode : public ::testing::TestWithParam<CodeCase> {};

// Fills the picture as one flat row of random runs, index 0 included. Runs go on over line ends,
// and two neighbours may draw the same index, so the runs the coder meets can be cut at a line's
// end or be longer than runLength.
PgsBitmap Runs(int w, int h, int colours, int runLength, unsigned seed) {
  std::mt19937 rng(seed);
  PgsBitmap b{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  for (size_t at = 0; at < b.pixels.size();) {
    const size_t run = 1 + rng() % static_cast<unsigned>(runLength);
    const auto index = static_cast<uint8_t>(rng() % static_cast<unsigned>(colours));
    for (size_t k = 0; k < run && at < b.pixels.size(); ++k) b.pixels[at++] = index;
  }
  return b;
}

TEST_P(PgsObjectCode, TheReadersDecoderGivesThePixelsBack) {
  const CodeCase c = GetParam();
  const PgsBitmap b = Runs(c.width, c.height, c.colours, c.runLength, 7);
  const std::vector<uint8_t> code = EncodePgsObject(b.pixels.data(), b.width, b.height);
  ShownObject o;
  o.coded = {{0, static_cast<int64_t>(code.size())}};
  o.width = b.width;
  o.height = b.height;
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(DecodePgsObject(ByteSpan(code), o, 0xEE, decoded));
  EXPECT_EQ(decoded, b.pixels);
  // The test's own coder (PGS as ffmpeg reads it) codes no shorter.
  EXPECT_LE(code.size(), PgsStreamBuilder::Code(b).size());
}

// Run lengths in PGS object code take 6 or 14 bits, so one code holds at most 63 or 16383 pixels.
// The cases lie on both sides: rows of 900 with runs up to 400 need the long form, rows of 40000
// with runs up to 30000 have to be split.
INSTANTIATE_TEST_SUITE_P(Pictures, PgsObjectCode,
                         ::testing::Values(CodeCase{"dvd_four_colours", 300, 40, 4, 30},
                                           CodeCase{"every_index", 256, 64, 256, 3},
                                           CodeCase{"single_pixels", 97, 13, 256, 1},
                                           CodeCase{"runs_over_64", 900, 20, 3, 400},
                                           CodeCase{"runs_past_14_bits", 40000, 3, 2, 30000},
                                           CodeCase{"one_pixel", 1, 1, 2, 1}),
                         [](const ::testing::TestParamInfo<CodeCase>& p) {
                           return std::string(p.param.name);
                         });

// A picture of transparent cells between noise. The palette needs at least two entries, entry 0
// for the cells and one or more for the noise, and no more than 256, since indices are bytes.
Picture Shapes(int x, int y, int w, int h, unsigned seed, std::vector<ArgbWord> palette) {
  std::mt19937 rng(seed);
  Picture p;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  p.palette = std::move(palette);
  p.pixels.resize(static_cast<size_t>(w) * h);
  // Taken from p.palette, since the argument has been moved from.
  const auto n = static_cast<unsigned>(p.palette.size());
  // Cells are 9 pixels wide and 4 high, and those whose column plus row is divisible by 5 get
  // index 0. Pixel 0,0 is in cell 0 + 0, index 0; x 9, y 0 is in 1 + 0, noise; x 9, y 16 is in 1 +
  // 4 = 5, index 0 again. Noise draws from 1 to n - 1, so it never gives index 0.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      p.pixels[static_cast<size_t>(r) * w + c] =
          static_cast<uint8_t>((c / 9 + r / 4) % 5 == 0 ? 0 : 1 + rng() % (n - 1));
  return p;
}

// A DVD picture's four words: transparent, then opaque and half-opaque colours.
const std::vector<ArgbWord> kFour = {0x00000000, 0xFFF0F0F0, 0xFF101010, 0x80C03020};

struct Segment {
  uint32_t pts, dts;
  uint8_t type;
  std::vector<uint8_t> payload;
};

// Walks the stream header by header, each giving the size of the payload to step over. Headers
// must follow one another without a gap, so stray bytes between segments show up as a failure at
// their offset.
std::vector<Segment> Segments(const std::vector<uint8_t>& bytes) {
  std::vector<Segment> out;
  for (size_t at = 0; at + kPgsSegmentHeaderSize <= bytes.size();) {
    const auto h = ParsePgsSegmentHeader(bytes.data() + at, bytes.size() - at);
    EXPECT_TRUE(h.has_value()) << "no segment at " << at;
    if (!h) break;
    at += kPgsSegmentHeaderSize;
    EXPECT_LE(at + h->size, bytes.size());
    out.push_back(
        {h->pts, h->dts, h->type,
         std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + h->size))});
    at += h->size;
  }
  return out;
}

// Turns the segments into one string that pins their order and the time of each display set, as in
// " 90000:PCS WDS END". Only the composition carries its time, and each name brings its own
// leading space, so expected strings start with one.
std::string Layout(const std::vector<Segment>& segments) {
  std::string s;
  for (const Segment& g : segments) {
    switch (static_cast<PgsSegmentType>(g.type)) {
      case PgsSegmentType::Composition: s += " " + std::to_string(g.pts) + ":PCS"; break;
      case PgsSegmentType::Window: s += " WDS"; break;
      case PgsSegmentType::Palette: s += " PDS"; break;
      case PgsSegmentType::Object: s += " ODS"; break;
      case PgsSegmentType::End: s += " END"; break;
    }
  }
  return s;
}

TEST(PgsWriter, OneEpochPerSubtitleAndAClearingSetUnlessReplaced) {
  PgsStreamWriter writer({720, 576, 0x30});
  const Picture a = Shapes(100, 400, 300, 50, 1, kFour);
  const Picture b = Shapes(60, 480, 500, 60, 2, kFour);
  ASSERT_TRUE(writer.Add({90000, 180000, false, &a}));
  ASSERT_TRUE(writer.Add({180000, 270000, true, &b}));  // replaces a at a's end
  ASSERT_TRUE(writer.Add({360000, 450000, false, &a}));
  ASSERT_TRUE(writer.Add({500000, std::nullopt, false, &b}));  // the last, without an end
  // Four sets show and two clear, at 270000 and 450000. None clears at 180000, where b takes over
  // at once, and the last subtitle has no end to clear at.
  EXPECT_EQ(writer.DisplaySets(), 6);
  const std::vector<uint8_t> bytes = writer.Finish();
  const std::vector<Segment> s = Segments(bytes);
  EXPECT_EQ(Layout(s),
            " 90000:PCS WDS PDS ODS END 180000:PCS WDS PDS ODS END 270000:PCS WDS END"
            " 360000:PCS WDS PDS ODS END 450000:PCS WDS END 500000:PCS WDS PDS ODS END");
  uint16_t number = 0;
  for (const Segment& g : s) {
    EXPECT_EQ(g.dts, 0u);
    if (g.type != static_cast<uint8_t>(PgsSegmentType::Composition)) continue;
    ASSERT_GE(g.payload.size(), 11u);
    EXPECT_EQ(PgsU16(&g.payload[0]), 720);
    EXPECT_EQ(PgsU16(&g.payload[2]), 576);
    EXPECT_EQ(g.payload[4], 0x30);  // 25 fps
    EXPECT_EQ(PgsU16(&g.payload[5]), number++);
    const bool shows = g.payload[10] == 1;
    // A showing set opens an epoch; a clearing set is a normal set without objects.
    EXPECT_EQ(g.payload[7], shows ? kPgsEpochStart : kPgsNormal);
    if (shows) {
      // The object entry starts at byte 11 with a two-byte id and a one-byte window, which puts
      // the flags at 14. Only b at 180000 is forced.
      EXPECT_EQ(g.payload[14] == kPgsObjectForced, g.pts == 180000);
    }
  }

  SubtitleStore store;
  store.bytes = FileImage(bytes);
  const PgsReadResult r = ReadPgsStream(store);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.parseErrors, 0);
  ASSERT_EQ(store.Count(), 4);
  // The last subtitle has no clearing set, and its end reads back as 0.
  const int64_t ends[] = {180000, 270000, 450000, 0};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(store[i].forced, i == 1);
    EXPECT_EQ(store[i].end, ends[i]);
    Picture p;
    ASSERT_TRUE(DecodeComposition(store, i, p));
    const Picture& given = i % 2 ? b : a;
    EXPECT_EQ(p.x, given.x);
    EXPECT_EQ(p.y, given.y);
    ASSERT_EQ(p.width, given.width);
    ASSERT_EQ(p.height, given.height);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        ASSERT_EQ(AlphaOf(p.WordAt(x, y)), AlphaOf(given.WordAt(x, y))) << x << "," << y;
        ASSERT_LE(ColourDistance(p.WordAt(x, y), given.WordAt(x, y)), 2) << x << "," << y;
      }
  }
}

TEST(PgsWriter, ALargeObjectSpansSegmentsWithinTheLimit) {
  std::vector<ArgbWord> palette(256);
  // Red, green and blue step by 1, 2 and 3, with carries, and all the words differ. At 255 the
  // product is 0x010100FD; its top bit falls into the opacity, which is already full.
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = 0xFF000000u | static_cast<ArgbWord>(i * 0x010203u);
  Picture noise = Shapes(0, 0, 1920, 1080, 3, palette);
  std::mt19937 rng(4);
  // Replaces the shapes with noise that leaves almost no runs, about a byte of code a pixel. Two
  // million pixels go far beyond the 65535 bytes a 16-bit segment size can give, so the object has
  // to be split.
  for (uint8_t& px : noise.pixels) px = static_cast<uint8_t>(1 + rng() % 255);
  PgsStreamWriter writer({1920, 1080, 0x10});
  ASSERT_TRUE(writer.Add({1000, 2000, false, &noise}));
  const std::vector<uint8_t> bytes = writer.Finish();
  const std::vector<Segment> s = Segments(bytes);
  std::vector<uint8_t> flags;
  for (const Segment& g : s) {
    // Byte 3 follows the object's two-byte id and its version, and says whether the fragment is
    // the first, the last or neither.
    if (g.type == static_cast<uint8_t>(PgsSegmentType::Object)) flags.push_back(g.payload[3]);
  }
  ASSERT_GE(flags.size(), 3u);
  EXPECT_EQ(flags.front(), kPgsFirstFragment);
  EXPECT_EQ(flags.back(), kPgsLastFragment);
  for (size_t k = 1; k + 1 < flags.size(); ++k) EXPECT_EQ(flags[k], 0);

  SubtitleStore store;
  store.bytes = FileImage(bytes);
  ASSERT_TRUE(ReadPgsStream(store).ok);
  ASSERT_EQ(store.Count(), 1);
  Picture p;
  ASSERT_TRUE(DecodeComposition(store, 0, p));
  EXPECT_EQ(p.pixels, noise.pixels);
}

TEST(PgsWriter, RefusesWhatAPgsStreamCannotHold) {
  const Picture a = Shapes(600, 500, 200, 50, 1, kFour);
  PgsStreamWriter writer({720, 576, 0x10});
  // Times are 90 kHz ticks in a 32-bit field. 2^32 / 90000 is 47721.9 seconds, or 13:15:21, the
  // first time that does not fit and the one the message names.
  EXPECT_FALSE(writer.Add({1LL << 32, std::nullopt, false, &a}));
  EXPECT_NE(writer.error().find("13:15:21"), std::string::npos) << writer.error();
  EXPECT_FALSE(writer.Add({1000, 2000, false, &a}));  // 800 wide in 720
  EXPECT_NE(writer.error().find("720x576"), std::string::npos) << writer.error();
  const Picture none;
  // An empty picture is accepted but writes no set. The count of 0 shows too that the refused
  // subtitles left nothing behind.
  EXPECT_TRUE(writer.Add({1000, 2000, false, &none}));
  EXPECT_EQ(writer.DisplaySets(), 0);
}

// ffmpeg's screens of bytes, written to dir.
std::map<int64_t, std::vector<uint8_t>> ScreensOf(const std::vector<uint8_t>& bytes, int w, int h) {
  QTemporaryDir dir;
  QFile f(dir.path() + "/s.sup");
  // ASSERT needs a void function, so this one checks with EXPECT.
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  f.close();
  std::string log;
  auto screens = FfmpegScreens(dir.path(), w, h, &log);
  EXPECT_FALSE(screens.empty()) << log;
  return screens;
}

// The height decides more than the size: 1080 takes the BT.709 matrix and 576 the BT.601 one.
struct PeerCase {
  const char* name;
  int width, height;
};

class PgsWriterPeers : public ::testing::TestWithParam<PeerCase> {};

// The pictures given, as ffmpeg draws the stream written: every pixel in its place, its
// opacity exact and its colour within the limited range's rounding; the screen empty at each
// clearing set.
TEST_P(PgsWriterPeers, FfmpegDrawsThePicturesGivenAtTheirTimes) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  const PeerCase c = GetParam();
  const int w = c.width, h = c.height;
  const std::vector<ArgbWord> many = {0x00000000, 0xFF20E040, 0xC0FFFF00, 0xFF0000FF,
                                      0x40FFFFFF, 0xFFFF0000, 0xFF808080, 0x10000000};
  const std::vector<Picture> pictures = {Shapes(40, h - 120, 300, 60, 1, kFour),
                                         Shapes(0, h - 300, w, 250, 2, many),
                                         Shapes(30, 20, 200, 40, 3, kFour)};
  // The first is replaced by the second at 180000; the other two are followed by a gap or by
  // nothing, so each needs a clearing set.
  const std::vector<PgsSubtitle> subtitles = {{90000, 180000, false, &pictures[0]},
                                              {180000, 300000, false, &pictures[1]},
                                              {400000, 500000, true, &pictures[2]}};
  PgsStreamWriter writer({w, h, 0x10});
  for (const PgsSubtitle& s : subtitles) ASSERT_TRUE(writer.Add(s));
  const auto screens = ScreensOf(writer.Finish(), w, h);
  for (const PgsSubtitle& s : subtitles) {
    SCOPED_TRACE(s.start);
    const auto found = screens.find(s.start);
    ASSERT_NE(found, screens.end()) << "ffmpeg shows nothing at " << s.start;
    const Picture& p = *s.picture;
    int differing = 0;
    for (size_t k = 0; k < static_cast<size_t>(w) * h; ++k) {
      // Turns a screen index into a place in the picture. In a 720 wide frame with the picture at
      // 40,456, k = 331250 is column 50 of row 460, so x is 10 and y is 4.
      const int x = static_cast<int>(k % w) - p.x, y = static_cast<int>(k / w) - p.y;
      const bool inside = x >= 0 && y >= 0 && x < p.width && y < p.height;
      const ArgbWord ours = inside ? p.WordAt(x, y) : 0;
      const ArgbWord theirs = ScreenWord(found->second, k);
      // The colour of a fully transparent pixel cannot be seen, so it is compared only where there
      // is opacity.
      const bool same = AlphaOf(ours) == AlphaOf(theirs) &&
                        (AlphaOf(ours) == 0 || ColourDistance(ours, theirs) <= 2);
      if (!same && differing++ < 3)
        ADD_FAILURE() << "pixel " << k % w << "," << k / w << ": ffmpeg " << std::hex << theirs
                      << ", given " << ours;
    }
    EXPECT_EQ(differing, 0);
    if (*s.end == 180000) continue;  // replaced then, not cleared
    const auto cleared = screens.find(*s.end);
    ASSERT_NE(cleared, screens.end()) << "ffmpeg does not clear at " << *s.end;
    for (size_t k = 0; k < static_cast<size_t>(w) * h; ++k)
      ASSERT_EQ(ScreenWord(cleared->second, k), 0u) << "pixel " << k % w << "," << k / w;
  }
  EXPECT_EQ(screens.count(180000), 1u);
}

// A PGS stream read and written again: ffmpeg draws the copy exactly as the original, its
// palette entries kept as they were read (no second conversion).
TEST_P(PgsWriterPeers, AStreamReadAndWrittenAgainDrawsTheSame) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  const PeerCase c = GetParam();
  const int w = c.width, h = c.height;
  // Entry 255 is the transparent one, defined with opacity 0, and the picture does not use index 0
  // at all, so the copy must carry over a transparent entry that is not at 0.
  const std::vector<PgsEntry> palette = {{1, 235, 128, 128, 255}, {2, 16, 128, 128, 255},
                                         {3, 81, 90, 240, 200},   {4, 145, 54, 34, 255},
                                         {5, 41, 110, 240, 64},   {255, 16, 128, 128, 0}};
  PgsBitmap one{300, 60, std::vector<uint8_t>(300 * 60)};
  std::mt19937 rng(5);
  for (uint8_t& px : one.pixels) px = static_cast<uint8_t>(rng() % 7 == 0 ? 255 : 1 + rng() % 5);
  PgsPlacement at;
  at.x = 40;
  at.y = h - 120;
  PgsStreamBuilder b(w, h);
  b.Show(90000, {{at, one}}, palette).Clear(180000);
  b.Composition(270000, 0x80, {at}).Windows(270000, {{0, 40, h - 120, 300, 60}});
  b.Palette(270000, 0, 0, palette).Object(270000, 0, 0, one, 4000).End(270000);
  b.Composition(360000, 0x00, {at}, 0, true)
      .Palette(360000, 0, 1, {{1, 200, 150, 100, 90}, {3, 100, 128, 128, 30}})
      .End(360000);
  b.Clear(450000);

  SubtitleStore store;
  store.bytes = FileImage(b.Bytes());
  ASSERT_TRUE(ReadPgsStream(store).ok);
  ASSERT_EQ(store.Count(), 3);
  PgsStreamWriter writer({w, h, store.frame.rateCode});
  std::vector<Picture> pictures(static_cast<size_t>(store.Count()));
  for (int32_t i = 0; i < store.Count(); ++i) {
    ASSERT_TRUE(DecodeComposition(store, i, pictures[static_cast<size_t>(i)]));
    PgsSubtitle s{store[i].start, store[i].end, store[i].forced, &pictures[static_cast<size_t>(i)]};
    // Hands over the palette entries as read. From the ARGB words alone, colours could come back
    // changed by the rounding, and the comparison of screens below allows no difference.
    s.coded = &store.CompositionOf(i)->coded;
    ASSERT_TRUE(writer.Add(s));
  }
  const auto before = ScreensOf(b.Bytes(), w, h);
  const auto after = ScreensOf(writer.Finish(), w, h);
  for (const int64_t t : {90000, 180000, 270000, 360000, 450000}) {
    SCOPED_TRACE(t);
    ASSERT_EQ(before.count(t), 1u);
    ASSERT_EQ(after.count(t), 1u);
    EXPECT_TRUE(before.at(t) == after.at(t));
  }
}

// Two objects in two windows over one palette segment: the layout, each object its own
// picture, place and forced flag as the reader and ffmpeg see them; windows that would
// overlap are refused.
TEST(PgsWriter, TwoObjectsInTwoWindowsShareOnePalette) {
  const int w = 1920, h = 1080;
  // a uses entries 0-3, b 0 and 4-6 of the same palette (0 transparent for both).
  std::vector<ArgbWord> shared = {0x00000000, 0xFFF0F0F0, 0xFF101010, 0x80C03020,
                                  0xFF20E040, 0xC0FFFF00, 0xFF0000FF, 0x40FFFFFF};
  Picture a = Shapes(100, 50, 300, 40, 1, {shared.begin(), shared.begin() + 4});
  Picture b = Shapes(500, h - 100, 400, 60, 2, {shared[0], shared[4], shared[5], shared[6]});
  // b was drawn with four entries of its own, so its indices 1 to 3 move to 4 to 6 of the shared
  // palette; 0 stays, transparent for both.
  for (uint8_t& px : b.pixels) px = px == 0 ? 0 : static_cast<uint8_t>(px + 3);
  a.palette = b.palette = shared;
  PgsSubtitle two{90000, 180000, false, &a};
  two.second = &b;
  two.secondForced = true;
  PgsStreamWriter writer({w, h, 0x10});
  ASSERT_TRUE(writer.Add(two));
  const std::vector<uint8_t> bytes = writer.Finish();
  const std::vector<Segment> s = Segments(bytes);
  EXPECT_EQ(Layout(s), " 90000:PCS WDS PDS ODS ODS END 180000:PCS WDS END");
  ASSERT_EQ(s[0].payload.size(), 11u + 2 * 8);
  EXPECT_EQ(s[0].payload[10], 2);
  const std::vector<uint8_t> objects(s[0].payload.begin() + 11, s[0].payload.end());
  // Each entry is id (2 bytes), window, flags, x and y (2 each), high byte first: 1, 244 is 256 +
  // 244 = 500 and 3, 212 is 768 + 212 = 980, b's place.
  EXPECT_EQ(objects, (std::vector<uint8_t>{0, 0, 0, 0, 0, 100, 0, 50,  //
                                           0, 1, 1, kPgsObjectForced, 1, 244, 3, 212}));
  // The payload is a count, then 9 bytes a window: id, x, y, width, height. 1, 44 is 300 and 1,
  // 144 is 400. The clearing set repeats both windows.
  for (const size_t k : {size_t{1}, size_t{7}}) {  // the showing and the clearing WDS
    EXPECT_EQ(s[k].payload, (std::vector<uint8_t>{2, 0, 0, 100, 0, 50, 1, 44, 0, 40,  //
                                                  1, 1, 244, 3, 212, 1, 144, 0, 60}));
  }
  // A two-byte head, then five bytes an entry. Entry 7 of the shared palette is used by neither
  // picture and is not written.
  EXPECT_EQ(s[2].payload.size(), 2u + 7 * 5);  // entries 0-6, one palette for both

  SubtitleStore store;
  store.bytes = FileImage(bytes);
  ASSERT_TRUE(ReadPgsStream(store).ok);
  ASSERT_EQ(store.Count(), 1);
  std::vector<Picture> back;
  ASSERT_TRUE(DecodeCompositionObjects(store, 0, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_FALSE(store.CompositionOf(0)->objects[0].forced);
  EXPECT_TRUE(store.CompositionOf(0)->objects[1].forced);
  for (size_t k = 0; k < 2; ++k) {
    const Picture& given = k == 0 ? a : b;
    EXPECT_EQ(back[k].x, given.x);
    EXPECT_EQ(back[k].y, given.y);
    EXPECT_EQ(back[k].pixels, given.pixels);
  }

  Picture over = b;
  // Puts the first pixel of over on the last pixel of a, at 399,89: the smallest overlap there is.
  // The picture still lies inside the frame, so its place there is no reason for a refusal.
  over.x = a.x + a.width - 1;
  over.y = a.y + a.height - 1;
  two.second = &over;
  PgsStreamWriter refusing({w, h, 0x10});
  EXPECT_FALSE(refusing.Add(two));
  EXPECT_NE(refusing.error().find("overlap"), std::string::npos) << refusing.error();

  // Returns instead of skipping, since the checks above have already run and should count.
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) return;
  const auto screens = ScreensOf(bytes, w, h);
  ASSERT_EQ(screens.count(90000), 1u);
  const std::vector<uint8_t>& screen = screens.at(90000);
  int differing = 0;
  for (size_t k = 0; k < static_cast<size_t>(w) * h; ++k) {
    ArgbWord ours = 0;
    // The two pictures do not overlap, so at most one covers the pixel and their order does not
    // matter.
    for (const Picture* p : {&a, &b}) {
      const int x = static_cast<int>(k % w) - p->x, y = static_cast<int>(k / w) - p->y;
      if (x >= 0 && y >= 0 && x < p->width && y < p->height) ours = p->WordAt(x, y);
    }
    const ArgbWord theirs = ScreenWord(screen, k);
    const bool same = AlphaOf(ours) == AlphaOf(theirs) &&
                      (AlphaOf(ours) == 0 || ColourDistance(ours, theirs) <= 2);
    if (!same && differing++ < 3)
      ADD_FAILURE() << "pixel " << k % w << "," << k / w << ": ffmpeg " << std::hex << theirs
                    << ", given " << ours;
  }
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, PgsWriterPeers,
                         ::testing::Values(PeerCase{"hd1080", 1920, 1080},
                                           PeerCase{"pal576", 720, 576}),
                         [](const ::testing::TestParamInfo<PeerCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
