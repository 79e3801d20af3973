// The preparation of a subtitle's picture for the recogniser, on small pictures of known
// strokes: which colour is the text, the ink it turns into, the lines, the slant, the scale.

#include "ocr/prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tivrano::ocr {
namespace {

constexpr ArgbWord kClear = 0x00000000;

// Vertical bars (strokes) of a fill, each in an outline of outlineWidth pixels (0: none),
// leaning by slant pixels a row, over a transparent picture; entries: 0 clear, 1 fill,
// 2 outline, 3 the anti-alias shade around the shapes' outer edge (the outline's colour or,
// without one, the fill's, half opaque).
struct Strokes {
  ArgbWord fill = 0xFFFFFFFF, outline = 0xFF000000;
  int outlineWidth = 2;
  int stroke = 5, height = 30, bars = 4, gap = 9;
  double slant = 0;
};

Picture Draw(const Strokes& s, int top = 4, Picture p = {}) {
  const int pitch = s.stroke + 2 * s.outlineWidth + s.gap;
  const int width = 8 + s.bars * pitch + static_cast<int>(std::ceil(std::abs(s.slant) * s.height));
  if (p.Empty()) {
    p.width = width;
    p.height = top + s.height + 2 * s.outlineWidth + 8;
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0);
    p.palette = {kClear, s.fill, s.outline,
                 ((s.outlineWidth > 0 ? s.outline : s.fill) & 0x00FFFFFF) | 0x80000000};
  }
  const int o = s.outlineWidth;
  for (int y = top; y < top + s.height + 2 * o; ++y) {
    const int lean = static_cast<int>(std::lround(s.slant * (top + s.height + 2 * o - y)));
    for (int b = 0; b < s.bars; ++b)
      for (int dx = -1; dx < s.stroke + 2 * o + 1; ++dx) {
        const int x = 4 + b * pitch + lean + dx;
        if (x < 0 || x >= p.width) continue;
        const bool inside = dx >= o && dx < o + s.stroke && y >= top + o && y < top + o + s.height;
        const bool edge = dx < 0 || dx >= s.stroke + 2 * o;
        uint8_t& px = p.Row(y)[x];
        if (inside)
          px = 1;
        else if (edge)
          px = px ? px : 3;
        else if (px != 1)
          px = o > 0 ? 2 : 1;
      }
  }
  return p;
}

struct InkCase {
  std::string name;
  Strokes strokes;
  bool outlined;
  ArgbWord surround;  // expected
};

class ChooseInkTest : public testing::TestWithParam<InkCase> {};

TEST_P(ChooseInkTest, TextIsDarkOnWhiteWhateverTheColours) {
  const InkCase& c = GetParam();
  const Picture p = Draw(c.strokes);
  const InkChoice ink = ChooseInk(p);
  EXPECT_EQ(ink.outlined, c.outlined);
  EXPECT_EQ(ink.fill, c.strokes.fill);
  EXPECT_EQ(ink.surround, c.surround);
  const GreyImage grey = InkImage(p, ink);
  ASSERT_EQ(grey.width, p.width);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t e = p.Row(y)[x];
      if (e == 1) {
        EXPECT_LE(grey.At(x, y), 5) << x << "," << y;
      } else if (e == 0 || e == 2) {
        EXPECT_GE(grey.At(x, y), 250) << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ChooseInkTest,
    testing::Values(InkCase{"white_in_black", {0xFFFFFFFF, 0xFF000000}, true, 0xFF000000},
                    InkCase{"yellow_in_blue", {0xFFFFE033, 0xFF1A2A80}, true, 0xFF1A2A80},
                    InkCase{"black_in_white", {0xFF000000, 0xFFFFFFFF}, true, 0xFFFFFFFF},
                    InkCase{"thin_outline", {0xFFFFFFFF, 0xFF202020, 1, 2}, true, 0xFF202020},
                    InkCase{"plain_white", {0xFFFFFFFF, 0, 0}, false, 0xFF000000},
                    InkCase{"plain_dark_blue", {0xFF102080, 0, 0}, false, 0xFFFFFFFF}),
    [](const testing::TestParamInfo<InkCase>& row) { return row.param.name; });

TEST(InkImage, DrawsWithTheOpacitiesAndLeavesEntriesPastThePaletteClear) {
  Picture p;
  p.width = 4;
  p.height = 1;
  p.pixels = {0, 1, 2, 9};
  p.palette = {kClear, 0xFFFFFFFF, 0x80FFFFFF};
  const GreyImage grey = InkImage(p, InkChoice{0xFFFFFFFF, 0xFF000000, false});
  EXPECT_EQ(grey.At(0, 0), 255);
  EXPECT_EQ(grey.At(1, 0), 0);
  EXPECT_NEAR(grey.At(2, 0), 127, 1);  // half opaque: half ink
  EXPECT_EQ(grey.At(3, 0), 255);
}

TEST(SplitLines, TwoLinesWithAnAccentAboveTheFirst) {
  Strokes s;
  s.outlineWidth = 0;
  Picture p = Draw(s, 12);
  p.height += 50;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height, 0);
  p = Draw(s, 60, p);
  for (int x = 6; x < 10; ++x) p.Row(5)[x] = p.Row(6)[x] = 1;  // the accent, 6 rows above
  const std::vector<RowBand> bands = SplitLines(InkImage(p, ChooseInk(p)));
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].top, 5);
  EXPECT_EQ(bands[0].bottom, 12 + s.height);
  EXPECT_EQ(bands[1].top, 60);
  EXPECT_EQ(bands[1].bottom, 60 + s.height);
}

