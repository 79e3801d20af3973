#include "convert/scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tivrano {

namespace {

constexpr int kDvdWidth = 720;

int Round(double v) { return static_cast<int>(std::lround(v)); }

// --- resampling -------------------------------------------------------------------------

// A premultiplied pixel, each channel 0..255 (colour never above alpha).
struct Premultiplied {
  float r = 0, g = 0, b = 0, a = 0;
};

Premultiplied Premultiply(ArgbWord w) {
  const float a = static_cast<float>(w >> 24);
  const float k = a / 255.0f;
  return {static_cast<float>((w >> 16) & 0xFF) * k, static_cast<float>((w >> 8) & 0xFF) * k,
          static_cast<float>(w & 0xFF) * k, a};
}

// Back to a straight word; the Catmull-Rom overshoot is clamped here, alpha to 0..255 and
// each colour to its alpha, so a ringing edge never turns into an out-of-range colour.
ArgbWord Straighten(const Premultiplied& p) {
  if (p.a < 0.5f) return 0;
  const float a = std::min(p.a, 255.0f);
  const auto alpha = static_cast<ArgbWord>(a + 0.5f);
  const float k = 255.0f / a;
  const auto channel = [&](float c) {
    return std::min<ArgbWord>(255, static_cast<ArgbWord>(std::clamp(c, 0.0f, a) * k + 0.5f));
  };
  return alpha << 24 | channel(p.r) << 16 | channel(p.g) << 8 | channel(p.b);
}

struct Tap {
  int index = 0;
  float weight = 0;
};

// The source pixels each target pixel of one axis draws on: taps[begin[i] .. begin[i + 1]).
struct AxisFilter {
  std::vector<size_t> begin;
  std::vector<Tap> taps;
};

// Shrinking: each target pixel is the mean of the source span it covers, partly covered
// pixels by their share.
AxisFilter AreaFilter(int from, int to) {
  AxisFilter f;
  const double span = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    f.begin.push_back(f.taps.size());
    const double lo = i * span;
    const double hi = std::min<double>(from, (i + 1) * span);
    for (int j = static_cast<int>(lo); j < from && j < hi; ++j) {
      const double cover = std::min<double>(hi, j + 1) - std::max<double>(lo, j);
      if (cover > 0) f.taps.push_back({j, static_cast<float>(cover / span)});
    }
  }
  f.begin.push_back(f.taps.size());
  return f;
}

// Growing: Catmull-Rom over the four nearest source pixels, the edge pixel repeated past
// the ends. Sharper than linear on a text edge, smooth across an anti-alias shade.
AxisFilter CatmullRomFilter(int from, int to) {
  AxisFilter f;
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    f.begin.push_back(f.taps.size());
    const double centre = (i + 0.5) * step - 0.5;
    const double base = std::floor(centre);
    const double t = centre - base;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double w[4] = {(-t3 + 2 * t2 - t) / 2, (3 * t3 - 5 * t2 + 2) / 2,
                         (-3 * t3 + 4 * t2 + t) / 2, (t3 - t2) / 2};
    for (int k = 0; k < 4; ++k) {
      const int j = std::clamp(static_cast<int>(base) - 1 + k, 0, from - 1);
      f.taps.push_back({j, static_cast<float>(w[k])});
    }
  }
  f.begin.push_back(f.taps.size());
  return f;
}

AxisFilter FilterFor(int from, int to) {
  if (to < from) return AreaFilter(from, to);
  if (to > from) return CatmullRomFilter(from, to);
  AxisFilter f;  // same size: each pixel itself
  for (int i = 0; i < to; ++i) {
    f.begin.push_back(f.taps.size());
    f.taps.push_back({i, 1.0f});
  }
  f.begin.push_back(f.taps.size());
  return f;
}

struct PremultipliedImage {
  int width = 0;
  int height = 0;
  std::vector<Premultiplied> pixels;
  PremultipliedImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
  Premultiplied* Row(int r) { return pixels.data() + static_cast<size_t>(r) * width; }
  const Premultiplied* Row(int r) const { return pixels.data() + static_cast<size_t>(r) * width; }
};

void Accumulate(Premultiplied& sum, const Premultiplied& p, float w) {
  sum.r += p.r * w;
  sum.g += p.g * w;
  sum.b += p.b * w;
  sum.a += p.a * w;
}

