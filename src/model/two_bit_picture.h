#pragma once
// A DVD SPU's picture as its 2-bit pixel values packed four to a byte, leftmost pixel in the
// high bits: the rows of a PNG of bit depth 2, so that the export encodes them without a byte
// per pixel first. The word of each value says what it shows. No Qt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/picture.h"

namespace tivrano {

struct TwoBitPicture {
  int x = 0;  // top left corner in the frame
  int y = 0;
  int width = 0;
  int height = 0;
  size_t stride = 0;                // bytes from one row to the next: (width + 3) / 4
  std::vector<uint8_t> rows;        // height * stride; the bits past a row's last pixel are 0
  std::array<ArgbWord, 4> words{};  // the ARGB word of each pixel value

  bool Empty() const { return width <= 0 || height <= 0; }
  const uint8_t* Row(int r) const { return rows.data() + static_cast<size_t>(r) * stride; }
  // Pixel value 0..3 at (px, py) of the picture.
  int ValueAt(int px, int py) const { return (Row(py)[px >> 2] >> (6 - 2 * (px & 3))) & 3; }
};

}  // namespace tivrano
