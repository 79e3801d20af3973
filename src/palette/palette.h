#pragma once
// The 16-entry palette that the swatches show: RGB words (red bits 0-7, green 8-15,
// blue 16-23). Every part that needs a palette colour reads it from the window's Palette.

#include <array>
#include <cstdint>

namespace tivrano {

struct Palette {
  std::array<uint32_t, 16> Colors{};

  // The colours the window opens with, before any palette file is loaded.
  static Palette Startup();
};

inline constexpr uint32_t RgbWord(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

}  // namespace tivrano
