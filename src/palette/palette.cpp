/*
 * Converts colours between RGB words and packed YCrCb words, and builds whole palettes from them.
 * The conversions use integers scaled by 1000, so no floating point is involved. ApplyPalette
 * turns the outcome of a palette read into swatch colours entry by entry, and falls back to the
 * default palette when there are no values.
 */
#include "palette/palette.h"

#include <algorithm>

#include "platform/text_helpers.h"

namespace tivrano {

namespace {

uint32_t Clamp255(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); }

// The parts are added without masking, so each must be below 256 or it would carry into the next
// byte.
uint32_t Pack(uint32_t low, uint32_t mid, uint32_t high) { return low + 256 * mid + 65536 * high; }

// Default entries as (Y, Cr, Cb).
constexpr uint32_t kYccBlack = 16 + 256 * 128 + 65536 * 128;
constexpr uint32_t kYccNearBlack = 17 + 256 * 128 + 65536 * 128;
constexpr uint32_t kYccWhite = 235 + 256 * 128 + 65536 * 128;

}  // namespace

Palette Palette::Startup() {
  Palette p;
  p.Colors = {RgbWord(0, 0, 0),       RgbWord(3, 253, 251),   RgbWord(255, 255, 255),
              RgbWord(2, 252, 2),     RgbWord(253, 255, 4),   RgbWord(252, 94, 252),
              RgbWord(148, 150, 240), RgbWord(251, 99, 251),  RgbWord(252, 150, 150),
              RgbWord(150, 253, 150), RgbWord(148, 150, 251), RgbWord(251, 150, 253),
              RgbWord(130, 130, 130), RgbWord(0, 0, 0),       RgbWord(0, 0, 0),
              RgbWord(0, 0, 0)};
  return p;
}

Palette Palette::Default() {
  Palette p;
  p.Colors.fill(YccToRgb(kYccBlack));
  // Y 17 is one step above studio black: red is (1164 * 17 + 1596 * 128 - 222412) / 1000 = 1.664,
  // rounded down to 1.
  p.Colors[1] = YccToRgb(kYccNearBlack);
  p.Colors[2] = YccToRgb(kYccWhite);
  return p;
}

uint32_t RgbBytesToYcc(uint8_t r, uint8_t g, uint8_t b) {
  // All numerators are positive for 0..255 inputs, so plain division rounds down.
  const int64_t R = r, G = g, B = b;
  // 16500 is the offset 16 scaled by 1000 plus 500 to round to nearest; 128500 does the same for
  // 128. White gives (859 * 255 + 16500) / 1000 = 235.
  const int64_t y = (257 * R + 504 * G + 98 * B + 16500) / 1000;
  const int64_t cr = (439 * R - 368 * G - 71 * B + 128500) / 1000;
  const int64_t cb = (-148 * R - 291 * G + 439 * B + 128500) / 1000;
  return Pack(static_cast<uint32_t>(y), static_cast<uint32_t>(cr), static_cast<uint32_t>(cb));
}

uint32_t RgbToYcc(uint32_t rgb) {
  return RgbBytesToYcc(static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>((rgb >> 8) & 0xFF),
                       static_cast<uint8_t>((rgb >> 16) & 0xFF));
}

uint32_t YccToRgb(uint32_t ycc) {
  const int64_t y = ycc & 0xFF, cr = (ycc >> 8) & 0xFF, cb = (ycc >> 16) & 0xFF;
  // Without this test an empty entry would show as green, because the green formula alone leaves
  // 135988 / 1000 = 135 when all three parts are 0.
  if (y == 0 && cr == 0 && cb == 0) return 0;
  // BT.601 studio-range inverse scaled by 1000, +500 on each constant to round.
  const uint32_t red = Clamp255(FloorDiv<int64_t>(1164 * y + 1596 * cr - 222412, 1000));
  const uint32_t green = Clamp255(FloorDiv<int64_t>(1164 * y - 813 * cr - 391 * cb + 135988, 1000));
  const uint32_t blue = Clamp255(FloorDiv<int64_t>(1164 * y + 2018 * cb - 276428, 1000));
  return Pack(red, green, blue);
}

std::string YccToHex(uint32_t ycc) {
  std::string out;
  // The lowest byte goes first, so the text reads Y, Cr, Cb: white (235, 128, 128) gives EB8080.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int v = static_cast<int>((ycc >> shift) & 0xFF);
    out += HexDigitChar(v >> 4);
    out += HexDigitChar(v);
  }
  return out;
}

std::string RgbToText(uint32_t rgb) {
  return std::to_string(rgb & 0xFF) + ", " + std::to_string((rgb >> 8) & 0xFF) + ", " +
         std::to_string((rgb >> 16) & 0xFF);
}

Palette ApplyPalette(const std::optional<YccPalette>& read) {
  if (!read) return Palette::Default();
  Palette p;
  for (size_t i = 0; i < p.Colors.size(); ++i) p.Colors[i] = YccToRgb((*read)[i]);
  return p;
}

}  // namespace tivrano
