#pragma once
// Drawing onto a frame of ARGB words in straight (not premultiplied) alpha, so that a picture
// drawn onto a transparent frame keeps its words exactly: the encoder compares them with the
// slot colours. No Qt.

#include <algorithm>

#include "compose/blend.h"
#include "model/picture.h"

namespace tivrano {

// A rectangle of pixels; x, y its top-left corner.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
  int Right() const { return x + width; }  // one past the last column
  int Bottom() const { return y + height; }
  // The smallest rectangle holding both; an empty one adds nothing.
  PixelRect United(const PixelRect& o) const {
    if (o.Empty()) return *this;
    if (Empty()) return o;
    const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    return {x0, y0, std::max(Right(), o.Right()) - x0, std::max(Bottom(), o.Bottom()) - y0};
  }
  PixelRect Intersected(const PixelRect& o) const {
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(Right(), o.Right()), y1 = std::min(Bottom(), o.Bottom());
    if (x0 >= x1 || y0 >= y1) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  bool operator==(const PixelRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

inline PixelRect WholeOf(const ArgbImage& image) { return {0, 0, image.width, image.height}; }

// Blends picture with its top-left corner at (x, y) of target (its own x and y are not
// used), clipped at target's edges; returns the part of target drawn on.
PixelRect BlendPicture(const Picture& picture, int x, int y, ArgbImage& target);
// The same for a picture of words.
PixelRect BlendImage(const ArgbImage& source, int x, int y, ArgbImage& target);

// The picture's words, width x height (an index past its palette transparent).
ArgbImage ImageOf(const Picture& picture);

}  // namespace tivrano
