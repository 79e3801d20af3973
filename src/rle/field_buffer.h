#pragma once
// Writing one RLE field of an SPU: the nibble writer and the one function that codes a run.
// The code is the decoder's (rle/rle_decoder.h); every run gets its shortest code.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tivrano {

// One field being written, nibble by nibble, high nibble first. Codes gather in a register
// and go to memory eight bytes at a time, with no byte pushed at a time: the field is the
// first Length() bytes of bytes, which holds room beyond them. Every row ends with
// AlignToByte, which puts all of it in memory; Length() counts what is there.
class FieldBuffer {
 public:
  std::vector<uint8_t> bytes;

  // The k nibbles (1..4) of code, its highest first.
  void PutCode(uint32_t code, int k) {
    if (held_ + k > 16) Flush();
    held_nibbles_ = (held_nibbles_ << (4 * k)) | code;
    held_ += k;
  }
  void PutNibble(int x) { PutCode(static_cast<uint32_t>(x) & 0xF, 1); }
  // Ends a row on a byte boundary (a free low nibble stays 0).
  void AlignToByte() {
    if (held_ & 1) {
      held_nibbles_ <<= 4;
      ++held_;
    }
    Flush();
  }
  // Back to the first byte, keeping the memory for the next field.
  void Clear() {
    length_ = 0;
    held_nibbles_ = 0;
    held_ = 0;
  }
  // Drops what was written after byte `length` (a row boundary).
  void CutTo(int32_t length) {
    length_ = length;
    held_nibbles_ = 0;
    held_ = 0;
  }
  int32_t Length() const { return length_; }
  // Whether the last row ended on a byte boundary, all of it in memory.
  bool Aligned() const { return held_ == 0; }

 private:
  // The whole bytes held, at Length(); an odd nibble stays held.
  void Flush() {
    const int whole = held_ >> 1;
    if (static_cast<size_t>(length_) + 8 > bytes.size())
      bytes.resize(std::max<size_t>(2 * bytes.size(), static_cast<size_t>(length_) + 64));
    if (whole > 0) {
      // The bytes highest first, from the top of a word stored whole.
      const uint64_t top = (held_nibbles_ >> (4 * (held_ & 1))) << (64 - 8 * whole);
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      const uint64_t highestFirst = __builtin_bswap64(top);
      std::memcpy(bytes.data() + length_, &highestFirst, 8);
#else
      for (int i = 0; i < 8; ++i)
        bytes[static_cast<size_t>(length_) + i] = static_cast<uint8_t>(top >> (56 - 8 * i));
#endif
    }
    length_ += whole;
    held_nibbles_ &= (held_ & 1) ? 0xF : 0;
    held_ &= 1;
  }

  int32_t length_ = 0;         // bytes in memory
  uint64_t held_nibbles_ = 0;  // the nibbles not yet there, the latest lowest
  int held_ = 0;               // how many, 0..16
};

// Appends the code of a run of n pixels (0..255) of pixel value v: c = n * 4 + v in
//   1 nibble   n 1..3
//   2 nibbles  n 4..15
//   3 nibbles  n 16..63
//   4 nibbles  n 64..255, and n = 0: the rest of the line (the end-of-line code)
// Inline: the row coders call it for every run.
inline void PutRun(FieldBuffer& f, int n, int v) {
  const int c = n * 4 + (v & 3);
  const int k = n == 0 ? 4 : 1 + (n >= 4) + (n >= 16) + (n >= 64);
  f.PutCode(static_cast<uint32_t>(c), k);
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
