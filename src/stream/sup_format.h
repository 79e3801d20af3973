#pragma once
// The SUP packet and SPU layout, defined once.
//
// File: packets back to back from byte 0, nothing between them.
//   packet  +0  2  "SP" (0x53 0x50)
//           +2  8  start time stamp, signed 64-bit little-endian, 90 kHz ticks
//           +10 .. the SPU
//   SPU     +0  2  SPU size, big-endian, header included
//           +2  2  control offset, big-endian: SPU offset of the first control sequence
//           +4  .. pixel data (two interlaced RLE fields), then the control sequences
// A control sequence: delay (2, big-endian, units of 1000 ticks), next (2, SPU offset of the
// following sequence; the last one points to itself), then commands ending with 0xFF.
// An SpuBody is an SPU without its 4-byte header: SPU offset k is body index k - 4.

#include <cstddef>
#include <cstdint>

#include "hddvd/hddvd_format.h"
#include "model/byte_span.h"

namespace tivrano {

constexpr int kPacketHeaderSize = 10;                                // "SP" + time stamp
constexpr int kSpuHeaderSize = 4;                                    // size + control offset
constexpr int kBodyFileOffset = kPacketHeaderSize + kSpuHeaderSize;  // 14
constexpr uint16_t kSupSignature = 0x5053;                           // "SP" read little-endian
constexpr int64_t kDelayUnitTicks = 1000;  // one control-sequence delay unit (not 1024)
constexpr int64_t kTicksPerSecond = 90000;

enum class SpuCommand : uint8_t {
  FSTA_DSP = 0x00,    // forced start of display; no arguments
  STA_DSP = 0x01,     // start of display; no arguments
  STP_DSP = 0x02,     // stop of display; no arguments
  SET_COLOR = 0x03,   // 2 bytes: palette index per pixel value (3,2 | 1,0 nibbles)
  SET_CONTR = 0x04,   // 2 bytes: opacity per pixel value, same nibble order
  SET_DAREA = 0x05,   // 6 bytes: x1, x2, y1, y2 as 12-bit numbers
  SET_DSPXA = 0x06,   // 4 bytes: SPU offsets of the top and the bottom field
  CHG_COLCON = 0x07,  // its own length: a 2-byte size of its parameter area (those 2 included)
  CMD_END = 0xFF,     // ends the sequence
};

// The last sequence's delay gives a subtitle's stop time, except 0 (none) and 0xFFFF, which
// encoders (ffmpeg's dvdsub among them) write for a subtitle without a known end: neither is a
// stop time, and such a subtitle runs to the next start.
constexpr uint16_t kNoStopDelay = 0xFFFF;
constexpr bool HasStopTime(uint16_t delay) { return delay != 0 && delay != kNoStopDelay; }

// Argument bytes that follow a command code; unknown codes are one-byte commands. CHG_COLCON
// gives its own length (see ControlWalk).
constexpr int SpuCommandArgBytes(uint8_t code) {
  switch (static_cast<SpuCommand>(code)) {
    case SpuCommand::SET_COLOR:
    case SpuCommand::SET_CONTR: return 2;
    case SpuCommand::SET_DAREA: return 6;
    case SpuCommand::SET_DSPXA: return 4;
    default: return 0;
  }
}

inline uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

inline int64_t ReadLE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

// An HD-DVD SUP packet starts "SP" and a time stamp too, but its SPU starts with 00 00 and a
// 32-bit size of at least its 10-byte header (hddvd_format.h).
inline bool IsHdDvdSupHead(const uint8_t* head, size_t size) {
  return IsHdDvdPacketHead(head, size);
}

inline void WriteBE16(uint8_t* p, uint32_t value) {  // value modulo 65536
  p[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
  p[1] = static_cast<uint8_t>(value & 0xFF);
}

// Tick arithmetic on time stamps taken from the file, which may be anything a signed 64-bit
// field holds: results saturate instead of overflowing.
inline int64_t AddTicks(int64_t t, int64_t d) {
  int64_t r = 0;
  if (__builtin_add_overflow(t, d, &r)) return d > 0 ? INT64_MAX : INT64_MIN;
  return r;
}
inline int64_t TicksBetween(int64_t from, int64_t to) {  // to - from
  int64_t r = 0;
  if (__builtin_sub_overflow(to, from, &r)) return to > from ? INT64_MAX : INT64_MIN;
  return r;
}

inline void WriteLE64(uint8_t* p, int64_t value) {
  auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// Appends a packet header: "SP" and the time stamp; the SPU follows.
inline void AppendPacketHeader(std::vector<uint8_t>& out, int64_t stamp) {
  const size_t at = out.size();
  out.resize(at + kPacketHeaderSize);
  out[at] = 'S';
  out[at + 1] = 'P';
  WriteLE64(out.data() + at + 2, stamp);
}

}  // namespace tivrano
