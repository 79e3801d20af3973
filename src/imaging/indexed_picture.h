#pragma once
// A picture of ARGB words as the model's indexed Picture, for a format whose pictures come
// as plain images (BDN XML's PNGs). Entry 0 is transparent and every fully transparent pixel
// takes it; the visible colours are exact while they fit in the entries left, and otherwise
// reduced by median cut in premultiplied alpha, each pixel given the nearest entry.

#include <cstddef>

#include "model/picture.h"

namespace tivrano {

// image as a Picture at (x, y) with at most maxVisible + 1 palette entries (maxVisible at
// most 255).
Picture IndexedPicture(const ArgbImage& image, int x, int y, size_t maxVisible = 255);

}  // namespace tivrano
