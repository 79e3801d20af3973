#include "convert/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tivrano {
namespace {

constexpr FrameDimensions kHd1080{1920, 1080};
constexpr FrameDimensions kHd720{1280, 720};
constexpr FrameDimensions kPal{720, 576};
constexpr FrameDimensions kNtsc{720, 480};

constexpr ArgbWord kWhite = 0xFFFFFFFF;
constexpr ArgbWord kBlack = 0xFF000000;

int Red(ArgbWord w) { return (w >> 16) & 0xFF; }
int Green(ArgbWord w) { return (w >> 8) & 0xFF; }
int Blue(ArgbWord w) { return w & 0xFF; }
ArgbWord Grey(int v) { return 0xFF000000u | v << 16 | v << 8 | v; }

// An image from rows of letters: each letter's word from `words`.
ArgbImage ImageOf(const std::vector<std::string>& rows, ArgbWord (*word)(char)) {
  ArgbImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.Row(y)[x] = word(rows[y][x]);
  return image;
}

// --- frames and places ------------------------------------------------------------------

struct PlaceCase {
  const char* name;
  FrameDimensions from;
  FrameDimensions to;
  DvdAspect aspect;
  PlaceRect place;
  PlaceRect expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class MapPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(MapPlaceTest, ScalesWithTheFrameAndKeepsInside) {
  const PlaceCase& c = GetParam();
  const PlaceRect got = MapPlace(c.place, MapFrame(c.from, c.to, c.aspect));
  EXPECT_EQ(got.x, c.expected.x);
  EXPECT_EQ(got.y, c.expected.y);
  EXPECT_EQ(got.width, c.expected.width);
  EXPECT_EQ(got.height, c.expected.height);
}

// A bottom line of 1400x120 at (260, 930) is the typical Blu-ray subtitle.
INSTANTIATE_TEST_SUITE_P(
    FramePairs, MapPlaceTest,
    ::testing::Values(
        PlaceCase{"Hd1080ToPalAnamorphicWhole",
                  kHd1080,
                  kPal,
                  DvdAspect::Anamorphic,
                  {0, 0, 1920, 1080},
                  {0, 0, 720, 576}},
        PlaceCase{"Hd1080ToPalAnamorphic",
                  kHd1080,
                  kPal,
                  DvdAspect::Anamorphic,
                  {260, 930, 1400, 120},
                  {98, 496, 525, 64}},
        // The 16:9 picture is 432 of the 576 lines, with bars of 72 above and below.
        PlaceCase{"Hd1080ToPalLetterboxWhole",
                  kHd1080,
                  kPal,
                  DvdAspect::Letterbox,
                  {0, 0, 1920, 1080},
                  {0, 72, 720, 432}},
        PlaceCase{"Hd1080ToPalLetterbox",
                  kHd1080,
                  kPal,
                  DvdAspect::Letterbox,
                  {260, 930, 1400, 120},
                  {98, 444, 525, 48}},
        // 360 of 480 lines, bars of 60.
        PlaceCase{"Hd1080ToNtscLetterboxWhole",
                  kHd1080,
                  kNtsc,
                  DvdAspect::Letterbox,
                  {0, 0, 1920, 1080},
                  {0, 60, 720, 360}},
        PlaceCase{"Hd1080ToNtscLetterbox",
                  kHd1080,
                  kNtsc,
                  DvdAspect::Letterbox,
                  {260, 930, 1400, 120},
                  {98, 370, 525, 40}},
        PlaceCase{"Hd1080ToNtscAnamorphic",
                  kHd1080,
                  kNtsc,
                  DvdAspect::Anamorphic,
                  {260, 930, 1400, 120},
                  {98, 413, 525, 54}},
        PlaceCase{"Hd720ToNtscAnamorphic",
                  kHd720,
                  kNtsc,
                  DvdAspect::Anamorphic,
                  {180, 620, 900, 80},
                  {101, 413, 507, 54}},
        PlaceCase{"Hd720ToPalLetterbox",
                  kHd720,
                  kPal,
                  DvdAspect::Letterbox,
                  {180, 620, 900, 80},
                  {101, 444, 507, 48}},
        PlaceCase{"PalAnamorphicToHd1080",
                  kPal,
                  kHd1080,
                  DvdAspect::Anamorphic,
                  {98, 496, 525, 64},
                  {261, 930, 1400, 120}},
        PlaceCase{"NtscLetterboxToHd1080",
                  kNtsc,
                  kHd1080,
                  DvdAspect::Letterbox,
                  {98, 370, 525, 40},
                  {261, 930, 1400, 120}},
        PlaceCase{"PalLetterboxToHd720",
                  kPal,
                  kHd720,
                  DvdAspect::Letterbox,
                  {0, 72, 720, 432},
                  {0, 0, 1280, 720}},
        // A subtitle in the bottom bar of a letterbox lies below the 16:9 picture: moved up
        // to the frame's bottom edge, its size kept.
        PlaceCase{"PalLetterboxBarToHd1080",
                  kPal,
                  kHd1080,
                  DvdAspect::Letterbox,
                  {100, 520, 520, 40},
                  {267, 980, 1386, 100}},
        PlaceCase{"HangingOffTheRightEdge",
                  kHd1080,
                  kPal,
                  DvdAspect::Anamorphic,
                  {1900, 1000, 100, 100},
                  {683, 522, 37, 54}},
        PlaceCase{"LargerThanTheFrame",
                  kHd1080,
                  kHd1080,
                  DvdAspect::Anamorphic,
                  {-50, -10, 2000, 1200},
                  {0, 0, 1920, 1080}},
        PlaceCase{
            "TinyKeepsAPixel", kHd1080, kPal, DvdAspect::Anamorphic, {10, 10, 1, 1}, {4, 5, 1, 1}},
        PlaceCase{"PalToNtscLetterbox",
                  kPal,
                  kNtsc,
                  DvdAspect::Letterbox,
                  {0, 72, 720, 432},
                  {0, 60, 720, 360}}),
    [](const ::testing::TestParamInfo<PlaceCase>& row) { return std::string(row.param.name); });

TEST(MapPlace, EveryPlaceLandsInsideTheTargetFrame) {
  const FrameDimensions frames[] = {kHd1080, kHd720, kPal, kNtsc};
  std::mt19937 random(23);
  std::uniform_int_distribution<int> coordinate(-300, 2200);
  std::uniform_int_distribution<int> size(0, 2500);
  for (const FrameDimensions from : frames)
    for (const FrameDimensions to : frames)
      for (const DvdAspect aspect : {DvdAspect::Anamorphic, DvdAspect::Letterbox})
        for (int i = 0; i < 500; ++i) {
          const PlaceRect place{coordinate(random), coordinate(random), size(random), size(random)};
          const PlaceRect got = MapPlace(place, MapFrame(from, to, aspect));
          ASSERT_GE(got.x, 0);
          ASSERT_GE(got.y, 0);
          ASSERT_GE(got.width, 1);
          ASSERT_GE(got.height, 1);
          ASSERT_LE(got.x + got.width, to.width);
          ASSERT_LE(got.y + got.height, to.height);
        }
}

// --- resampling -------------------------------------------------------------------------

TEST(ScalePicture, HalvingACheckerGivesItsMean) {
  ArgbImage checker(8, 6);
  for (int y = 0; y < checker.height; ++y)
    for (int x = 0; x < checker.width; ++x)
      checker.Row(y)[x] = (x + y) % 2 ? 0xFF2060C8 : 0xFFE0A010;
  const ArgbImage half = ScalePicture(checker, 4, 3);
  ASSERT_EQ(half.width, 4);
  ASSERT_EQ(half.height, 3);
  for (ArgbWord w : half.words) EXPECT_EQ(w, 0xFF80806Cu) << std::hex << w;  // each half-way
}

TEST(ScalePicture, PartlyCoveredPixelsCountByTheirShare) {
  // Six columns to four: each target pixel covers one and a half source pixels.
  ArgbImage row(6, 1);
  const int values[] = {0, 90, 180, 30, 60, 240};
  for (int x = 0; x < 6; ++x) row.words[x] = Grey(values[x]);
  const ArgbImage got = ScalePicture(row, 4, 1);
  const ArgbWord expected[] = {Grey(30), Grey(150), Grey(40), Grey(180)};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(got.words[x], expected[x]) << x;
}

// ffmpeg's scale filter with flags=area on an opaque picture (the pattern below: gradients
// and a block with hard edges), made by
//   ffmpeg -f rawvideo -pix_fmt rgba -s 48x30 -i src.rgba
//          -vf scale=W:H:flags=area+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgba
// At half size both are the plain mean. At 1920x1080 to 720x576's factors ffmpeg's filter
// reaches a little past each pixel's span, which shows at the block's edges only.
struct FfmpegCase {
  const char* file;
  int width;
  int height;
  int farthest;      // largest difference of a channel
  double withinOne;  // share of the channels within 1
};

void PrintTo(const FfmpegCase& c, std::ostream* os) { *os << c.file; }

class FfmpegAreaTest : public ::testing::TestWithParam<FfmpegCase> {};

TEST_P(FfmpegAreaTest, AreaAverageAgreesWithFfmpeg) {
  const FfmpegCase& c = GetParam();
  ArgbImage pattern(48, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool block = x >= 12 && x < 30 && y >= 8 && y < 20;
      pattern.Row(y)[x] =
          0xFF000000u | ((x * 5 + y * 2) & 255) << 16 | ((y * 8) & 255) << 8 | (block ? 255 : 40);
    }
  std::ifstream file(std::string(TIVRANO_SOURCE_DIR) + "/tests/data/convert/" + c.file,
                     std::ios::binary);
  const std::vector<unsigned char> reference{std::istreambuf_iterator<char>(file), {}};
  ASSERT_EQ(reference.size(), static_cast<size_t>(c.width) * c.height * 4);
  const ArgbImage got = ScalePicture(pattern, c.width, c.height);
  int farthest = 0;
  int withinOne = 0;
  for (size_t i = 0; i < got.words.size(); ++i) {
    const unsigned char* rgba = &reference[i * 4];
    for (const int d : {Red(got.words[i]) - rgba[0], Green(got.words[i]) - rgba[1],
                        Blue(got.words[i]) - rgba[2]}) {
      farthest = std::max(farthest, std::abs(d));
      withinOne += std::abs(d) <= 1;
    }
    EXPECT_EQ(got.words[i] >> 24, 0xFFu);
  }
  EXPECT_LE(farthest, c.farthest);
  EXPECT_GE(withinOne, c.withinOne * static_cast<double>(got.words.size() * 3));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FfmpegAreaTest,
    ::testing::Values(FfmpegCase{"ffmpeg_area_48x30_to_24x15.rgba", 24, 15, 1, 1.0},
                      FfmpegCase{"ffmpeg_area_48x30_to_18x16.rgba", 18, 16, 20, 0.95}));

// White text outlined in black over transparent pixels that carry a colour of their own
// (green here, as some encoders leave it): averaged in straight alpha that colour bleeds
// into every edge pixel. Premultiplied, an edge pixel is a mix of text colours only.
ArgbWord TextLetter(char c) {
  switch (c) {
    case 'W': return kWhite;
    case 'k': return kBlack;
    default: return 0x0000FF00;  // transparent green
  }
}

struct FringeCase {
  const char* name;
  std::vector<std::string> rows;
  int width;
  int height;
  bool outlined;  // false: white alone, every visible pixel must stay white
};

void PrintTo(const FringeCase& c, std::ostream* os) { *os << c.name; }

class FringeTest : public ::testing::TestWithParam<FringeCase> {};

TEST_P(FringeTest, EdgesTakeNoColourFromTransparentPixels) {
  const FringeCase& c = GetParam();
  const ArgbImage got = ScalePicture(ImageOf(c.rows, TextLetter), c.width, c.height);
  int visible = 0;
  for (ArgbWord w : got.words) {
    if (w >> 24 == 0) continue;
    ++visible;
    // A grey level: no green from the transparent pixels.
    EXPECT_LE(std::abs(Red(w) - Green(w)), 1) << std::hex << w;
    EXPECT_LE(std::abs(Blue(w) - Green(w)), 1) << std::hex << w;
    if (!c.outlined) {
      EXPECT_GE(Red(w), 254) << std::hex << w;  // no grey halo
    }
  }
  EXPECT_GT(visible, 0);
}

const std::vector<std::string> kWhiteBar = {
    "..........", "..........", "...WWWW...", "...WWWW...", "...WWWW...", "..........",
};
const std::vector<std::string> kOutlined = {
    "..........", "..kkkkkk..", "..kWWWWk..", "..kWWWWk..", "..kkkkkk..", "..........",
};

INSTANTIATE_TEST_SUITE_P(Directions, FringeTest,
                         ::testing::Values(FringeCase{"WhiteShrunk", kWhiteBar, 4, 3, false},
                                           FringeCase{"WhiteShrunkUneven", kWhiteBar, 7, 5, false},
                                           FringeCase{"WhiteGrown", kWhiteBar, 27, 16, false},
                                           FringeCase{"OutlinedShrunk", kOutlined, 4, 3, true},
                                           FringeCase{"OutlinedGrown", kOutlined, 27, 16, true}),
                         [](const ::testing::TestParamInfo<FringeCase>& row) {
                           return std::string(row.param.name);
                         });

// A hard edge grows steeper than a linear filter makes it (whose steepest step here is
// 96), and the overshoot of Catmull-Rom is cut off: the dark side stays 0, the light 255.
TEST(ScalePicture, GrowingKeepsAnEdgeSharp) {
  ArgbImage edge(9, 1);
  for (int x = 0; x < 9; ++x) edge.words[x] = x < 4 ? kBlack : kWhite;
  const ArgbImage got = ScalePicture(edge, 24, 1);
  int steepest = 0;
  for (int x = 1; x < 24; ++x) {
    const int step = Red(got.words[x]) - Red(got.words[x - 1]);
    EXPECT_GE(step, 0) << x;  // no ringing
    steepest = std::max(steepest, step);
  }
  EXPECT_GT(steepest, 100);
  EXPECT_EQ(got.words[0], kBlack);
  EXPECT_EQ(got.words[8], kBlack);
  EXPECT_EQ(got.words[13], kWhite);
  EXPECT_EQ(got.words[23], kWhite);
}

// An anti-alias ramp grows into a ramp, not into the hard steps a box filter copies.
TEST(ScalePicture, GrowingRefinesAShadeIntoARamp) {
  ArgbImage ramp(5, 1);
  for (int x = 0; x < 5; ++x) ramp.words[x] = Grey(x * 60);
  const ArgbImage got = ScalePicture(ramp, 15, 1);
  for (int x = 2; x < 13; ++x) EXPECT_GT(Red(got.words[x]), Red(got.words[x - 1])) << x;
}

TEST(ScalePicture, APictureScalesAsItsExpandedImage) {
  Picture picture;
  picture.width = 6;
  picture.height = 4;
  picture.palette = {0x00000000, 0xFFFFFFFF, 0xFF101010, 0x80FF8000};
  picture.pixels.resize(24);
  for (size_t i = 0; i < 24; ++i)
    picture.pixels[i] = static_cast<uint8_t>(i * 7 % 6);  // 4, 5: past the palette
  ArgbImage expanded(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) expanded.Row(y)[x] = picture.WordAt(x, y);
  for (const auto& [w, h] : {std::pair{3, 2}, std::pair{13, 9}, std::pair{6, 4}}) {
    EXPECT_EQ(ScalePicture(picture, w, h).words, ScalePicture(expanded, w, h).words);
  }
  EXPECT_EQ(ScalePicture(expanded, 6, 4).words, expanded.words);  // same size: a copy
}

TEST(ScalePicture, NothingToScaleGivesAnEmptyImage) {
  EXPECT_TRUE(ScalePicture(ArgbImage(), 10, 10).Empty());
  EXPECT_TRUE(ScalePicture(ArgbImage(4, 4, kWhite), 0, 3).Empty());
  EXPECT_TRUE(ScalePicture(ArgbImage(4, 4, kWhite), 100000, 100000).Empty());  // no overflow
  Picture cut;  // pixels shorter than its size says
  cut.width = 4;
  cut.height = 4;
  cut.pixels.resize(5);
  EXPECT_TRUE(ScalePicture(cut, 2, 2).Empty());
}

}  // namespace
}  // namespace tivrano
