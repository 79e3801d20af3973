#pragma once
// The run-length code of a PGS object, as the object segments carry it: per row, runs of
// one palette index, then 00 00.
//   c (c != 0)        one pixel of index c
//   00 0L / 00 4L LL  L pixels of index 0 (L < 64 / 14-bit L)
//   00 8L CC / 00 CL LL CC  L pixels of index CC

#include <cstdint>
#include <vector>

namespace tivrano {

// The code of width x height indices, row-major, top row first. A run of index 0 longer than
// 16,383 pixels (the longest a code holds) is split; short runs of other indices (one or two
// pixels) are written as plain bytes, which is shorter.
std::vector<uint8_t> EncodePgsObject(const uint8_t* pixels, int width, int height);

}  // namespace tivrano
