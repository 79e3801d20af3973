#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

#include "convert/reduce.h"
#include "convert/scale.h"
#include "palette/color_match.h"

namespace tivrano {
namespace {

// --- Pictures made here: glyph-like strokes with soft edges, as a renderer draws text ---

struct Rgb {
  double r, g, b;
};
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kYellow{255, 255, 0};

// The distance from (px, py) to the strokes of three letter-like shapes: bars, a diagonal
// and a ring, so edges run at every angle.
double StrokeDistance(double px, double py, double left) {
  auto segment = [&](double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double t = std::clamp(((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
  };
  double d = segment(left + 8, 10, left + 8, 50);
  d = std::min(d, segment(left + 8, 30, left + 28, 30));
  d = std::min(d, segment(left + 28, 10, left + 28, 50));
  d = std::min(d, segment(left + 40, 50, left + 60, 10));
  d = std::min(d, std::fabs(std::hypot(px - (left + 85), py - 30) - 18));
  return d;
}

struct TextStyle {
  Rgb fill = kWhite;
  Rgb outline = kBlack;
  double outlineWidth = 2.5;  // 0: no outline
  double boxAlpha = 0;        // a box behind the text over the whole picture, 0: none
  Rgb box = kBlack;
  double scale = 1;  // the strokes drawn this many times larger (a Blu-ray frame's text)
};

// Coverage quantised to 16 levels, as a PGS object's palette of up to 256 entries holds it.
double Level(double coverage) { return std::round(std::clamp(coverage, 0.0, 1.0) * 15) / 15; }

// One straight ARGB word of the text at a point: fill over outline over the box.
ArgbWord TextWord(const TextStyle& s, double d) {
  const double half = 3 * s.scale;
  const double fill = Level(half - d + 0.5);
  const double outer = s.outlineWidth > 0 ? Level(half + s.outlineWidth * s.scale - d + 0.5) : fill;
  // Premultiplied layers, from the bottom up.
  double a = s.boxAlpha, r = s.box.r * a, g = s.box.g * a, b = s.box.b * a;
  auto over = [&](const Rgb& c, double cover) {
    r = c.r * cover + r * (1 - cover), g = c.g * cover + g * (1 - cover);
    b = c.b * cover + b * (1 - cover), a = cover + a * (1 - cover);
  };
  over(s.outline, outer);
  over(s.fill, fill);
  if (a <= 0) return 0;
  auto byte = [](double v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0)));
  };
  return byte(a * 255) << 24 | byte(r / a) << 16 | byte(g / a) << 8 | byte(b / a);
}

Picture TextPicture(const TextStyle& s, int width = 240, int height = 60) {
  Picture p;
  p.x = 100, p.y = 400, p.width = width, p.height = height;
  std::map<ArgbWord, uint8_t> indexOf;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = StrokeDistance((x + 0.5) / s.scale, (y + 0.5) / s.scale, 10) * s.scale;
      const ArgbWord w = TextWord(s, d);
      auto [it, added] = indexOf.emplace(w, static_cast<uint8_t>(p.palette.size()));
      if (added) p.palette.push_back(w);
      p.pixels.push_back(it->second);
    }
  }
  return p;
}

double Lightness(uint32_t rgb) {  // BT.601 luma of an RGB word, 0..255
  return 0.299 * (rgb & 0xFF) + 0.587 * ((rgb >> 8) & 0xFF) + 0.114 * ((rgb >> 16) & 0xFF);
}

uint32_t SlotRgb(const DvdReduction& r, size_t subtitle, int value) {
  return r.palette.Colors[r.subtitles[subtitle].slotOfValue[value].entry];
}

// The value the reduction gave to the pixels of one source colour (the first it finds).
int ValueOfSourceWord(const Picture& source, const DvdSubtitlePicture& reduced, ArgbWord w) {
  for (size_t i = 0; i < source.pixels.size(); ++i)
    if (source.palette[source.pixels[i]] == w) return reduced.pixels[i];
  return -1;
}

double ReportedDifference(const char* what, const Picture& source, const DvdReduction& r) {
  const double d = MeanColourDifference(source, DrawnPicture(r.subtitles[0], r.palette));
  std::printf("mean colour difference per visible pixel, %s: %.2f\n", what, d);
  return d;
}

// --- The clustering --------------------------------------------------------------------

