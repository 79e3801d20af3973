#pragma once
// Colour words. RGB word: red bits 0-7, green 8-15, blue 16-23 (swatches, SlotColor).
// ARGB word: alpha 24-31, red 16-23, green 8-15, blue 0-7 (SlotARGB, bitmaps).
// Alpha = 4-bit opacity * 17.

#include <array>
#include <cstdint>
#include <string>

namespace tivrano {

// Per pixel value 0..3: {A, R, G, B} of the slot colour, for the tolerance match.
using SlotComponentsTable = std::array<std::array<int32_t, 4>, 4>;

// The ARGB word with which a palette colour is drawn at an opacity (0..15).
uint32_t GetARGBColor(uint32_t rgb, uint8_t opacity);

// The first slot whose four components all lie within one step of argb's; -1 when none.
int32_t GetNearARGBColor(uint32_t argb, const SlotComponentsTable& slots);

// Bits 24-31, 0-7, 8-15 and 16-23 of colour in decimal, joined by ", ".
std::string GetARGBColorSTR(uint32_t colour);

// SlotComponents from SlotColor (RGB words) and the four opacities.
SlotComponentsTable MakeSlotComponents(const std::array<uint32_t, 4>& slotColor,
                                       const std::array<uint8_t, 4>& opacities);

}  // namespace tivrano
