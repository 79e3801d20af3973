#pragma once
// Writing one RLE field of an SPU: the nibble writer and the one function that codes a run.
// The code is the decoder's (rle/rle_decoder.h); every run gets its shortest code.

#include <cstdint>
#include <vector>

namespace tivrano {

// One field being written, nibble by nibble, high nibble first. pos is the index of the byte
// being filled; half is true while that byte's low nibble is still free. bytes.size() is
// pos + half.
struct FieldBuffer {
  std::vector<uint8_t> bytes;
  int32_t pos = 0;
  bool half = false;

  void PutNibble(int x) {
    const auto nibble = static_cast<uint8_t>(x & 0xF);
    if (!half) {
      bytes.push_back(static_cast<uint8_t>(nibble << 4));
      half = true;
    } else {
      bytes[static_cast<size_t>(pos)] =
          static_cast<uint8_t>(bytes[static_cast<size_t>(pos)] | nibble);
      ++pos;
      half = false;
    }
  }
  // Ends a row on a byte boundary (a free low nibble stays 0).
  void AlignToByte() {
    if (half) {
      ++pos;
      half = false;
    }
  }
  // Back to the first byte, keeping the memory for the next field.
  void Clear() {
    bytes.clear();
    pos = 0;
    half = false;
  }
  // Drops what was written after byte `length` (a row boundary).
  void CutTo(int32_t length) {
    bytes.resize(static_cast<size_t>(length));
    pos = length;
    half = false;
  }
  int32_t Length() const { return pos; }
};

// Appends the code of a run of n pixels (0..255) of pixel value v: c = n * 4 + v in
//   1 nibble   n 1..3
//   2 nibbles  n 4..15
//   3 nibbles  n 16..63
//   4 nibbles  n 64..255, and n = 0: the rest of the line (the end-of-line code)
// Inline: the row coders call it for every run.
inline void PutRun(FieldBuffer& f, int n, int v) {
  const int c = n * 4 + (v & 3);
  if (n >= 64 || n == 0) {
    f.PutNibble(0);
    f.PutNibble(c >> 8);
    f.PutNibble(c >> 4);
    f.PutNibble(c);
  } else if (n >= 16) {
    f.PutNibble(0);
    f.PutNibble(c >> 4);
    f.PutNibble(c);
  } else if (n >= 4) {
    f.PutNibble(c >> 4);
    f.PutNibble(c);
  } else {
    f.PutNibble(c);
  }
}

// A run of any length >= 1, in pieces of 255 pixels and the rest.
inline void PutLongRun(FieldBuffer& f, int n, int v) {
  for (; n > 255; n -= 255) PutRun(f, 255, v);
  PutRun(f, n, v);
}

// Ends a row: the rest of it in pixel value v, then byte alignment, where the next row starts.
inline void PutEndOfLine(FieldBuffer& f, int v) {
  PutRun(f, 0, v);
  f.AlignToByte();
}

}  // namespace tivrano