TEST(ReduceToDvd, OutlinedWhiteTextGivesFillOutlineShadeOverTransparent) {
  const Picture source = TextPicture({});
  const DvdReduction r = ReduceToDvd(std::vector<Picture>{source});
  ASSERT_EQ(r.subtitles.size(), 1u);
  const DvdSubtitlePicture& s = r.subtitles[0];
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 400);
  EXPECT_EQ(s.slotOfValue[kBackgroundValue].opacity, 0);
  EXPECT_GE(Lightness(SlotRgb(r, 0, kFillValue)), 235);
  EXPECT_EQ(s.slotOfValue[kFillValue].opacity, 15);
  EXPECT_LE(Lightness(SlotRgb(r, 0, kOutlineValue)), 20);
  EXPECT_GE(s.slotOfValue[kOutlineValue].opacity, 14);
  // The shade is grey as drawn over black and over white alike: a mid grey colour, opaque
  // enough to show.
  const double shade = Lightness(SlotRgb(r, 0, kShadeValue));
  EXPECT_GT(shade, 40);
  EXPECT_LT(shade, 215);
  EXPECT_GE(s.slotOfValue[kShadeValue].opacity, 8);
  // The solid colours land where they belong, the far background is background.
  EXPECT_EQ(s.pixels[0], kBackgroundValue);
  EXPECT_EQ(ValueOfSourceWord(source, s, 0xFFFFFFFF), kFillValue);
  EXPECT_EQ(ValueOfSourceWord(source, s, 0xFF000000), kOutlineValue);
  EXPECT_LT(ReportedDifference("white text, black outline", source, r), 9.0);
}

TEST(ReduceToDvd, SemiTransparentBoxKeepsItsOpacity) {
  for (const double outline : {0.0, 2.5}) {  // the text outlined or not: the box keeps a slot
    SCOPED_TRACE(outline);
    TextStyle style;
    style.fill = kYellow;
    style.outlineWidth = outline;
    style.boxAlpha = 128 / 255.0;
    const Picture source = TextPicture(style);
    const DvdReduction r = ReduceToDvd(std::vector<Picture>{source});
    const DvdSubtitlePicture& s = r.subtitles[0];
    const int box = s.pixels[0];  // the corner shows the box alone
    ASSERT_NE(box, kBackgroundValue);
    EXPECT_NEAR(s.slotOfValue[box].opacity, 8, 1);  // 128 / 17 = 7.5
    EXPECT_LE(Lightness(SlotRgb(r, 0, box)), 20);
    const int text = ValueOfSourceWord(source, s, 0xFFFFFF00);
    ASSERT_NE(text, box);
    EXPECT_EQ(s.slotOfValue[text].opacity, 15);
    const uint32_t yellow = SlotRgb(r, 0, text);
    EXPECT_GE(yellow & 0xFF, 235u);
    EXPECT_GE((yellow >> 8) & 0xFF, 235u);
    EXPECT_LE((yellow >> 16) & 0xFF, 30u);
    if (outline > 0) {
      const int edge = ValueOfSourceWord(source, s, 0xFF000000);
      EXPECT_NE(edge, box);
      EXPECT_EQ(s.slotOfValue[edge].opacity, 15);
    }
    EXPECT_LT(ReportedDifference(outline > 0 ? "yellow text, black outline, half-transparent box"
                                             : "yellow text on a half-transparent box",
                                 source, r),
              6.0);
  }
}

// A Blu-ray picture scaled to the DVD frame, as the conversion hands it on: thousands of
// colours from the area averaging, still reduced to fill, outline and shade.
TEST(ReduceToDvd, ScaledBluRayTextKeepsFillAndOutline) {
  TextStyle style;
  style.scale = 2.7;
  const Picture bluRay = TextPicture(style, 648, 162);
  const ArgbImage scaled = ScalePicture(bluRay, 243, 86);  // 1920x1080 to 720x576, anamorphic
  const std::vector<PlacedImage> input{{90, 480, scaled}};
  const DvdReduction r = ReduceToDvd(input);
  const DvdSubtitlePicture& s = r.subtitles[0];
  EXPECT_EQ(s.x, 90);
  EXPECT_EQ(s.width, 243);
  EXPECT_GE(Lightness(SlotRgb(r, 0, kFillValue)), 230);
  EXPECT_EQ(s.slotOfValue[kFillValue].opacity, 15);
  EXPECT_LE(Lightness(SlotRgb(r, 0, kOutlineValue)), 25);
  EXPECT_GE(s.slotOfValue[kOutlineValue].opacity, 13);
  const double clustered = MeanColourDifference(scaled, DrawnPicture(s, r.palette));
  const DvdReduction classic = ReduceToDvdByThresholds(input, {});
  const double thresholds =
      MeanColourDifference(scaled, DrawnPicture(classic.subtitles[0], classic.palette));
  std::printf("scaled Blu-ray text: mean colour difference %.2f by clusters, %.2f by thresholds\n",
              clustered, thresholds);
  EXPECT_LT(clustered, 10.0);
  EXPECT_LT(clustered, thresholds);
}

