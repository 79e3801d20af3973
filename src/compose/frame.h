#pragma once
// The frame pictures are composed in, and rectangles of it. No Qt.

#include <algorithm>

namespace tivrano {

// The video frame a composition is cut to.
struct Frame {
  int width = 720;
  int height = 576;
};

// Frame columns x1..x2 and rows y1..y2, inclusive; empty when either range is.
struct Rect {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  bool Empty() const { return x2 < x1 || y2 < y1; }
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
  bool HasRow(int y) const { return !Empty() && y >= y1 && y <= y2; }
};

inline Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

inline Rect Intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

}  // namespace tivrano
