#pragma once
// The HD-DVD SUP layout, defined once.
//
// File: packets back to back from byte 0, as DVD SUP.
//   packet  +0  2  "SP"
//           +2  8  start time stamp, signed 64-bit little-endian, 90 kHz ticks
//           +10 .. the SPU
//   SPU     +0  2  00 00 (where a DVD SPU has its 16-bit size)
//           +2  4  SPU size, big-endian, this header included
//           +6  4  control offset, big-endian: SPU offset of the first control sequence
//           +10 .. pixel data (two interlaced fields), then the control sequences
// A control sequence: delay (2, big-endian, units of 1024 ticks), next (4, SPU offset of the
// following sequence; the last one points to itself), then commands ending with 0xFF.
//
// Pixel code, bit-packed, most significant bit first; each line starts on a byte:
//   1 bit   0 one pixel, 1 a run
//   1 bit   colour size: 0 two bits, 1 eight bits
//   2 | 8   the palette index
//   a run only:
//   1 bit   length size: 0 three bits + 2 (2..9), 1 seven bits + 9 (10..136)
//   3 | 7   the length; seven zero bits run to the end of the line
// The frame is 1920x1080.

#include <cstddef>
#include <cstdint>

namespace tivrano {

constexpr int kHdDvdPacketHeaderSize = 10;  // "SP" + time stamp
constexpr int kHdDvdSpuHeaderSize = 10;     // 00 00, size, control offset
constexpr int kHdDvdFrameWidth = 1920;
constexpr int kHdDvdFrameHeight = 1080;
constexpr int64_t kHdDvdDelayTicks = 1024;

enum class HdDvdCommand : uint8_t {
  ForcedStart = 0x00,  // shown even with subtitles off; no arguments
  Start = 0x01,
  Stop = 0x02,
  Palette = 0x83,  // 256 x (Y, Cr, Cb)
  Alpha = 0x84,    // 256 bytes, each 255 - alpha
  Area = 0x85,     // 6 bytes: x1, x2, y1, y2 as 12-bit numbers
  Fields = 0x86,   // 8 bytes: SPU offsets of the even and the odd lines
  End = 0xFF,
};

constexpr size_t kHdDvdPaletteBytes = 256 * 3;
constexpr size_t kHdDvdAlphaBytes = 256;

inline uint32_t HdDvdU32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// "SP", a time stamp, then 00 00 and a 32-bit size of at least the SPU header. A DVD SPU of
// size 0 has no such size after it.
inline bool IsHdDvdPacketHead(const uint8_t* head, size_t size) {
  if (size < 16 || head[0] != 'S' || head[1] != 'P' || head[10] != 0 || head[11] != 0) return false;
  return HdDvdU32(head + 12) >= static_cast<uint32_t>(kHdDvdSpuHeaderSize);
}

}  // namespace tivrano