// Fill and outline pairs, close ones included: they never share a slot's look, and the
// brighter of the two stays the brighter, through a stream palette that must merge colours.
struct ColourPair {
  const char* name;
  Rgb fill, outline;
};

void PrintTo(const ColourPair& p, std::ostream* os) { *os << p.name; }

class FillAndOutline : public ::testing::TestWithParam<ColourPair> {};

TEST_P(FillAndOutline, StayApartInTheirOrderOfBrightness) {
  std::vector<Picture> stream;
  TextStyle style;
  style.fill = GetParam().fill;
  style.outline = GetParam().outline;
  stream.push_back(TextPicture(style));
  // Thirty more subtitles of other colours crowd the stream palette past 16 entries.
  for (int i = 0; i < 30; ++i) {
    TextStyle other;
    other.fill = {static_cast<double>(i * 37 % 256), static_cast<double>(i * 91 % 256),
                  static_cast<double>(i * 53 % 256)};
    other.outline = {static_cast<double>(255 - i * 7), 40, static_cast<double>(i * 8)};
    stream.push_back(TextPicture(other, 120, 60));
  }
  const DvdReduction r = ReduceToDvd(stream);
  const DvdSubtitlePicture& s = r.subtitles[0];
  const DvdSlot fill = s.slotOfValue[kFillValue], outline = s.slotOfValue[kOutlineValue];
  EXPECT_FALSE(fill.entry == outline.entry && fill.opacity == outline.opacity);
  const double source =
      Lightness(RgbWord(static_cast<uint32_t>(style.fill.r), static_cast<uint32_t>(style.fill.g),
                        static_cast<uint32_t>(style.fill.b))) -
      Lightness(RgbWord(static_cast<uint32_t>(style.outline.r),
                        static_cast<uint32_t>(style.outline.g),
                        static_cast<uint32_t>(style.outline.b)));
  const double drawn =
      Lightness(r.palette.Colors[fill.entry]) - Lightness(r.palette.Colors[outline.entry]);
  EXPECT_GT(source * drawn, 0) << "fill " << Lightness(r.palette.Colors[fill.entry]) << ", outline "
                               << Lightness(r.palette.Colors[outline.entry]);
}

INSTANTIATE_TEST_SUITE_P(Pairs, FillAndOutline,
                         ::testing::Values(ColourPair{"WhiteOnBlack", kWhite, kBlack},
                                           ColourPair{"BlackOnWhite", kBlack, kWhite},
                                           ColourPair{"YellowOnBlue", kYellow, {0, 0, 160}},
                                           ColourPair{
                                               "CloseGreys", {150, 150, 150}, {120, 120, 120}},
                                           ColourPair{"CloseBlues", {70, 90, 230}, {60, 70, 200}}),
                         [](const auto& row) { return std::string(row.param.name); });

// Solid colours come out as the source has them, not greyed by the anti-alias mixes beside
// them: the fill and the outline of scaled text, each with its colour and fully opaque.
class ScaledTextColours : public ::testing::TestWithParam<ColourPair> {};

