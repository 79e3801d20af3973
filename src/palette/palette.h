#pragma once
// The 16-entry palette that the swatches show: RGB words (red bits 0-7, green 8-15,
// blue 16-23). Every part that needs a palette colour reads it from the window's Palette.
//
// Palette files travel as packed YCrCb values (Y bits 0-7, Cr 8-15, Cb 16-23: a DVD palette
// entry read from its least significant byte up), 16 of them from reader to swatches.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tivrano {

// The 16 packed YCrCb values of a palette file, entry 0 first.
using YccPalette = std::array<uint32_t, 16>;

struct Palette {
  std::array<uint32_t, 16> Colors{};

  // The colours the window opens with, before any palette file is loaded.
  static Palette Startup();
  // What a palette load without an accepted file shows: black, (1, 1, 1), white, then black.
  static Palette Default();

  bool operator==(const Palette& o) const { return Colors == o.Colors; }
  bool operator!=(const Palette& o) const { return !(*this == o); }
};

inline constexpr uint32_t RgbWord(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// BT.601 studio range, rounded to nearest. Y lies in 16..235, Cr and Cb in 16..240.
uint32_t RgbBytesToYcc(uint8_t r, uint8_t g, uint8_t b);
// The same for an RGB word.
uint32_t RgbToYcc(uint32_t rgb);
// The inverse, clamped to 0..255 per channel; the value 0 (no entry) gives black.
uint32_t YccToRgb(uint32_t ycc);

// Six upper-case hexadecimal digits: Y, Cr, Cb.
std::string YccToHex(uint32_t ycc);
// "red, green, blue" in decimal.
std::string RgbToText(uint32_t rgb);

// The swatch colours for a palette read: its 16 entries through YccToRgb, or the default
// palette when no file was accepted (nullopt).
Palette ApplyPalette(const std::optional<YccPalette>& read);

}  // namespace tivrano
