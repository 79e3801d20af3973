#pragma once
// Two pictures composed into one in (palette entry, opacity) space: the lower one, and the
// upper one over it where the upper one is visible. What the exact merge writes for a
// stretch with two subtitles on screen (or one). No Qt.

#include <array>
#include <cstdint>

#include "compose/frame.h"
#include "compose/run_picture.h"
#include "compose/slots.h"

namespace tivrano {

// Draws frame row y of p inside clip into row, which starts at frame column x0, as pixel
// values through valueOf; only its visible pixels when overOnly.
void DrawRow(const RunPicture& p, const Rect& clip, int y, int x0, bool overOnly,
             const std::array<uint8_t, 256>& valueOf, uint8_t* row);

// Adds the pixels per pair of the part of p inside clip (the whole picture's tally when
// nothing is clipped away). A tally of runs leaves counts[kTransparentPair] at 0: the
// composition counts the transparent pixels of its area itself.
void AddUses(const RunPicture& p, const Rect& clip, std::array<uint32_t, 256>& counts);

// Takes off the pixels of lower hidden under visible pixels of upper, per pair of lower,
// over their common rectangle.
void SubtractHidden(const RunPicture& lower, const RunPicture& upper, const Rect& overlap,
                    std::array<uint32_t, 256>& counts);

// One picture of a composition and the part of it kept.
struct Layer {
  const RunPicture* pic = nullptr;
  Rect clip;
};

struct LayerComposition {
  Layer lower, upper;  // upper.pic is null when one picture is shown alone
  Rect area;           // what both clips cover; 0,0..0,0 when nothing lies in the frame
  PairUses uses;       // pixels per pair over the area as composed, and per picture (lower first)
};

// The primary kept as its stream places it, the secondary cut to the frame (its pixels
// outside are left out), the secondary drawn over the primary unless secondaryUnder. Either
// picture may be null, not both.
LayerComposition ComposeLayers(const RunPicture* primary, const RunPicture* secondary,
                               bool secondaryUnder, const Frame& frame);

// Frame row y of the area with both layers drawn (lower first) as pixel values through
// valueOf, area.Width() values into row.
void DrawComposedRow(const LayerComposition& c, int y, const std::array<uint8_t, 256>& valueOf,
                     uint8_t* row);

}  // namespace tivrano