TEST_P(ScaledTextColours, FillAndOutlineAreTheSourceColours) {
  TextStyle style;
  style.fill = GetParam().fill;
  style.outline = GetParam().outline;
  style.scale = 2.7;
  const ArgbImage scaled = ScalePicture(TextPicture(style, 648, 162), 243, 86);
  const DvdReduction r = ReduceToDvd(std::vector<PlacedImage>{{90, 480, scaled}});
  for (const auto& [value, colour] :
       {std::pair{kFillValue, style.fill}, {kOutlineValue, style.outline}}) {
    SCOPED_TRACE(value == kFillValue ? "fill" : "outline");
    const uint32_t rgb = SlotRgb(r, 0, value);  // red in the low byte
    EXPECT_NEAR(rgb & 0xFF, colour.r, 3);
    EXPECT_NEAR((rgb >> 8) & 0xFF, colour.g, 3);
    EXPECT_NEAR((rgb >> 16) & 0xFF, colour.b, 3);
    EXPECT_EQ(r.subtitles[0].slotOfValue[value].opacity, 15);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, ScaledTextColours,
                         ::testing::Values(ColourPair{"WhiteOnBlack", kWhite, kBlack},
                                           ColourPair{"YellowOnDarkBlue", kYellow, {26, 42, 128}},
                                           ColourPair{"BlackOnWhite", kBlack, kWhite}),
                         [](const auto& row) { return std::string(row.param.name); });

std::vector<Picture> ManyColouredStream(int subtitles) {
  std::vector<Picture> stream;
  for (int i = 0; i < subtitles; ++i) {
    TextStyle style;
    style.fill = {static_cast<double>(i * 67 % 256), static_cast<double>(i * 29 % 256),
                  static_cast<double>(255 - i * 41 % 256)};
    style.outline = {static_cast<double>(i * 13 % 128), static_cast<double>(i * 5 % 64), 0};
    style.boxAlpha = i % 3 == 0 ? 0.4 : 0;
    stream.push_back(TextPicture(style, 120, 60));
  }
  return stream;
}

TEST(ReduceToDvd, ManyColoursShareSixteenEntriesAndStayNear) {
  const std::vector<Picture> stream = ManyColouredStream(60);
  const DvdReduction r = ReduceToDvd(stream);
  ASSERT_EQ(r.subtitles.size(), stream.size());
  std::set<uint32_t> used;
  double worst = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    for (const DvdSlot& slot : r.subtitles[i].slotOfValue) {
      ASSERT_LT(slot.entry, 16);
      if (slot.opacity > 0) used.insert(r.palette.Colors[slot.entry]);
    }
    worst =
        std::max(worst, MeanColourDifference(stream[i], DrawnPicture(r.subtitles[i], r.palette)));
  }
  EXPECT_EQ(used.size(), 16u);  // more colours than entries: every entry serves
  std::printf("many colours: worst mean colour difference of a subtitle %.2f\n", worst);
  EXPECT_LT(worst, 12.0);
}

void ExpectSameReduction(const DvdReduction& first, const DvdReduction& other) {
  EXPECT_EQ(first.palette, other.palette);
  ASSERT_EQ(first.subtitles.size(), other.subtitles.size());
  for (size_t i = 0; i < first.subtitles.size(); ++i) {
    const DvdSubtitlePicture &a = first.subtitles[i], &b = other.subtitles[i];
    EXPECT_EQ(a.pixels, b.pixels) << i;
    EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height), std::tie(b.x, b.y, b.width, b.height)) << i;
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(a.slotOfValue[v].entry, b.slotOfValue[v].entry) << i;
      EXPECT_EQ(a.slotOfValue[v].opacity, b.slotOfValue[v].opacity) << i;
    }
  }
}

std::vector<PlacedImage> ImagesOf(const std::vector<Picture>& stream) {
  std::vector<PlacedImage> images;
  for (const Picture& p : stream) {
    PlacedImage im{p.x, p.y, ArgbImage(p.width, p.height)};
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) im.image.Row(y)[x] = p.WordAt(x, y);
    images.push_back(im);
  }
  return images;
}

TEST(ReduceToDvd, SameInputSameOutputFromWordsOrPalette) {
  const std::vector<Picture> stream = ManyColouredStream(20);
  const DvdReduction first = ReduceToDvd(stream), second = ReduceToDvd(stream);
  const DvdReduction fromWords = ReduceToDvd(ImagesOf(stream));
  for (const DvdReduction* other : {&second, &fromWords}) ExpectSameReduction(first, *other);
}

// Worker threads take pictures in any order and any number at once: the stream palette and
// every picture stay those of the caller alone, for the clustering and the thresholds.
TEST(ReduceToDvd, WorkerThreadsGiveTheCallersResult) {
  std::vector<Picture> stream = ManyColouredStream(60);
  stream.push_back(Picture{});  // an empty one among them
  const std::vector<PlacedImage> images = ImagesOf(stream);
  for (int workers : {1, 3, 8}) {
    SCOPED_TRACE(workers);
    ExpectSameReduction(ReduceToDvd(stream), ReduceToDvd(stream, workers));
    ExpectSameReduction(ReduceToDvd(images), ReduceToDvd(images, workers));
    ExpectSameReduction(ReduceToDvdByThresholds(images, {}),
                        ReduceToDvdByThresholds(images, {}, workers));
  }
}

