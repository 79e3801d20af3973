#include "convert/quantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "convert/scale.h"

namespace tivrano {
namespace {

ArgbWord Word(int a, int r, int g, int b) {
  return static_cast<ArgbWord>(a) << 24 | static_cast<ArgbWord>(r) << 16 |
         static_cast<ArgbWord>(g) << 8 | static_cast<ArgbWord>(b);
}

// How far a palette picture is from the image it came from, per channel premultiplied: the
// mean and the largest difference over all pixels.
struct Error {
  double mean = 0;
  int largest = 0;
};

Error ErrorOf(const ArgbImage& image, const Picture& picture) {
  Error e;
  double sum = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const ArgbWord a = image.Row(y)[x], b = picture.WordAt(x, y);
      const int alphaA = a >> 24, alphaB = b >> 24;
      for (int shift = 0; shift < 32; shift += 8) {
        const int ca = shift == 24 ? alphaA : ((a >> shift) & 0xFF) * alphaA / 255;
        const int cb = shift == 24 ? alphaB : ((b >> shift) & 0xFF) * alphaB / 255;
        sum += std::abs(ca - cb);
        e.largest = std::max(e.largest, std::abs(ca - cb));
      }
    }
  e.mean = sum / (4.0 * image.width * image.height);
  return e;
}

// A 4-colour DVD picture: transparent (of two colours), a fill, an outline, a translucent rim.
ArgbImage DvdLike(int w, int h) {
  ArgbImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
      image.Row(y)[x] = edge < 2   ? (x % 2 ? 0x00FF00FFu : 0u)
                        : edge < 4 ? Word(136, 128, 128, 128)
                        : edge < 8 ? Word(255, 0, 0, 0)
                                   : Word(255, 224, 16, 16);
    }
  return image;
}

TEST(QuantizePicture, FewColoursStayExactlyWithOneTransparentEntry) {
  const ArgbImage image = DvdLike(40, 24);
  const Picture p = QuantizePicture(image, 7, 9);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);
  ASSERT_EQ(p.palette.size(), 4u);
  EXPECT_EQ(p.palette[0], 0u);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const ArgbWord w = image.Row(y)[x];
      EXPECT_EQ(p.WordAt(x, y), AlphaOf(w) == 0 ? 0u : w) << x << "," << y;
    }
}

// Upscaled from a DVD picture, a colour gradient, and the gradient in fewer entries: within
// the entries asked for, the fill and outline kept exactly, the shades close.
TEST(QuantizePicture, ManyShadesFitTheEntriesAndTheMainColoursStay) {
  struct Case {
    const char* name;
    ArgbImage image;
    int entries;
    double meanError;
    int largestError;
  };
  ArgbImage gradient(256, 200);
  for (int y = 0; y < gradient.height; ++y)
    for (int x = 0; x < gradient.width; ++x)
      gradient.Row(y)[x] = Word(55 + y, x, 255 - x, (x + y) / 2);
  const std::vector<Case> cases = {
      {"upscaled in 32", ScalePicture(DvdLike(40, 24), 107, 45), 32, 1.0, 64},
      {"gradient", gradient, 255, 3.0, 32},
      {"gradient in 16", gradient, 16, 16.0, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<ArgbWord> words(c.image.words.begin(), c.image.words.end());
    ASSERT_GT(words.size(), static_cast<size_t>(c.entries));
    const Picture p = QuantizePicture(c.image, 0, 0, c.entries);
    EXPECT_LE(p.palette.size(), static_cast<size_t>(c.entries));
    const Error e = ErrorOf(c.image, p);
    EXPECT_LT(e.mean, c.meanError);
    EXPECT_LE(e.largest, c.largestError);
  }
  const ArgbImage up = ScalePicture(DvdLike(40, 24), 107, 45);
  const Picture p = QuantizePicture(up, 0, 0, 32);
  for (const auto& [x, y] : {std::pair{53, 22}, std::pair{16, 22}}) {  // fill, outline
    EXPECT_EQ(p.WordAt(x, y), up.Row(y)[x]) << x << "," << y;
  }
}

TEST(QuantizePicture, EmptyImageGivesAnEmptyPicture) {
  EXPECT_TRUE(QuantizePicture(ArgbImage(), 0, 0).Empty());
}

}  // namespace
}  // namespace tivrano
