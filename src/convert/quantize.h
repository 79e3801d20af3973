#pragma once
// A picture of ARGB words turned back into a palette picture for PGS, whose objects index at
// most 256 entries. A picture of few colours keeps them exactly (an unscaled DVD picture
// comes back as it was); a scaled one, whose edges hold many in-between shades, gets a
// palette by median cut in premultiplied alpha, with the colours that cover much of the
// picture (a fill, an outline) kept exactly. Deterministic. No Qt.

#include "model/picture.h"

namespace tivrano {

constexpr int kMaxPgsEntries = 255;

// The picture with at most maxEntries palette entries (2..256), entry 0 the transparent one
// when some pixel is transparent. Every fully transparent word becomes that one entry. Placed
// at x, y; an empty picture for an empty image.
Picture QuantizePicture(const ArgbImage& image, int x, int y, int maxEntries = kMaxPgsEntries);

}  // namespace tivrano
