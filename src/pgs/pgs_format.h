#pragma once
// The Blu-ray PGS stream layout: segments of "PG", PTS u32, DTS u32, type u8, size u16 (big
// endian), grouped in display sets from a presentation composition to an end segment.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tivrano {

enum class PgsSegmentType : uint8_t {
  Palette = 0x14,      // PDS
  Object = 0x15,       // ODS
  Composition = 0x16,  // PCS
  Window = 0x17,       // WDS
  End = 0x80,
};

constexpr size_t kPgsSegmentHeaderSize = 13;
constexpr size_t kPgsMaxSegmentSize = 65535;

// Composition states of a PCS.
constexpr uint8_t kPgsNormal = 0x00;
constexpr uint8_t kPgsAcquisitionPoint = 0x40;
constexpr uint8_t kPgsEpochStart = 0x80;
// The palette-update flag of a PCS: only the palette changes (a fade step).
constexpr uint8_t kPgsPaletteOnly = 0x80;
// Object flags of a PCS entry.
constexpr uint8_t kPgsObjectCropped = 0x80;
constexpr uint8_t kPgsObjectForced = 0x40;
// Sequence flags of an ODS.
constexpr uint8_t kPgsFirstFragment = 0x80;
constexpr uint8_t kPgsLastFragment = 0x40;

struct PgsSegmentHeader {
  uint32_t pts = 0;  // 90 kHz
  uint32_t dts = 0;
  uint8_t type = 0;
  uint16_t size = 0;  // of the payload that follows the header
};

inline uint16_t PgsU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t PgsU24(const uint8_t* p) {
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}
inline uint32_t PgsU32(const uint8_t* p) { return uint32_t{p[0]} << 24 | PgsU24(p + 1); }

// The header at p when size bytes hold one that starts with "PG"; nothing otherwise.
std::optional<PgsSegmentHeader> ParsePgsSegmentHeader(const uint8_t* p, size_t size);

// Whether the bytes start a PGS stream (a segment header of a known type).
bool LooksLikePgs(const uint8_t* head, size_t size);

// The frame-rate byte of a PCS for a rate given as text ("23.976", "25", ...); nothing for a
// rate PGS has no code for. And back: the text for a code ("" for an unknown one).
std::optional<uint8_t> PgsRateCode(const char* rate);
const char* PgsRateText(uint8_t code);

}  // namespace tivrano
