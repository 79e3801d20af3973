/*
 * Converts one palette colour at a time between limited-range Y, Cr, Cb and full-range RGB,
 * carrying alpha alongside. Decoding adds integer terms scaled by 1024 and shifts them back down;
 * encoding works in floating point from the luma weights. Nothing is kept between calls, so both
 * directions must be given the same bt709 flag for a colour to survive a round trip.
 */
#include "pgs/ycbcr.h"

#include <algorithm>
#include <cmath>

namespace tivrano {

namespace {

constexpr int kScaleBits = 10;
constexpr int kHalf = 1 << (kScaleBits - 1);
// Adding 0.5 before the cast rounds to nearest for positive x only, so negative coefficients are
// negated after Fix, not inside it.
constexpr int Fix(double x) { return static_cast<int>(x * (1 << kScaleBits) + 0.5); }

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

struct Matrix {
  double kr, kb;  // luma weights of red and blue
};
constexpr Matrix kBt601{0.299, 0.114};
constexpr Matrix kBt709{0.2126, 0.0722};

}  // namespace

ArgbWord ArgbOfYCrCb(YCrCbA c, bool bt709) {
  const int cb = c.cb - 128;
  const int cr = c.cr - 128;
  int rAdd, gAdd, bAdd;
  // The coefficients ffmpeg's colorspace.h uses, scaled to the limited chroma range.
  if (bt709) {
    rAdd = Fix(1.5747 * 255.0 / 224.0) * cr + kHalf;
    gAdd = -Fix(0.1873 * 255.0 / 224.0) * cb - Fix(0.4682 * 255.0 / 224.0) * cr + kHalf;
    bAdd = Fix(1.8556 * 255.0 / 224.0) * cb + kHalf;
  } else {
    rAdd = Fix(1.40200 * 255.0 / 224.0) * cr + kHalf;
    gAdd = -Fix(0.34414 * 255.0 / 224.0) * cb - Fix(0.71414 * 255.0 / 224.0) * cr + kHalf;
    bAdd = Fix(1.77200 * 255.0 / 224.0) * cb + kHalf;
  }
  // Y 235 gives 219 * 1192 = 261048; with kHalf added, the shift yields 255. Y below 16 goes
  // negative and is clamped to 0.
  const int y = (c.y - 16) * Fix(255.0 / 219.0);
  const uint8_t r = Clamp((y + rAdd) >> kScaleBits);
  const uint8_t g = Clamp((y + gAdd) >> kScaleBits);
  const uint8_t b = Clamp((y + bAdd) >> kScaleBits);
  return ArgbWord{c.a} << 24 | ArgbWord{r} << 16 | ArgbWord{g} << 8 | b;
}

YCrCbA YCrCbOfArgb(ArgbWord w, bool bt709) {
  const Matrix m = bt709 ? kBt709 : kBt601;
  const double r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
  const double y = m.kr * r + (1 - m.kr - m.kb) * g + m.kb * b;
  // Dividing by 2 * (1 - kb) bounds cb to ±127.5, which the 224/255 scaling below turns into ±112,
  // hence 16 to 240.
  const double cb = (b - y) / (2 * (1 - m.kb));
  const double cr = (r - y) / (2 * (1 - m.kr));
  auto round = [](double v, int lo, int hi) {
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), lo, hi));
  };
  YCrCbA c;
  c.y = round(16 + y * 219.0 / 255.0, 16, 235);
  c.cb = round(128 + cb * 224.0 / 255.0, 16, 240);
  c.cr = round(128 + cr * 224.0 / 255.0, 16, 240);
  c.a = AlphaOf(w);
  return c;
}

}  // namespace tivrano
