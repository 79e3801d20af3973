#include "rle/rle_decoder.h"

#include <algorithm>

namespace tivrano {

namespace {

// ReadNibble, inlined into the line decoder that calls it for every nibble.
inline int NextNibble(ByteSpan body, int16_t& pending, int32_t& pos) {
  if (pending >= 0) {
    const int low = pending & 0x0F;
    pending = -1;
    return low;
  }
  ++pos;
  const int64_t last = static_cast<int64_t>(body.size) - 1;
  uint8_t byte = 0;
  if (pos >= 0 && pos <= last) {
    byte = body[static_cast<size_t>(pos)];
  } else if (pos == last + 1 && last >= 0) {
    byte = body[static_cast<size_t>(last)];
  }
  pending = byte;
  return byte >> 4;
}

}  // namespace

int ReadNibble(ByteSpan body, int16_t& pending, int32_t& pos) {
  return NextNibble(body, pending, pos);
}

namespace {

// One line of any pixel type: the codes up to the end of the line, each run filled with the
// pixel of its value.
template <typename Pixel>
void DecodeLine(ByteSpan body, Pixel* line, int32_t& pos, int width, const Pixel (&pixels)[4]) {
  if (width <= 0) return;
  int16_t pending = -1;
  int x = 0;
  int run = 0;
  do {
    int c = NextNibble(body, pending, pos);
    bool toEnd = false;
    if (c < 0x4) {
      c = (c << 4) | NextNibble(body, pending, pos);
      if (c < 0x10) {
        c = (c << 4) | NextNibble(body, pending, pos);
        if (c < 0x40) {
          c = (c << 4) | NextNibble(body, pending, pos);
          toEnd = (c >> 2) == 0;  // a four-nibble run of 0 fills the rest of the line
        }
      }
    }
    run = toEnd ? width : (c >> 2);
    const int n = std::min(run, width - x);
    if (n > 0) std::fill_n(line + x, n, pixels[c & 3]);
    x += run;
  } while (x < width && run != width);
}

// Both fields, line by line, into rows of a buffer `stride` pixels apart (0: the width).
template <typename Pixel>
void DecodeFields(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2, int32_t topOffset,
                  int32_t bottomOffset, const Pixel (&pixels)[4], Pixel* buffer,
                  size_t stride = 0) {
  const int width = static_cast<int16_t>(x2 - x1 + 1);
  const int height = static_cast<int16_t>(y2 - y1 + 1);
  if (width <= 0 || height <= 0) return;
  int32_t pt = topOffset - 5;  // one before each field's first byte, as a body index
  int32_t pb = bottomOffset - 5;
  const int32_t limit = bottomOffset - 5;
  const int64_t last = static_cast<int64_t>(body.size) - 1;
  if (stride == 0) stride = static_cast<size_t>(width);
  auto row = [&](int r) { return buffer + static_cast<size_t>(r) * stride; };
  for (int r = 0; r < height; r += 2) {
    DecodeLine(body, row(r), pt, width, pixels);
    if (r + 1 < height) DecodeLine(body, row(r + 1), pb, width, pixels);
    if (pt > limit || pb > last) break;  // a field ran into the next one or past the end
  }
}

}  // namespace

void DecodeRleLine(ByteSpan body, uint32_t* bitmap, int32_t& pos, int row, int width,
                   const ColorTable& colors) {
  const uint32_t pixels[4] = {colors[0], colors[1], colors[2], colors[3]};
  DecodeLine(body, bitmap + static_cast<size_t>(row) * width, pos, width, pixels);
}

void DecodeSpuBitmapInto(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                         int32_t topOffset, int32_t bottomOffset, const ColorTable& colors,
                         uint32_t* buffer) {
  const uint32_t pixels[4] = {colors[0], colors[1], colors[2], colors[3]};
  DecodeFields(body, x1, x2, y1, y2, topOffset, bottomOffset, pixels, buffer);
}

void DecodeSpuValuesInto(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                         int32_t topOffset, int32_t bottomOffset,
                         const std::array<uint8_t, 4>& values, uint8_t* buffer, size_t stride) {
  const uint8_t v[4] = {values[0], values[1], values[2], values[3]};
  DecodeFields(body, x1, x2, y1, y2, topOffset, bottomOffset, v, buffer, stride);
}

SpuBitmap DecodeSpuBitmap(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                          int32_t topOffset, int32_t bottomOffset, const ColorTable& colors) {
  SpuBitmap bmp;
  const int width = static_cast<int16_t>(x2 - x1 + 1);
  const int height = static_cast<int16_t>(y2 - y1 + 1);
  if (width <= 0 || height <= 0) return bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.pixels.assign(static_cast<size_t>(width) * height, 0u);
  DecodeSpuBitmapInto(body, x1, x2, y1, y2, topOffset, bottomOffset, colors, bmp.pixels.data());
  return bmp;
}

}  // namespace tivrano
