#include "rle/rle_decoder.h"

#include <algorithm>
#include <array>

#include "rle/line_runs.h"

namespace tivrano {

int ReadNibble(ByteSpan body, int16_t& pending, int32_t& pos) {
  if (pending >= 0) {
    const int low = pending & 0x0F;
    pending = -1;
    return low;
  }
  ++pos;
  pending = static_cast<int16_t>(line_runs::ByteAt(body, pos));
  return pending >> 4;
}

namespace {

// One line of any pixel type, each run filled with the pixel of its value.
template <typename Pixel>
void DecodeLine(ByteSpan body, Pixel* line, int32_t& pos, int width, const Pixel (&pixels)[4]) {
  // The run's pixel from a copy held in the callback: the fills through line may alias
  // anything it refers to, which would be read again after every run.
  const std::array<Pixel, 4> table = {pixels[0], pixels[1], pixels[2], pixels[3]};
  DecodeLineRuns(body, pos, width,
                 [line, table](int x, int n, int v) { std::fill_n(line + x, n, table[v]); });
}

// Pixels [x, x + n) of a packed 2-bit row set to value v, over bits that are 0: a masked byte
// at each end and whole bytes between. Value 0, the transparent runs of most of a subtitle,
// is there already.
inline void FillTwoBit(uint8_t* row, int x, int n, int v) {
  if (v == 0) return;
  const auto pattern = static_cast<uint8_t>(v * 0x55);
  const int first = x >> 2, last = (x + n - 1) >> 2;
  const auto head = static_cast<uint8_t>(0xFF >> (2 * (x & 3)));
  const auto tail = static_cast<uint8_t>(0xFF << (2 * (3 - ((x + n - 1) & 3))));
  if (first == last) {
    row[first] |= static_cast<uint8_t>(pattern & head & tail);
    return;
  }
  row[first] |= static_cast<uint8_t>(pattern & head);
  for (int b = first + 1; b < last; ++b) row[b] = pattern;
  row[last] = static_cast<uint8_t>(pattern & tail);
}

// Both fields into rows of a buffer `stride` pixels apart (0: the width).
template <typename Pixel>
void DecodeFields(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2, int32_t topOffset,
                  int32_t bottomOffset, const Pixel (&pixels)[4], Pixel* buffer,
                  size_t stride = 0) {
  const int width = static_cast<int16_t>(x2 - x1 + 1);
  const int height = static_cast<int16_t>(y2 - y1 + 1);
  if (width <= 0 || height <= 0) return;
  if (stride == 0) stride = static_cast<size_t>(width);
  DecodeFieldLines(body, height, topOffset, bottomOffset, [&](int r, int32_t& pos) {
    DecodeLine(body, buffer + static_cast<size_t>(r) * stride, pos, width, pixels);
  });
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

int DecodeSpuTwoBitInto(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                        int32_t topOffset, int32_t bottomOffset, uint8_t* buffer, size_t stride) {
  const int width = static_cast<int16_t>(x2 - x1 + 1);
  const int height = static_cast<int16_t>(y2 - y1 + 1);
  if (width <= 0 || height <= 0) return 0;
  const size_t rowBytes = (static_cast<size_t>(width) + 3) / 4;
  int decoded = 0;
  DecodeFieldLines(body, height, topOffset, bottomOffset, [&](int r, int32_t& pos) {
    uint8_t* row = buffer + static_cast<size_t>(r) * stride;
    std::fill_n(row, rowBytes, uint8_t{0});
    DecodeLineRuns(body, pos, width, [row](int x, int n, int v) { FillTwoBit(row, x, n, v); });
    decoded = r + 1;
  });
  return decoded;
}

void DecodeSpuRuns(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2, int32_t topOffset,
                   int32_t bottomOffset, SpuRuns& out) {
  out.width = static_cast<int16_t>(x2 - x1 + 1);
  out.height = static_cast<int16_t>(y2 - y1 + 1);
  out.runs.clear();
  out.rowStart.clear();
  if (out.width <= 0 || out.height <= 0) {
    out.width = out.height = 0;
    return;
  }
  // The fields take turns row by row, so the rows come in order.
  out.rowStart.reserve(static_cast<size_t>(out.height) + 1);
  auto startRow = [&] {
    out.rowStart.push_back(static_cast<uint32_t>(out.runs.size()));
    return out.runs.size();
  };
  DecodeFieldLines(body, out.height, topOffset, bottomOffset, [&](int, int32_t& pos) {
    const size_t first = startRow();
    DecodeLineRuns(body, pos, out.width, [&](int, int n, int v) {
      if (out.runs.size() > first && out.runs.back().value == v) {
        out.runs.back().length = static_cast<uint16_t>(out.runs.back().length + n);
      } else {
        out.runs.push_back({static_cast<uint8_t>(v), static_cast<uint16_t>(n)});
      }
    });
  });
  // Rows the codes do not reach.
  while (out.rowStart.size() < static_cast<size_t>(out.height)) {
    startRow();
    out.runs.push_back({0, static_cast<uint16_t>(out.width)});
  }
  out.rowStart.push_back(static_cast<uint32_t>(out.runs.size()));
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
