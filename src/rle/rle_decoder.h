#pragma once
// The run-length coded 2-bit pictures of an SPU, decoded into 32-bit ARGB words.
//
// A code is 1..4 nibbles, high nibble of a byte first; its value c = run * 4 + pixel value:
//   1 nibble   rrvv            first nibble >= 4            run 1..3
//   2 nibbles  00rr rrvv       c >= 0x10 after two          run 4..15
//   3 nibbles  0000 rrrr rrvv  c >= 0x40 after three        run 16..63
//   4 nibbles  0000 00rr rrrr rrvv                          run 0..255; run 0 = rest of line
// Lines start on byte boundaries. The top field holds rows 0, 2, 4..., the bottom field
// rows 1, 3, 5....  No Qt here: the buffer is plain memory the imaging layer adopts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream/sup_format.h"

namespace tivrano {

using ColorTable = std::array<uint32_t, 4>;  // ARGB word per pixel value 0..3

struct SpuBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height, row-major, top row first; 0 = transparent
};

// Reads one nibble. A pending byte's low nibble first; else advances pos and reads that byte.
// Position last + 1 reads the last byte again; any other position outside the body reads 0.
int ReadNibble(ByteSpan body, int16_t& pending, int32_t& pos);

// Decodes one line into row `row` of a width-wide buffer. pos is one before the line's first
// byte on entry and the last byte consumed on return.
void DecodeRleLine(ByteSpan body, uint32_t* bitmap, int32_t& pos, int row, int width,
                   const ColorTable& colors);

// Decodes both fields into a caller's zero-filled buffer of width * height words.
// width = x2 - x1 + 1 and height = y2 - y1 + 1 must both be positive.
void DecodeSpuBitmapInto(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                         int32_t topOffset, int32_t bottomOffset, const ColorTable& colors,
                         uint32_t* buffer);

// The same into bytes: values[v] for each decoded pixel of value v, into a caller's buffer
// whose rows lie stride bytes apart; a pixel the codes leave unset keeps its byte.
void DecodeSpuValuesInto(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                         int32_t topOffset, int32_t bottomOffset,
                         const std::array<uint8_t, 4>& values, uint8_t* buffer, size_t stride);

// The same as 2-bit values packed four to a byte, leftmost pixel in the high bits (a PNG row
// of bit depth 2): row r at buffer + r * stride, stride >= (width + 3) / 4. Each decoded row
// is written whole, the bits past its last pixel 0. Returns the rows decoded from the top: fewer
// than the height where a field ends early, the rows below then left as they were.
int DecodeSpuTwoBitInto(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                        int32_t topOffset, int32_t bottomOffset, uint8_t* buffer, size_t stride);

// The pixels as runs of one value along each row, top row first: what the other decoders
// fill, without the filling. Adjacent runs of one value are one run; a row the codes do not
// reach is one run of value 0, as a zero-filled buffer would show it.
struct SpuRun {
  uint8_t value;    // 0..3
  uint16_t length;  // >= 1
};
struct SpuRuns {
  int width = 0;
  int height = 0;
  std::vector<SpuRun> runs;        // row after row
  std::vector<uint32_t> rowStart;  // height + 1 offsets into runs
};
void DecodeSpuRuns(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2, int32_t topOffset,
                   int32_t bottomOffset, SpuRuns& out);

// Allocating form; an area without pixels gives an empty bitmap.
SpuBitmap DecodeSpuBitmap(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                          int32_t topOffset, int32_t bottomOffset, const ColorTable& colors);

}  // namespace tivrano