// A descender of one line reaching an ascender of the next leaves no clear row between
// them: the lines are still two, cut at the thin rows where only those strokes pass.
TEST(SplitLines, TwoLinesJoinedByADescenderMeetingAnAscender) {
  Strokes s;
  s.outlineWidth = 0;
  s.height = 14;
  s.bars = 8;
  Picture p = Draw(s, 4);
  const int lower = 4 + s.height + 6;
  p.height += lower;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height, 0);
  p = Draw(s, lower, p);
  for (int y = 4 + s.height; y < lower; ++y) p.Row(y)[6] = p.Row(y)[7] = 1;
  const GreyImage grey = InkImage(p, ChooseInk(p));
  const std::vector<RowBand> bands = SplitLines(grey);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].top, 4);
  EXPECT_GE(bands[0].bottom, 4 + s.height);
  EXPECT_LE(bands[0].bottom, lower);
  EXPECT_EQ(bands[1].top, bands[0].bottom);
  EXPECT_EQ(bands[1].bottom, lower + s.height);
  // One line with its descenders and ascenders stays one.
  Strokes tall = s;
  tall.height = 30;
  Picture one = Draw(tall, 4);
  for (int y = 4 + tall.height; y < one.height; ++y) one.Row(y)[6] = 1;  // a descender
  EXPECT_EQ(SplitLines(InkImage(one, ChooseInk(one))).size(), 1u);
}

TEST(MeasureSlant, FindsTheLeanOfItalicStrokes) {
  for (const double slant : {0.0, 0.2, 0.3}) {
    Strokes s;
    s.outlineWidth = 0;
    s.slant = slant;
    const Picture p = Draw(s);
    const GreyImage grey = InkImage(p, ChooseInk(p));
    const std::vector<RowBand> bands = SplitLines(grey);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_NEAR(MeasureSlant(grey, bands[0]), slant, 0.025) << slant;
  }
}

TEST(PreparePicture, EachLineScaledAndFramedInWhite) {
  Strokes s;
  s.height = 12;  // a small DVD line
  const Picture p = Draw(s);
  PrepareOptions options;
  const PreparedPicture prepared = PreparePicture(p, options);
  ASSERT_EQ(prepared.lines.size(), 1u);
  const GreyImage& line = prepared.lines[0].image;
  EXPECT_FALSE(prepared.lines[0].italic);
  EXPECT_EQ(line.height, options.lineHeight + 2 * options.margin);
  // The ink fills the rows between the margins and none of the margin.
  int inkTop = line.height, inkBottom = -1, inkLeft = line.width, inkRight = -1;
  for (int y = 0; y < line.height; ++y)
    for (int x = 0; x < line.width; ++x)
      if (line.At(x, y) < 128) {
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y);
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  EXPECT_NEAR(inkTop, options.margin, 2);
  EXPECT_NEAR(inkBottom, options.margin + options.lineHeight - 1, 2);
  EXPECT_NEAR(inkLeft, options.margin, 3);
  EXPECT_NEAR(line.width - 1 - inkRight, options.margin, 3);
}

