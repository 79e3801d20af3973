/*
 * Checks the conversions between studio-range YCrCb and RGB colours, the palettes built from them
 * and their text forms. The two conversion directions run as parameterised tables, and they round
 * differently: towards YCrCb to the nearest value, towards RGB downwards with clamping.
 */
#include "palette/palette.h"

#include <gtest/gtest.h>

namespace tivrano {
namespace {

// Luma sits in the low byte, then Cr, then Cb. Nothing is masked, so arguments must stay within 0
// to 255.
constexpr uint32_t Ycc(uint32_t y, uint32_t cr, uint32_t cb) { return y | (cr << 8) | (cb << 16); }

struct RgbYccCase {
  uint8_t r, g, b;
  uint32_t ycc;
};

class RgbToYccTable : public ::testing::TestWithParam<RgbYccCase> {};

// RGB 1, 1, 1 has a luma of 16 + 219 / 255, about 16.86, and must give 17; cutting off would give
// 16. The byte and word forms have to agree.
TEST_P(RgbToYccTable, RoundsToNearestStudioRange) {
  const auto& c = GetParam();
  EXPECT_EQ(RgbBytesToYcc(c.r, c.g, c.b), c.ycc);
  EXPECT_EQ(RgbToYcc(RgbWord(c.r, c.g, c.b)), c.ycc);
}

INSTANTIATE_TEST_SUITE_P(Colors, RgbToYccTable,
                         ::testing::Values(RgbYccCase{0, 0, 0, Ycc(16, 128, 128)},
                                           RgbYccCase{1, 1, 1, Ycc(17, 128, 128)},
                                           RgbYccCase{255, 255, 255, Ycc(235, 128, 128)},
                                           RgbYccCase{255, 0, 0, Ycc(82, 240, 90)},
                                           RgbYccCase{0, 255, 0, Ycc(145, 34, 54)},
                                           RgbYccCase{0, 0, 255, Ycc(41, 110, 240)}));

struct YccRgbCase {
  uint32_t ycc;
  uint32_t rgb;
};

class YccToRgbTable : public ::testing::TestWithParam<YccRgbCase> {};

TEST_P(YccToRgbTable, FloorsAndClamps) { EXPECT_EQ(YccToRgb(GetParam().ycc), GetParam().rgb); }

INSTANTIATE_TEST_SUITE_P(
    Colors, YccToRgbTable,
    ::testing::Values(YccRgbCase{0, 0},  // no entry, although the formula would give green
                      YccRgbCase{Ycc(16, 128, 128), RgbWord(0, 0, 0)},
                      YccRgbCase{Ycc(17, 128, 128), RgbWord(1, 1, 1)},
                      YccRgbCase{Ycc(235, 128, 128), RgbWord(255, 255, 255)},
                      YccRgbCase{Ycc(235, 240, 128), RgbWord(255, 164, 255)},  // red from 434
                      YccRgbCase{Ycc(126, 128, 128), RgbWord(128, 128, 128)},
                      YccRgbCase{Ycc(82, 240, 90), RgbWord(255, 1, 0)}));

// Without a file, entry 1 is almost black and entry 2 white, with the rest black.
TEST(ApplyPalette, NoFileGivesTheDefaultPalette) {
  Palette expected;
  expected.Colors.fill(RgbWord(0, 0, 0));
  expected.Colors[1] = RgbWord(1, 1, 1);
  expected.Colors[2] = RgbWord(255, 255, 255);
  EXPECT_EQ(Palette::Default(), expected);
  EXPECT_EQ(ApplyPalette(std::nullopt), expected);
}

// Distinct colours at 3 and at 15, the last index, would expose a shifted order or a loop that
// stops early.
TEST(ApplyPalette, ConvertsEachEntryInOrder) {
  YccPalette v{};
  v.fill(Ycc(16, 128, 128));
  v[3] = Ycc(235, 240, 128);
  v[15] = Ycc(235, 128, 128);
  const Palette p = ApplyPalette(v);
  EXPECT_EQ(p.Colors[0], 0u);
  EXPECT_EQ(p.Colors[3], RgbWord(255, 164, 255));
  EXPECT_EQ(p.Colors[15], RgbWord(255, 255, 255));
}

// The hex form prints luma first, so the low byte of the word leads: 0x05F00A becomes "0AF005".
// The top byte is ignored.
TEST(PaletteWords, HexAndTextForms) {
  EXPECT_EQ(YccToHex(Ycc(16, 128, 128)), "108080");
  EXPECT_EQ(YccToHex(Ycc(0x0A, 0xF0, 0x05)), "0AF005");
  EXPECT_EQ(YccToHex(Ycc(235, 128, 128) | 0xFF000000u), "EB8080");
  EXPECT_EQ(RgbToText(RgbWord(3, 253, 251)), "3, 253, 251");
  EXPECT_EQ(RgbToText(0), "0, 0, 0");
}

}  // namespace
}  // namespace tivrano
