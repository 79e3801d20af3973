#pragma once
// The run codes of an SPU read line by line (the code: rle/rle_decoder.h), for the decoders
// that fill pixels and for those that keep runs (compose/run_picture.h). A code is read whole
// from a window of four nibbles rather than a nibble at a time. No Qt.

#include <algorithm>
#include <cstdint>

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

// The four nibbles from nibble q on (q / 2 is the byte, an odd q its low nibble) as 16 bits,
// the first nibble highest.
inline uint32_t Window(ByteSpan body, int64_t q) {
  const int64_t b = q >> 1;
  uint32_t w;
  if (b >= 0 && b + 2 < static_cast<int64_t>(body.size)) {
    const uint8_t* p = body.data + b;
    w = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
  } else {
    w = (ByteAt(body, b) << 16) | (ByteAt(body, b + 1) << 8) | ByteAt(body, b + 2);
  }
  return (w >> ((q & 1) ? 4 : 8)) & 0xFFFF;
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
    // The code's length from the zeros it starts with, without a branch to mispredict:
    // 0-1 zero bits one nibble (run 1..3), 2-3 two (4..15), 4-5 three (16..63), else four
    // (64..255, or 0: the rest of the line).
    const uint32_t w = line_runs::Window(body, q);
    const int zeros = __builtin_clz(w | 1) - 16;
    const int nibbles = 1 + std::min(zeros, 6) / 2;
    const uint32_t c = w >> (4 * (4 - nibbles));
    q += nibbles;
    const bool toEnd = w < 4;
    run = toEnd ? width : static_cast<int>(c >> 2);
    const int n = std::min(run, width - x);
    if (n > 0) put(x, n, static_cast<int>(c & 3));
    x += run;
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