// Two lines a few rows apart, as DVD lines are: the margin around each line's image is white,
// however near the other line's descenders and accents lie.
TEST(LineImage, TheMarginShowsNothingOfTheNeighbouringLines) {
  Strokes s;
  s.outlineWidth = 0;
  s.height = 12;
  Picture p = Draw(s, 4);
  p.height += 16;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height, 0);
  p = Draw(s, 4 + s.height + 3, p);
  const GreyImage grey = InkImage(p, ChooseInk(p));
  const std::vector<RowBand> bands = SplitLines(grey);
  ASSERT_EQ(bands.size(), 2u);
  PrepareOptions options;
  options.smoothing = 0;  // its blur may reach a few rows into the margin
  for (const double slant : {0.0, 0.25})
    for (const RowBand& band : bands) {
      const GreyImage line = LineImage(grey, band, slant, options);
      ASSERT_EQ(line.height, options.lineHeight + 2 * options.margin);
      for (int y = 0; y < line.height; ++y) {
        // The band's own edge rows blur into the margin's nearest rows when scaled up.
        if (y >= options.margin - 3 && y < options.margin + options.lineHeight + 3) continue;
        for (int x = 0; x < line.width; ++x)
          ASSERT_GE(line.At(x, y), 250)
              << "band " << band.top << " slant " << slant << " at " << x << "," << y;
      }
    }
}

// A DVD period is a square of a few pixels; grown blockwise it stays a square, which Tesseract
// reads as a comma's head. Scaled up, the dot's ink fills its bounding box as a disc does.
TEST(LineImage, ADotGrownStaysRound) {
  Picture p;
  p.width = 40;
  p.height = 16;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0);
  p.palette = {kClear, 0xFFFFFFFF};
  for (int y = 2; y < 14; ++y)
    for (int x = 4; x < 7; ++x) p.Row(y)[x] = 1;  // a stroke: the line's height, 12 rows
  for (int y = 11; y < 14; ++y)
    for (int x = 30; x < 33; ++x) p.Row(y)[x] = 1;  // the period, 3 x 3
  const GreyImage grey = InkImage(p, ChooseInk(p));
  const std::vector<RowBand> bands = SplitLines(grey);
  ASSERT_EQ(bands.size(), 1u);
  const PrepareOptions options;
  const GreyImage line = LineImage(grey, bands[0], 0, options);
  const double scale = double(options.lineHeight) / 12;
  const int from = options.margin + static_cast<int>(20 * scale);  // right of the stroke
  int area = 0, left = line.width, right = -1, top = line.height, bottom = -1;
  for (int y = 0; y < line.height; ++y)
    for (int x = from; x < line.width; ++x)
      if (line.At(x, y) < 128) {
        ++area;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GT(area, 0);
  const double box = double(right - left + 1) * (bottom - top + 1);
  EXPECT_NEAR(right - left, bottom - top, 2);
  EXPECT_LT(area / box, 0.88) << "a disc fills pi/4 of its box, a square all of it";
}

TEST(PreparePicture, ItalicLineMarkedAndStraightened) {
  Strokes s;
  s.slant = 0.25;
  const PreparedPicture prepared = PreparePicture(Draw(s));
  ASSERT_EQ(prepared.lines.size(), 1u);
  EXPECT_TRUE(prepared.lines[0].italic);
  // Straightened: each bar covers the same columns in the top and the bottom ink rows.
  const GreyImage& line = prepared.lines[0].image;
  auto columns = [&line](int y) {
    std::string row;
    for (int x = 0; x < line.width; ++x) row += line.At(x, y) < 128 ? '#' : '.';
    return row;
  };
  const int top = PrepareOptions{}.margin + 4, bottom = line.height - PrepareOptions{}.margin - 5;
  const std::string a = columns(top), b = columns(bottom);
  int differ = 0;
  for (size_t x = 0; x < a.size(); ++x) differ += a[x] != b[x];
  EXPECT_LE(differ, 8) << a << "\n" << b;
}

TEST(PreparePicture, NothingToReadInAnEmptyOrClearPicture) {
  EXPECT_TRUE(PreparePicture(Picture{}).lines.empty());
  Picture clear;
  clear.width = clear.height = 8;
  clear.pixels.assign(64, 1);
  clear.palette = {kClear, 0x00FFFFFF};
  EXPECT_TRUE(PreparePicture(clear).lines.empty());
}

}  // namespace
}  // namespace tivrano::ocr
