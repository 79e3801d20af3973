/*
 * Encodes a picture row by row: PutRow cuts a row into runs of equal indices, and PutRun picks the
 * form of each by its index and length.
 */
#include "pgs/pgs_object_code.h"

#include <algorithm>

namespace tivrano {

namespace {

constexpr int kLongestRun = 0x3FFF;  // 14 bits

// length must lie between 1 and kLongestRun, which the scan in PutRow ensures.
void PutRun(std::vector<uint8_t>& out, uint8_t index, int length) {
  if (index != 0 && length <= 2) {
    out.insert(out.end(), static_cast<size_t>(length), index);
    return;
  }
  const uint8_t colour = index != 0 ? 0x80 : 0x00;
  out.push_back(0);
  if (length < 64) {
    out.push_back(static_cast<uint8_t>(colour | length));
  } else {
    // 300 pixels of index 5 become 00 C1 2C 05: 300 is 0x012C, and 0xC1 is 0x80 | 0x40 | 0x01.
    out.push_back(static_cast<uint8_t>(colour | 0x40 | length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
  }
  if (index != 0) out.push_back(index);
}

void PutRow(std::vector<uint8_t>& out, const uint8_t* row, int width) {
  for (int x = 0; x < width;) {
    const uint8_t index = row[x];
    int end = x + 1;
    while (end < width && row[end] == index && end - x < kLongestRun) ++end;
    PutRun(out, index, end - x);
    x = end;
  }
  // Needed after a full row too, as DecodePgsObject moves to the next row at this mark alone.
  out.push_back(0);  // end of line
  out.push_back(0);
}

}  // namespace

std::vector<uint8_t> EncodePgsObject(const uint8_t* pixels, int width, int height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0) return out;
  out.reserve(static_cast<size_t>(height) * std::min(width, 64) + 2 * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) PutRow(out, pixels + static_cast<size_t>(y) * width, width);
  return out;
}

}  // namespace tivrano
