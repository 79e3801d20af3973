#pragma once
// The decoded picture every format yields and every consumer takes: drawing, export, merging
// and OCR. One byte per pixel indexes the picture's own palette of up to 256 ARGB words
// (0xAARRGGBB, straight alpha: alpha 0 is transparent whatever the colour). A DVD SPU decodes
// to four entries (its SET_COLOR entries of the 16-colour palette with its SET_CONTR
// opacities); a PGS object to its palette segment. No Qt: plain memory that any layer holds.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tivrano {

using ArgbWord = uint32_t;  // 0xAARRGGBB, not premultiplied

constexpr uint8_t AlphaOf(ArgbWord w) { return static_cast<uint8_t>(w >> 24); }

struct Picture {
  int x = 0;  // top left corner in the frame
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;    // width * height palette indices, row-major, top row first
  std::vector<ArgbWord> palette;  // at most 256 entries; an index past its end is transparent

  bool Empty() const { return width <= 0 || height <= 0; }
  const uint8_t* Row(int r) const { return pixels.data() + static_cast<size_t>(r) * width; }
  uint8_t* Row(int r) { return pixels.data() + static_cast<size_t>(r) * width; }
  // The ARGB word of pixel (px, py) of the picture (not of the frame).
  ArgbWord WordAt(int px, int py) const {
    const uint8_t i = pixels[static_cast<size_t>(py) * width + px];
    return i < palette.size() ? palette[i] : 0;
  }
};

// The palette entries some pixel of the picture uses, in ascending order (an index past the
// palette's end names no entry and is left out).
std::vector<uint8_t> UsedEntries(const Picture& picture);

// A picture of ARGB words: a whole frame (the view's canvas, an exported PNG, a background
// read from a file). Row-major, top row first, width words a row.
struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<ArgbWord> words;

  ArgbImage() = default;
  ArgbImage(int w, int h, ArgbWord fill = 0)
      : width(w), height(h), words(static_cast<size_t>(w > 0 && h > 0 ? w * h : 0), fill) {}
  bool Empty() const { return width <= 0 || height <= 0; }
  ArgbWord* Row(int r) { return words.data() + static_cast<size_t>(r) * width; }
  const ArgbWord* Row(int r) const { return words.data() + static_cast<size_t>(r) * width; }
};

}  // namespace tivrano
