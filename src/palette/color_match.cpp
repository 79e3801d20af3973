/*
 * Converts palette colours to the ARGB words they are drawn with and matches pixels back to slots:
 * MakeSlotComponents spreads four colours and opacities into the table that GetNearARGBColor
 * compares a pixel with.
 */
#include "palette/color_match.h"

#include <cstdlib>

namespace tivrano {

uint32_t GetARGBColor(uint32_t rgb, uint8_t opacity) {
  // Scaling by 17 spreads 0..15 evenly over 0..255, so 15 gives 255. Red and blue trade places:
  // 0x0000FF at opacity 15 becomes 0xFFFF0000.
  const uint32_t alpha = (static_cast<uint32_t>(opacity) * 17u) & 0xFFu;
  const uint32_t red = rgb & 0xFFu;
  const uint32_t green = (rgb >> 8) & 0xFFu;
  const uint32_t blue = (rgb >> 16) & 0xFFu;
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

int32_t GetNearARGBColor(uint32_t argb, const SlotComponentsTable& slots) {
  const int32_t c[4] = {
      static_cast<int32_t>((argb >> 24) & 0xFF), static_cast<int32_t>((argb >> 16) & 0xFF),
      static_cast<int32_t>((argb >> 8) & 0xFF), static_cast<int32_t>(argb & 0xFF)};
  // Slots are tried in ascending order, so when several lie within the tolerance the lowest number
  // wins.
  for (int32_t k = 0; k < 4; ++k) {
    bool near = true;
    for (int j = 0; j < 4 && near; ++j) near = std::abs(c[j] - slots[k][j]) <= 1;
    if (near) return k;
  }
  return -1;
}

std::string GetARGBColorSTR(uint32_t colour) {
  return std::to_string((colour >> 24) & 0xFF) + ", " + std::to_string(colour & 0xFF) + ", " +
         std::to_string((colour >> 8) & 0xFF) + ", " + std::to_string((colour >> 16) & 0xFF);
}

SlotComponentsTable MakeSlotComponents(const std::array<uint32_t, 4>& slotColor,
                                       const std::array<uint8_t, 4>& opacities) {
  SlotComponentsTable t{};
  for (int v = 0; v < 4; ++v) {
    // The order A, R, G, B must stay that of c in GetNearARGBColor, which compares by position.
    t[v] = {opacities[v] * 17, static_cast<int32_t>(slotColor[v] & 0xFF),
            static_cast<int32_t>((slotColor[v] >> 8) & 0xFF),
            static_cast<int32_t>((slotColor[v] >> 16) & 0xFF)};
  }
  return t;
}

}  // namespace tivrano
