/*
 * Checks how palette colours become ARGB words and how a word is matched back to one of the four
 * slots. A palette word holds red in its low byte, an ARGB word holds it below alpha, and a 4-bit
 * opacity is multiplied by 17, so 8 becomes 0x88.
 */
#include "palette/color_match.h"

#include <gtest/gtest.h>

namespace tivrano {
namespace {

TEST(ColorMatch, ArgbWordsFromPaletteColours) {
  EXPECT_EQ(GetARGBColor(0x000000FF, 15), 0xFFFF0000u);  // opaque red
  EXPECT_EQ(GetARGBColor(0x00FF0000, 0), 0x000000FFu);   // transparent blue
  EXPECT_EQ(GetARGBColor(0x00808080, 8), 0x88808080u);
  EXPECT_EQ(GetARGBColor(0xAB000000, 15) >> 24, 0xFFu);  // the RGB word's top byte is unused
  EXPECT_LT(static_cast<int32_t>(GetARGBColor(0, 15)), 0);
}

// Each component may differ by at most 1: 0xFE against 255 matches, 0xFD does not and gives -1.
TEST(ColorMatch, NearestSlotWithinOneStep) {
  const SlotComponentsTable slots = {
      {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 0}, {136, 128, 128, 128}}};
  EXPECT_EQ(GetNearARGBColor(0xFFFFFFFF, slots), 1);
  EXPECT_EQ(GetNearARGBColor(0xFEFEFFFE, slots), 1);
  EXPECT_EQ(GetNearARGBColor(0xFFFDFFFF, slots), -1);
  EXPECT_EQ(GetNearARGBColor(0x00000001, slots), 0);
  EXPECT_EQ(GetNearARGBColor(0x87808181, slots), 3);
  const SlotComponentsTable twins = {
      {{9, 9, 9, 9}, {10, 10, 10, 10}, {10, 10, 10, 10}, {0, 0, 0, 0}}};
  EXPECT_EQ(GetNearARGBColor(0x0A0A0A0A, twins), 0);  // both 0 and 1 are near: the lower wins
}

TEST(ColorMatch, DecimalText) {
  // Alpha comes first, then the bytes from the lowest up: blue, green, red.
  EXPECT_EQ(GetARGBColorSTR(0x80FF2010), "128, 16, 32, 255");
  EXPECT_EQ(GetARGBColorSTR(0), "0, 0, 0, 0");
}

TEST(ColorMatch, SlotComponentsSplitTheRgbWord) {
  const auto t = MakeSlotComponents({0x00030201, 0, 0, 0}, {15, 0, 0, 8});
  EXPECT_EQ(t[0], (std::array<int32_t, 4>{255, 1, 2, 3}));
  EXPECT_EQ(t[3][0], 136);
}

}  // namespace
}  // namespace tivrano
