#pragma once
// The four colour slots of a composed DVD picture: one transparent slot where a pixel is
// transparent, the most used visible (entry, opacity) pairs in the others. More pairs than
// slots are reduced so that each picture stays readable: first within a picture, its shades
// (pairs past its two most used, the fill and the outline) into its own nearest pair; then
// across pictures, the nearest two pairs first. A picture's fill and outline never share a
// slot. No Qt.

#include <array>
#include <cstdint>

#include "compose/run_picture.h"

namespace tivrano {

// The distance of two pairs: their palette colours in RGB, their opacities scaled to 0..255.
double PairDistance(EntryPair a, EntryPair b, const std::array<uint32_t, 16>& palette);

struct SlotChoice {
  std::array<uint8_t, 256> valueOf{};  // pair -> pixel value
  std::array<uint8_t, 4> entries{};    // palette entry per pixel value
  std::array<uint8_t, 4> opacities{};  // opacity per pixel value
  uint8_t blankValue = 0;              // the value of a row left out: the least opaque slot
  bool reduced = false;                // some pairs were merged
  double maxDistance = 0;              // the largest distance of a merge
};

// The pixels per pair of a composition: over the whole area (transparent ones at
// kTransparentPair), and the visible ones of each picture where it shows.
struct PairUses {
  std::array<uint32_t, 256> all{};
  std::array<std::array<uint32_t, 256>, 2> perPicture{};
  int pictures = 0;  // perPicture entries in use
};

// Slots for the pairs in use; palette holds the RGB words of the 16 entries.
SlotChoice ChooseSlots(const PairUses& uses, const std::array<uint32_t, 16>& palette);

// The same for the pairs of one picture (counts: pixels per pair over the whole area).
SlotChoice ChooseSlots(const std::array<uint32_t, 256>& counts,
                       const std::array<uint32_t, 16>& palette);

// Per entry of from, the nearest entry of to in RGB (the first of equally near ones).
std::array<uint8_t, 16> NearestEntries(const std::array<uint32_t, 16>& from,
                                       const std::array<uint32_t, 16>& to);

}  // namespace tivrano
