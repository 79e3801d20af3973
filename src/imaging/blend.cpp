#include "imaging/blend.h"

#include <array>
#include <cstdint>

namespace tivrano {

namespace {

// The source's rows blended onto target over its width x height at (x, y), clipped:
// row(sy) is the first pixel of source row sy, word(pixel) its ARGB word.
template <typename Pixel, typename RowOf, typename WordOf>
PixelRect BlendArea(int width, int height, int x, int y, ArgbImage& target, RowOf row,
                    WordOf word) {
  const PixelRect drawn = PixelRect{x, y, width, height}.Intersected(WholeOf(target));
  for (int ty = drawn.y; ty < drawn.Bottom(); ++ty) {
    const Pixel* s = row(ty - y) + (drawn.x - x);
    ArgbWord* d = target.Row(ty) + drawn.x;
    for (int n = 0; n < drawn.width; ++n) {
      // Most pixels of a subtitle are transparent or opaque: those take no arithmetic.
      const ArgbWord w = word(s[n]);
      const uint32_t alpha = w >> 24;
      if (alpha == 255) {
        d[n] = w;
      } else if (alpha != 0) {
        d[n] = BlendOver(w, d[n]);
      }
    }
  }
  return drawn;
}

// Every index's word, an index past the palette transparent.
std::array<ArgbWord, 256> WordTable(const Picture& picture) {
  std::array<ArgbWord, 256> table{};
  std::copy_n(picture.palette.begin(), std::min<size_t>(picture.palette.size(), 256),
              table.begin());
  return table;
}

}  // namespace

PixelRect BlendPicture(const Picture& picture, int x, int y, ArgbImage& target) {
  if (picture.Empty()) return {};
  const std::array<ArgbWord, 256> table = WordTable(picture);
  return BlendArea<uint8_t>(
      picture.width, picture.height, x, y, target, [&](int r) { return picture.Row(r); },
      [&](uint8_t index) { return table[index]; });
}

PixelRect BlendImage(const ArgbImage& source, int x, int y, ArgbImage& target) {
  if (source.Empty()) return {};
  return BlendArea<ArgbWord>(
      source.width, source.height, x, y, target, [&](int r) { return source.Row(r); },
      [](ArgbWord w) { return w; });
}

ArgbImage ImageOf(const Picture& picture) {
  if (picture.Empty()) return {};
  ArgbImage image(picture.width, picture.height);
  const std::array<ArgbWord, 256> table = WordTable(picture);
  for (size_t n = 0; n < image.words.size(); ++n) image.words[n] = table[picture.pixels[n]];
  return image;
}

}  // namespace tivrano
