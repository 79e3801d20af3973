#pragma once
// The run codes of an SPU read line by line (the code: rle/rle_decoder.h), for the decoders
// that fill pixels and for those that keep runs (compose/run_picture.h). A code is read whole
// from a window of sixteen nibbles rather than a nibble at a time. No Qt.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "stream/sup_format.h"

namespace tivrano {

namespace line_runs {

// Byte i of the body as ReadNibble sees it: the byte itself, the last one again just past
// the end, 0 anywhere else.
inline uint32_t ByteAt(ByteSpan body, int64_t i) {
  const int64_t last = static_cast<int64_t>(body.size) - 1;
  if (i >= 0 && i <= last) return body[static_cast<size_t>(i)];
  return i == last + 1 && last >= 0 ? body[static_cast<size_t>(last)] : 0u;
}

// Eight bytes from p, the first highest.
inline uint64_t BigEndian64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap64(w);
#else
  w = 0;
  for (int i = 0; i < 8; ++i) w = (w << 8) | p[i];
  return w;
#endif
}

// The sixteen nibbles from nibble q on (q / 2 is the byte, an odd q its low nibble), the
// first highest.
inline uint64_t Window(ByteSpan body, int64_t q) {
  const int64_t b = q >> 1;
  uint64_t w = 0;
  uint32_t next;  // byte b + 8, whose high nibble an odd q takes in
  if (b >= 0 && b + 8 < static_cast<int64_t>(body.size)) {
    w = BigEndian64(body.data + b);
    next = body.data[b + 8];
  } else {
    for (int i = 0; i < 8; ++i) w = (w << 8) | ByteAt(body, b + i);
    next = ByteAt(body, b + 8);
  }
  return (q & 1) ? (w << 4) | (next >> 4) : w;
}

}  // namespace line_runs

// One line: the codes up to the end of the line, each run of n pixels of value v handed to
// put(x, n, v), left to right, n >= 1 and x + n <= width. pos is one before the line's first
// byte on entry and the last byte consumed on return, as a nibble at a time would leave it.
template <typename Put>
void DecodeLineRuns(ByteSpan body, int32_t& pos, int width, const Put& put) {
  if (width <= 0) return;
  int64_t q = 2 * (static_cast<int64_t>(pos) + 1);  // the next nibble
  int x = 0;
  int run = 0;
  do {
    // Codes are taken from one window while it holds four nibbles more: the next code's
    // place then hangs on arithmetic alone, not on a load.
    const uint64_t window = line_runs::Window(body, q);
    int used = 0;
    do {
      // The code's length from the zeros it starts with, without a branch to mispredict:
      // 0-1 zero bits one nibble (run 1..3), 2-3 two (4..15), 4-5 three (16..63), else four
      // (64..255, or 0: the rest of the line).
      const auto w = static_cast<uint32_t>((window >> (48 - 4 * used)) & 0xFFFF);
      const int zeros = __builtin_clz(w | 1) - 16;
      const int nibbles = 1 + std::min(zeros, 6) / 2;
      const uint32_t c = w >> (4 * (4 - nibbles));
      used += nibbles;
      run = w < 4 ? width : static_cast<int>(c >> 2);
      const int n = std::min(run, width - x);
      if (n > 0) put(x, n, static_cast<int>(c & 3));
      x += run;
    } while (used <= 12 && x < width && run != width);
    q += used;
  } while (x < width && run != width);
  pos = static_cast<int32_t>((q - 1) >> 1);
}

// Both fields, line by line: line(r, pos) decodes row r from its field's position. Stops
// where a field runs into the next one or past the end.
template <typename Line>
void DecodeFieldLines(ByteSpan body, int height, int32_t topOffset, int32_t bottomOffset,
                      const Line& line) {
  int32_t pt = topOffset - 5;  // one before each field's first byte, as a body index
  int32_t pb = bottomOffset - 5;
  const int32_t limit = bottomOffset - 5;
  const int64_t last = static_cast<int64_t>(body.size) - 1;
  for (int r = 0; r < height; r += 2) {
    line(r, pt);
    if (r + 1 < height) line(r + 1, pb);
    if (pt > limit || pb > last) break;
  }
}

}  // namespace tivrano