// A picture at a time, in any order (as a caller's threads take them): the palette and every
// picture of the whole stream's reduction.
TEST(DvdStreamReducer, AnyOrderGivesTheWholeStreamsReduction) {
  const std::vector<PlacedImage> images = ImagesOf(ManyColouredStream(40));
  for (const std::optional<ReductionThresholds>& thresholds :
       {std::optional<ReductionThresholds>{}, std::optional<ReductionThresholds>{{120, 200, 90}}}) {
    SCOPED_TRACE(thresholds ? "thresholds" : "clustering");
    DvdStreamReducer reducer(images.size(), thresholds);
    for (size_t i = images.size(); i-- > 0;) reducer.Choose(i, images[i]);
    DvdReduction pieces;
    pieces.palette = reducer.MakePalette();
    pieces.subtitles.resize(images.size());
    for (size_t k = 0; k < images.size(); ++k) {
      const size_t i = k * 7 % images.size();  // 7 and 40 share no factor: each once
      pieces.subtitles[i] = reducer.Reduce(i);
    }
    ExpectSameReduction(
        thresholds ? ReduceToDvdByThresholds(images, *thresholds) : ReduceToDvd(images), pieces);
  }
}

// --- A palette shared with a merge's primary ------------------------------------------

struct SharedCase {
  const char* name;
  std::vector<uint8_t> free;
  int subtitles;  // 0: white text outlined in black, three times; else ManyColouredStream's
  bool onlyFree;  // every visible slot names a free entry
  // How much further than with a palette of its own the worst subtitle may lie from its
  // source (mean colour difference); negative: no bound.
  double worse;
};
void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class SharedPaletteReduction : public ::testing::TestWithParam<SharedCase> {};