// The rows resampled to `width`; `pixel(x, y)` gives the source's premultiplied pixels, so a
// palette picture is looked up as it is read, with no premultiplied copy of the whole source.
template <typename PixelAt>
PremultipliedImage ResampleRows(int fromWidth, int height, const PixelAt& pixel, int width) {
  const AxisFilter f = FilterFor(fromWidth, width);
  PremultipliedImage out(width, height);
  for (int y = 0; y < height; ++y) {
    Premultiplied* dst = out.Row(y);
    for (int x = 0; x < width; ++x)
      for (size_t t = f.begin[x]; t < f.begin[x + 1]; ++t)
        Accumulate(dst[x], pixel(f.taps[t].index, y), f.taps[t].weight);
  }
  return out;
}

ArgbImage ResampleColumnsToWords(const PremultipliedImage& in, int height) {
  const AxisFilter f = FilterFor(in.height, height);
  ArgbImage out(in.width, height);
  std::vector<Premultiplied> sum(static_cast<size_t>(in.width));
  for (int y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), Premultiplied{});
    for (size_t t = f.begin[y]; t < f.begin[y + 1]; ++t) {
      const Premultiplied* src = in.Row(f.taps[t].index);
      for (int x = 0; x < in.width; ++x) Accumulate(sum[x], src[x], f.taps[t].weight);
    }
    ArgbWord* dst = out.Row(y);
    for (int x = 0; x < in.width; ++x) dst[x] = Straighten(sum[x]);
  }
  return out;
}

template <typename PixelAt>
ArgbImage Resample(int fromWidth, int fromHeight, const PixelAt& pixel, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxScaledSide || height > kMaxScaledSide)
    return ArgbImage();
  return ResampleColumnsToWords(ResampleRows(fromWidth, fromHeight, pixel, width), height);
}

}  // namespace

ArgbImage ScalePicture(const ArgbImage& source, int width, int height) {
  if (source.Empty() || source.words.size() < static_cast<size_t>(source.width) * source.height)
    return ArgbImage();
  const auto pixel = [&](int x, int y) { return Premultiply(source.Row(y)[x]); };
  return Resample(source.width, source.height, pixel, width, height);
}

ArgbImage ScalePicture(const Picture& source, int width, int height) {
  if (source.Empty() || source.pixels.size() < static_cast<size_t>(source.width) * source.height)
    return ArgbImage();
  // Every index past the palette's end is transparent.
  Premultiplied palette[256];
  for (size_t i = 0; i < source.palette.size() && i < 256; ++i)
    palette[i] = Premultiply(source.palette[i]);
  const auto pixel = [&](int x, int y) { return palette[source.Row(y)[x]]; };
  return Resample(source.width, source.height, pixel, width, height);
}

// --- frames and places ------------------------------------------------------------------

bool IsDvdFrame(FrameDimensions frame) { return frame.width == kDvdWidth; }

PlaceRect PictureArea(FrameDimensions frame, DvdAspect aspect) {
  if (!IsDvdFrame(frame) || aspect == DvdAspect::Anamorphic)
    return {0, 0, frame.width, frame.height};
  // On a 4:3 screen a 16:9 picture the full width tall is three quarters of the height.
  const int lines = frame.height * 3 / 4;
  return {0, (frame.height - lines) / 2, frame.width, lines};
}

FrameMapping MapFrame(FrameDimensions from, FrameDimensions to, DvdAspect aspect) {
  FrameMapping m;
  m.target = to;
  const PlaceRect a = PictureArea(from, aspect);
  const PlaceRect b = PictureArea(to, aspect);
  if (a.width <= 0 || a.height <= 0) return m;
  m.scaleX = static_cast<double>(b.width) / a.width;
  m.scaleY = static_cast<double>(b.height) / a.height;
  m.offsetX = b.x - a.x * m.scaleX;
  m.offsetY = b.y - a.y * m.scaleY;
  return m;
}

namespace {

// One axis of a place: both ends mapped, at least a pixel long, kept within 0..limit.
void MapSpan(int start, int length, double scale, double offset, int limit, int& outStart,
             int& outLength) {
  const int lo = Round(start * scale + offset);
  const int hi = Round((start + length) * scale + offset);
  outLength = std::min(std::max(1, hi - lo), limit);
  outStart = std::clamp(lo, 0, limit - outLength);
}

}  // namespace

PlaceRect MapPlace(const PlaceRect& place, const FrameMapping& m) {
  if (m.target.width <= 0 || m.target.height <= 0) return {};
  PlaceRect out;
  MapSpan(place.x, place.width, m.scaleX, m.offsetX, m.target.width, out.x, out.width);
  MapSpan(place.y, place.height, m.scaleY, m.offsetY, m.target.height, out.y, out.height);
  return out;
}

}  // namespace tivrano
