// Pictures of words indexed for a PGS palette: exact while the colours fit in 255 entries
// beside the transparent one, reduced without visible loss when there are more.

#include "imaging/indexed_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tivrano {
namespace {

// More colours than a PGS palette holds: 255 entries and a transparent one, each pixel close
// to its own colour; as many as fit stay exact.
TEST(IndexedPicture, MoreThan255ColoursWithoutVisibleLoss) {
  ArgbImage many(120, 40);
  for (int y = 0; y < many.height; ++y)
    for (int x = 0; x < many.width; ++x)
      many.Row(y)[x] = (y < 2 ? 0u : static_cast<ArgbWord>(55 + 5 * y) << 24) |
                       static_cast<ArgbWord>(2 * x) << 16 | static_cast<ArgbWord>(6 * y) << 8 |
                       static_cast<ArgbWord>(255 - x);
  const Picture p = IndexedPicture(many, 7, 9);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);
  ASSERT_EQ(p.palette.size(), 256u);
  EXPECT_EQ(p.palette[0], 0u);
  double total = 0;
  int worst = 0;
  for (int y = 0; y < many.height; ++y)
    for (int x = 0; x < many.width; ++x) {
      const ArgbWord want = many.Row(y)[x], got = p.WordAt(x, y);
      if (AlphaOf(want) == 0) {
        ASSERT_EQ(got, 0u) << x << "," << y;
        continue;
      }
      // Premultiplied channel differences, as they show over any background.
      for (int shift = 0; shift <= 24; shift += 8) {
        const int a = shift == 24 ? 255 : AlphaOf(want), b = shift == 24 ? 255 : AlphaOf(got);
        const int d = std::abs(static_cast<int>(want >> shift & 0xFF) * a / 255 -
                               static_cast<int>(got >> shift & 0xFF) * b / 255);
        worst = std::max(worst, d);
        total += d;
      }
    }
  // 4,560 colours of a smooth ramp, about 18 to an entry.
  EXPECT_LE(worst, 14);
  EXPECT_LE(total / (many.width * (many.height - 2) * 4), 3.0);

  ArgbImage few(255, 1);
  for (int x = 0; x < 255; ++x) few.Row(0)[x] = 0x80000000u | static_cast<ArgbWord>(x * 0x010101);
  const Picture exact = IndexedPicture(few, 0, 0);
  for (int x = 0; x < 255; ++x) ASSERT_EQ(exact.WordAt(x, 0), few.Row(0)[x]);
}

}  // namespace
}  // namespace tivrano
