/*
 * Turns the two RLE fields of an SPU into a picture, either as one index per byte with four ARGB
 * words as palette or packed four pixels to a byte, with position and size taken from the display
 * area.
 */
#include "rle/spu_picture.h"

#include "palette/color_match.h"
#include "rle/rle_decoder.h"

namespace tivrano {

std::array<ArgbWord, 4> SpuPaletteWords(const ControlInfo& info, const Palette& palette) {
  std::array<ArgbWord, 4> words{};
  // The masks keep the palette index and the opacity in 0..15 whatever the walk left in the
  // entries.
  for (int v = 0; v < 4; ++v)
    words[v] = GetARGBColor(palette.Colors[info.Colors[v] & 0x0F],
                            static_cast<uint8_t>(info.Alphas[v] & 0x0F));
  return words;
}

bool DecodeSpuPicture(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                      int32_t topOffset, int32_t bottomOffset, const std::array<ArgbWord, 4>& words,
                      Picture& out) {
  // Sizes as the other decoders take them.
  const int width = static_cast<int16_t>(x2 - x1 + 1);
  // Both ends are inclusive: y1 = 2 and y2 = 477 give 476 rows, while y2 below y1 - 1 gives a
  // negative height.
  const int height = static_cast<int16_t>(y2 - y1 + 1);
  out.x = x1;
  out.y = y1;
  out.palette.assign(words.begin(), words.end());
  if (width <= 0 || height <= 0) {
    out.width = out.height = 0;
    out.pixels.clear();
    return false;
  }
  out.width = width;
  out.height = height;
  // Filled first, so that pixels the codes never reach stay transparent instead of keeping the
  // reused buffer's old content.
  out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kUnsetPixel);
  DecodeSpuValuesInto(body, x1, x2, y1, y2, topOffset, bottomOffset, {0, 1, 2, 3},
                      out.pixels.data(), static_cast<size_t>(width));
  return true;
}

bool DecodeSpuTwoBit(ByteSpan body, const ControlInfo& info, const std::array<ArgbWord, 4>& words,
                     TwoBitPicture& out) {
  out.x = info.X1;
  out.y = info.Y1;
  out.words = words;
  out.width = info.Width();
  out.height = info.Height();
  if (out.width <= 0 || out.height <= 0) {
    out.width = out.height = 0;
    return false;
  }
  // Rounded up to whole bytes: a width of 5 takes 2.
  out.stride = (static_cast<size_t>(out.width) + 3) / 4;
  // Bytes kept from an earlier picture are not cleared, so rows are only meaningful when this
  // returns true.
  out.rows.resize(out.stride * static_cast<size_t>(out.height));
  const int decoded =
      DecodeSpuTwoBitInto(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                          info.BottomFieldOffset, out.rows.data(), out.stride);
  return decoded == out.height;
}

Picture DecodeSpuPicture(ByteSpan body, const ControlInfo& info, const Palette& palette) {
  Picture out;
  DecodeSpuPicture(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                   info.BottomFieldOffset, SpuPaletteWords(info, palette), out);
  return out;
}

}  // namespace tivrano