// The primary's entries keep their colours and the text's go into the free ones: where there
// are as many as the text has colours, it comes out as with a palette of its own. Fill and
// outline never draw alike. With no entry free the text takes the nearest of the primary's
// colours, which here are far from white and black.
TEST_P(SharedPaletteReduction, KeepsTheOtherEntriesAndFillsTheFreeOnes) {
  const SharedCase& c = GetParam();
  std::vector<Picture> stream;
  if (c.subtitles == 0)
    for (int i = 0; i < 3; ++i) stream.push_back(TextPicture({}));
  else
    stream = ManyColouredStream(c.subtitles);
  SharedPalette shared;
  for (uint32_t e = 0; e < 16; ++e)  // saturated colours, none of them white or black
    shared.palette.Colors[e] =
        RgbWord(static_cast<uint8_t>(60 + e * 12), 40, static_cast<uint8_t>(200 - e * 9));
  shared.free = c.free;
  DvdStreamReducer reducer(stream.size(), std::nullopt, shared);
  const std::vector<PlacedImage> images = ImagesOf(stream);
  for (size_t i = 0; i < images.size(); ++i) reducer.Choose(i, images[i]);
  DvdReduction r;
  r.palette = reducer.MakePalette();
  for (size_t i = 0; i < images.size(); ++i) r.subtitles.push_back(reducer.Reduce(i));

  auto isFree = [&](uint8_t e) {
    return std::find(c.free.begin(), c.free.end(), e) != c.free.end();
  };
  for (uint8_t e = 0; e < 16; ++e)
    if (!isFree(e)) {
      EXPECT_EQ(r.palette.Colors[e], shared.palette.Colors[e]) << int{e};
    }
  double worst = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    const auto& slots = r.subtitles[i].slotOfValue;
    for (int v = 1; v < 4; ++v) {
      if (slots[v].opacity == 0) continue;
      if (c.onlyFree) {
        EXPECT_TRUE(isFree(slots[v].entry)) << i << " value " << v;
      }
      for (int u = 1; u < v; ++u) {
        if (slots[u].opacity > 0) {
          EXPECT_FALSE(slots[u].entry == slots[v].entry && slots[u].opacity == slots[v].opacity);
        }
      }
    }
    worst =
        std::max(worst, MeanColourDifference(stream[i], DrawnPicture(r.subtitles[i], r.palette)));
  }
  const DvdReduction own = ReduceToDvd(stream);
  double ownWorst = 0;
  for (size_t i = 0; i < stream.size(); ++i)
    ownWorst = std::max(
        ownWorst, MeanColourDifference(stream[i], DrawnPicture(own.subtitles[i], own.palette)));
  std::printf("%s: worst mean colour difference %.2f (with its own palette %.2f)\n", c.name, worst,
              ownWorst);
  if (c.worse >= 0) {
    EXPECT_LE(worst, ownWorst + c.worse);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FreeEntries, SharedPaletteReduction,
    ::testing::Values(
        SharedCase{"TwelveFree", {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0, true, 0.01},
        SharedCase{"ThreeScattered", {15, 2, 9}, 0, true, 0.01},
        SharedCase{"ManyColoursIntoEight", {8, 9, 10, 11, 12, 13, 14, 15}, 60, false, 5},
        SharedCase{"NoneFree", {}, 0, false, -1}),
    [](const auto& row) { return std::string(row.param.name); });

// Pictures a reader may hand over damaged or empty: reduced, never read past their end.
TEST(ReduceToDvd, EmptyTransparentAndShortPicturesGiveBackground) {
  Picture empty;
  Picture clear;
  clear.width = 4, clear.height = 2;
  clear.pixels.assign(8, 0);
  clear.palette = {0x00FFFFFF};
  Picture pastPalette = clear;
  pastPalette.pixels = {0, 7, 7, 0, 200, 0, 0, 0};  // indices past the one entry
  Picture shortPixels = clear;
  shortPixels.palette = {0xFFFFFFFF};
  shortPixels.pixels.resize(3);  // the rest missing: transparent
  const DvdReduction r = ReduceToDvd(std::vector<Picture>{empty, clear, pastPalette, shortPixels});
  ASSERT_EQ(r.subtitles.size(), 4u);
  EXPECT_TRUE(r.subtitles[0].pixels.empty());
  for (size_t i = 1; i < 3; ++i)
    EXPECT_EQ(r.subtitles[i].pixels, std::vector<uint8_t>(8, kBackgroundValue)) << i;
  EXPECT_EQ(r.subtitles[3].pixels, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.subtitles[3].slotOfValue[kFillValue].opacity, 15);
  EXPECT_EQ(r.palette.Colors[r.subtitles[3].slotOfValue[kFillValue].entry], RgbWord(255, 255, 255));
}

// --- The classic thresholds ---------------------------------------------------------------

TEST(ReduceToDvdByThresholds, SortsByAlphaThenBrightness) {
  Picture p;
  p.width = 5, p.height = 1;
  // Faint white, white, black, mid grey, a box's half-transparent black.
  p.palette = {0x40FFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFFB4B4B4, 0x80000000};
  p.pixels = {0, 1, 2, 3, 4};
  const DvdReduction r = ReduceToDvdByThresholds(std::vector<Picture>{p}, {});
  const DvdSubtitlePicture& s = r.subtitles[0];
  EXPECT_EQ(s.pixels, (std::vector<uint8_t>{kBackgroundValue, kFillValue, kOutlineValue,
                                            kShadeValue, kOutlineValue}));
  EXPECT_EQ(r.palette.Colors[s.slotOfValue[kFillValue].entry], RgbWord(255, 255, 255));
  EXPECT_EQ(r.palette.Colors[s.slotOfValue[kShadeValue].entry], RgbWord(180, 180, 180));
  EXPECT_EQ(s.slotOfValue[kShadeValue].opacity, 15);
  // Outline and box share their class: its opacity lies between theirs.
  EXPECT_EQ(s.slotOfValue[kOutlineValue].opacity, 11);
  // A higher alpha threshold drops the box too.
  const DvdReduction strict = ReduceToDvdByThresholds(std::vector<Picture>{p}, {200, 210, 160});
  EXPECT_EQ(strict.subtitles[0].pixels[4], kBackgroundValue);
  EXPECT_EQ(strict.subtitles[0].slotOfValue[kOutlineValue].opacity, 15);
}

TEST(ReduceToDvdByThresholds, OutlinedTextReportsItsDifference) {
  const Picture source = TextPicture({});
  const DvdReduction r = ReduceToDvdByThresholds(std::vector<Picture>{source}, {});
  EXPECT_GE(Lightness(SlotRgb(r, 0, kFillValue)), 220);
  EXPECT_LE(Lightness(SlotRgb(r, 0, kOutlineValue)), 60);  // the dark half of the edge in it
  const double classic = ReportedDifference("white text, black outline, thresholds", source, r);
  const DvdReduction byClusters = ReduceToDvd(std::vector<Picture>{source});
  EXPECT_LT(ReportedDifference("white text, black outline, clusters", source, byClusters), classic);
}

}  // namespace
}  // namespace tivrano
