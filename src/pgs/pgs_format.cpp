/*
 * Recognises segment headers and maps frame rates to their codes and back through one table.
 */
#include "pgs/pgs_format.h"

#include <cstring>

namespace tivrano {

namespace {

// Values outside the enum match no case and end at the final false.
bool KnownType(uint8_t t) {
  switch (static_cast<PgsSegmentType>(t)) {
    case PgsSegmentType::Palette:
    case PgsSegmentType::Object:
    case PgsSegmentType::Composition:
    case PgsSegmentType::Window:
    case PgsSegmentType::End: return true;
  }
  return false;
}

struct RateName {
  uint8_t code;
  const char* text;
};
constexpr RateName kRates[] = {{0x10, "23.976"}, {0x20, "24"}, {0x30, "25"},
                               {0x40, "29.97"},  {0x60, "50"}, {0x70, "59.94"}};

}  // namespace

// Whether the type is known and the payload fits is left to the caller.
std::optional<PgsSegmentHeader> ParsePgsSegmentHeader(const uint8_t* p, size_t size) {
  if (size < kPgsSegmentHeaderSize || p[0] != 'P' || p[1] != 'G') return std::nullopt;
  PgsSegmentHeader h;
  h.pts = PgsU32(p + 2);
  h.dts = PgsU32(p + 6);
  h.type = p[10];
  h.size = PgsU16(p + 11);
  return h;
}

// The type test rejects a chance "PG" inside picture data unless a known type byte also follows at
// offset 10.
bool LooksLikePgs(const uint8_t* head, size_t size) {
  const auto h = ParsePgsSegmentHeader(head, size);
  return h && KnownType(h->type);
}

// The text must match exactly: "24" has a code, "24.000" has none.
std::optional<uint8_t> PgsRateCode(const char* rate) {
  for (const RateName& r : kRates)
    if (std::strcmp(r.text, rate) == 0) return r.code;
  return std::nullopt;
}

const char* PgsRateText(uint8_t code) {
  for (const RateName& r : kRates)
    if (r.code == code) return r.text;
  return "";
}

}  // namespace tivrano
