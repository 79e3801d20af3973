#include "ocr/prepare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace tivrano::ocr {

namespace {

constexpr int kShapeAlpha = 64;       // a pixel at least this opaque belongs to a shape
constexpr double kFewPixels = 0.03;   // colours of fewer of the shapes' pixels are edge shades
constexpr double kOutlineGap = 90.0;  // RGB distance at which the edge is another colour
constexpr uint8_t kInkRow = 250;      // a grey below this is ink for the line split and crop
constexpr double kSmallBand = 0.4;    // of the tallest band: joins a neighbour
// Two lines touching (a descender on an ascender) make one band whose rows of ink show two
// full stretches (the lines' middles) with a deep valley between them.
constexpr double kFullRow = 0.4;    // of a band's fullest row: a row through a line's middle
constexpr double kValleyRow = 0.1;  // of it: a row only a few strokes cross
constexpr double kLinePart = 0.3;   // of the band's height: the least each line cut off holds

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb RgbOf(ArgbWord w) {
  return {double((w >> 16) & 0xFF), double((w >> 8) & 0xFF), double(w & 0xFF)};
}
ArgbWord WordOf(const Rgb& c) {
  auto ch = [](double v) { return static_cast<ArgbWord>(std::clamp(std::lround(v), 0L, 255L)); };
  return 0xFF000000u | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}
double Distance(const Rgb& a, const Rgb& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                   (a.b - b.b) * (a.b - b.b));
}

// City-block distance of each shape pixel to the nearest pixel outside the shapes (the
// picture's border counts as outside): 1 on a shape's edge, growing inwards; 0 outside.
std::vector<int> DepthMap(const Picture& p) {
  const int w = p.width, h = p.height;
  std::vector<int> d(static_cast<size_t>(w) * h);
  const int far = w + h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (AlphaOf(p.WordAt(x, y)) < kShapeAlpha) continue;
      const int up = y > 0 ? d[i - w] : 0, left = x > 0 ? d[i - 1] : 0;
      d[i] = std::min({up, left, far}) + 1;
    }
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (d[i] == 0) continue;
      const int down = y + 1 < h ? d[i + w] : 0, right = x + 1 < w ? d[i + 1] : 0;
      d[i] = std::min({d[i], down + 1, right + 1});
    }
  return d;
}

// Colours gathered in bins of 16 levels a channel, weighted by opacity.
struct ColourBin {
  double weight = 0, depth = 0;
  Rgb sum;
  Rgb Mean() const { return {sum.r / weight, sum.g / weight, sum.b / weight}; }
};
constexpr size_t kBins = 4096;
size_t BinOf(ArgbWord w) { return ((w >> 12) & 0xF00) | ((w >> 8) & 0xF0) | ((w >> 4) & 0xF); }

void AddTo(ColourBin& bin, ArgbWord w, int depth) {
  const double a = AlphaOf(w) / 255.0;
  const Rgb c = RgbOf(w);
  bin.weight += a;
  bin.depth += a * depth;
  bin.sum.r += a * c.r;
  bin.sum.g += a * c.g;
  bin.sum.b += a * c.b;
}

// How far Smooth's kernel reaches.
int SmoothRadius(double sigma) { return static_cast<int>(std::ceil(2.5 * sigma)); }

// Separable Gaussian blur of sigma pixels over a width x height picture, with white outside.
// Each pass runs along rows (the vertical one adds whole rows).
void Smooth(std::vector<float>& pixels, int width, int height, double sigma) {
  const int radius = SmoothRadius(sigma);
  std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
  float sum = 0;
  for (int k = -radius; k <= radius; ++k)
    sum += kernel[static_cast<size_t>(k + radius)] =
        static_cast<float>(std::exp(-0.5 * k * k / (sigma * sigma)));
  for (float& k : kernel) k /= sum;
  const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  std::vector<float> padded(w + 2 * static_cast<size_t>(radius), 255.0f), across(w * h, 0.0f);
  for (size_t y = 0; y < h; ++y) {
    std::copy_n(&pixels[y * w], w, padded.begin() + radius);
    float* out = &across[y * w];
    for (size_t k = 0; k < kernel.size(); ++k)
      for (size_t x = 0; x < w; ++x) out[x] += kernel[k] * padded[k + x];
  }
  std::fill(pixels.begin(), pixels.end(), 0.0f);
  for (size_t y = 0; y < h; ++y) {
    float* out = &pixels[y * w];
    for (int k = -radius; k <= radius; ++k) {
      const float weight = kernel[static_cast<size_t>(k + radius)];
      const long from = static_cast<long>(y) + k;
      if (from < 0 || from >= static_cast<long>(h)) {
        for (size_t x = 0; x < w; ++x) out[x] += weight * 255.0f;
        continue;
      }
      const float* in = &across[static_cast<size_t>(from) * w];
      for (size_t x = 0; x < w; ++x) out[x] += weight * in[x];
    }
  }
}

// A band of the ink image framed in white, wide enough for the blur to spread into; a sample's
// row and column clamped into the frame read white wherever the band has no pixel. Rows
// outside the band are white too: the margin would otherwise show the neighbouring lines'
// descenders and accents, which DVD lines bring within a few rows.
struct FramedBand {
  int top = 0, border = 1, width = 0, height = 0;
  std::vector<float> pixels;

  FramedBand(const GreyImage& ink, const RowBand& band, double smoothing)
      : top(band.top),
        border(smoothing > 0 ? SmoothRadius(smoothing) + 1 : 1),
        width(ink.width + 2 * border),
        height(band.bottom - band.top + 2 * border),
        pixels(static_cast<size_t>(width) * height, 255.0f) {
    for (int y = band.top; y < band.bottom; ++y)
      std::copy_n(&ink.pixels[static_cast<size_t>(y) * ink.width], ink.width,
                  &pixels[static_cast<size_t>(y - top + border) * width + border]);
    if (smoothing > 0) Smooth(pixels, width, height, smoothing);
  }
  // Row y and column x of the ink image.
  const float* Row(int y) const {
    return &pixels[static_cast<size_t>(std::clamp(y - top + border, 0, height - 1)) * width];
  }
  size_t Column(int x) const { return static_cast<size_t>(std::clamp(x + border, 0, width - 1)); }
};

// How many pixels of each row are ink.
std::vector<int> InkPerRow(const GreyImage& ink) {
  std::vector<int> count(static_cast<size_t>(ink.height));
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) count[static_cast<size_t>(y)] += ink.At(x, y) < kInkRow;
  return count;
}

// The row to cut band at between two touching lines, or band.top when it holds one line: the
// thinnest row between two full stretches, if thin enough and each side a line's height.
int TouchingLinesCut(const std::vector<int>& perRow, const RowBand& band) {
  const auto at = [&](int y) { return perRow[static_cast<size_t>(y)]; };
  int fullest = 0;
  for (int y = band.top; y < band.bottom; ++y) fullest = std::max(fullest, at(y));
  const int height = band.bottom - band.top;
  int lastFull = -1;
  for (int y = band.top; y < band.bottom; ++y) {
    if (at(y) < kFullRow * fullest) continue;
    if (lastFull >= 0 && y > lastFull + 1) {
      int cut = lastFull + 1;
      for (int v = cut; v < y; ++v)
        if (at(v) < at(cut)) cut = v;
      if (at(cut) <= kValleyRow * fullest && cut - band.top >= kLinePart * height &&
          band.bottom - cut >= kLinePart * height)
        return cut;
    }
    lastFull = y;
  }
  return band.top;
}

}  // namespace

InkChoice ChooseInk(const Picture& picture) {
  InkChoice ink;
  ink.fill = 0xFFFFFFFF;
  ink.surround = 0xFF000000;
  if (picture.Empty()) return ink;
  const std::vector<int> depth = DepthMap(picture);
  std::vector<ColourBin> all(kBins), edge(kBins);
  double total = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const int d = depth[static_cast<size_t>(y) * picture.width + x];
      if (d == 0) continue;
      const ArgbWord w = picture.WordAt(x, y);
      AddTo(all[BinOf(w)], w, d);
      if (d == 1) AddTo(edge[BinOf(w)], w, d);
      total += AlphaOf(w) / 255.0;
    }
  if (total <= 0) return ink;
  // The fill: of the colours that cover a fair part of the shapes, the one deepest inside.
  const ColourBin* fill = nullptr;
  for (const ColourBin& b : all)
    if (b.weight >= kFewPixels * total &&
        (!fill || b.depth / b.weight > fill->depth / fill->weight))
      fill = &b;
  if (!fill)
    fill = &*std::max_element(all.begin(), all.end(), [](const ColourBin& a, const ColourBin& b) {
      return a.weight < b.weight;
    });
  const Rgb fillColour = fill->Mean();
  ink.fill = WordOf(fillColour);
  const ColourBin& edgeMost =
      *std::max_element(edge.begin(), edge.end(),
                        [](const ColourBin& a, const ColourBin& b) { return a.weight < b.weight; });
  if (edgeMost.weight > 0 && Distance(edgeMost.Mean(), fillColour) >= kOutlineGap) {
    ink.outlined = true;
    ink.surround = WordOf(edgeMost.Mean());
    return ink;
  }
  const Rgb black, white{255, 255, 255};
  ink.surround =
      Distance(fillColour, black) >= Distance(fillColour, white) ? 0xFF000000 : 0xFFFFFFFF;
  return ink;
}

GreyImage InkImage(const Picture& picture, const InkChoice& ink) {
  GreyImage out(picture.width, picture.height);
  const Rgb f = RgbOf(ink.fill), s = RgbOf(ink.surround);
  const Rgb axis{f.r - s.r, f.g - s.g, f.b - s.b};
  const double length2 = std::max(1.0, axis.r * axis.r + axis.g * axis.g + axis.b * axis.b);
  // Palette entries are few: each is measured once.
  std::array<uint8_t, 256> grey{};
  for (size_t e = 0; e < grey.size(); ++e) {
    const ArgbWord w = e < picture.palette.size() ? picture.palette[e] : 0;
    const double a = AlphaOf(w) / 255.0;
    const Rgb c = RgbOf(w);
    const double dr = a * (c.r - s.r), dg = a * (c.g - s.g), db = a * (c.b - s.b);
    const double t = std::clamp((dr * axis.r + dg * axis.g + db * axis.b) / length2, 0.0, 1.0);
    grey[e] = static_cast<uint8_t>(std::lround(255.0 * (1.0 - t)));
  }
  for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = grey[picture.pixels[i]];
  return out;
}

std::vector<RowBand> SplitLines(const GreyImage& ink) {
  const std::vector<int> perRow = InkPerRow(ink);
  std::vector<RowBand> bands;
  for (int y = 0; y < ink.height; ++y) {
    if (perRow[static_cast<size_t>(y)] == 0) continue;
    if (!bands.empty() && bands.back().bottom == y)
      bands.back().bottom = y + 1;
    else
      bands.push_back({y, y + 1});
  }
  // Touching lines cut apart, each cut band looked at again (three lines may touch).
  for (size_t i = 0; i < bands.size();) {
    const int cut = TouchingLinesCut(perRow, bands[i]);
    if (cut == bands[i].top) {
      ++i;
      continue;
    }
    const RowBand below{cut, bands[i].bottom};
    bands[i].bottom = cut;
    bands.insert(bands.begin() + static_cast<std::ptrdiff_t>(i) + 1, below);
  }
  // Small bands join the neighbour across the smaller gap, the smallest first.
  for (;;) {
    if (bands.size() < 2) break;
    int tallest = 0;
    for (const RowBand& b : bands) tallest = std::max(tallest, b.bottom - b.top);
    size_t small = bands.size();
    for (size_t i = 0; i < bands.size(); ++i)
      if (bands[i].bottom - bands[i].top < kSmallBand * tallest &&
          (small == bands.size() ||
           bands[i].bottom - bands[i].top < bands[small].bottom - bands[small].top))
        small = i;
    if (small == bands.size()) break;
    const int above = small > 0 ? bands[small].top - bands[small - 1].bottom : ink.height;
    const int below =
        small + 1 < bands.size() ? bands[small + 1].top - bands[small].bottom : ink.height;
    const size_t into = above <= below ? small - 1 : small + 1;
    bands[into].top = std::min(bands[into].top, bands[small].top);
    bands[into].bottom = std::max(bands[into].bottom, bands[small].bottom);
    bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(small));
  }
  return bands;
}

double MeasureSlant(const GreyImage& ink, const RowBand& band) {
  const double middle = (band.top + band.bottom - 1) / 2.0;
  const int pad = static_cast<int>(std::ceil(0.4 * (band.bottom - band.top))) + 1;
  std::vector<double> columns(static_cast<size_t>(ink.width + 2 * pad));
  double best = 0, bestScore = -1;
  for (int step = -5; step <= 20; ++step) {
    const double slant = step * 0.02;
    std::fill(columns.begin(), columns.end(), 0.0);
    for (int y = band.top; y < band.bottom; ++y) {
      const double shift = slant * (y - middle) + pad;
      for (int x = 0; x < ink.width; ++x) {
        const uint8_t g = ink.At(x, y);
        if (g >= kInkRow) continue;
        // x + shift is never negative (pad exceeds the shear): adding a half rounds it.
        const auto c = static_cast<size_t>(x + shift + 0.5);
        columns[std::min(c, columns.size() - 1)] += 255 - g;
      }
    }
    double score = 0;
    for (double c : columns) score += c * c;
    if (score > bestScore * 1.0001) {
      bestScore = score;
      best = slant;
    }
  }
  return best;
}

GreyImage LineImage(const GreyImage& ink, const RowBand& band, double slant,
                    const PrepareOptions& options) {
  const double middle = (band.top + band.bottom - 1) / 2.0;
  double left = ink.width, right = -1;
  for (int y = band.top; y < band.bottom; ++y)
    for (int x = 0; x < ink.width; ++x)
      if (ink.At(x, y) < kInkRow) {
        const double at = x + slant * (y - middle);
        left = std::min(left, at);
        right = std::max(right, at);
      }
  if (right < left) return GreyImage();
  const double scale = double(options.lineHeight) / (band.bottom - band.top);
  const int w = static_cast<int>(std::ceil((right - left + 1) * scale)) + 2 * options.margin;
  const int h = options.lineHeight + 2 * options.margin;
  GreyImage out(w, h);
  const FramedBand framed(ink, band, scale > 1 ? options.smoothing : 0);
  const double step = 1 / scale;
  for (int oy = 0; oy < h; ++oy) {
    const double sy = band.top + (oy - options.margin + 0.5) * step - 0.5;
    const int y0 = static_cast<int>(std::floor(sy));
    const double fy = sy - y0;
    const float *upper = framed.Row(y0), *lower = framed.Row(y0 + 1);
    const double first = left + (0.5 - options.margin) * step - 0.5 - slant * (sy - middle);
    uint8_t* line = &out.pixels[static_cast<size_t>(oy) * w];
    for (int ox = 0; ox < w; ++ox) {
      const double sx = first + ox * step;
      const int x0 = static_cast<int>(std::floor(sx));
      const double fx = sx - x0;
      const size_t a = framed.Column(x0), b = framed.Column(x0 + 1);
      const double top = upper[a] * (1 - fx) + upper[b] * fx;
      const double bottom = lower[a] * (1 - fx) + lower[b] * fx;
      line[ox] = static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
    }
  }
  return out;
}

PreparedPicture PreparePicture(const Picture& picture, const PrepareOptions& options) {
  PreparedPicture prepared;
  prepared.ink = ChooseInk(picture);
  const GreyImage ink = InkImage(picture, prepared.ink);
  for (const RowBand& band : SplitLines(ink)) {
    PreparedLine line;
    line.top = band.top;
    line.bottom = band.bottom;
    const double slant = MeasureSlant(ink, band);
    line.italic = slant > options.italicSlant;
    // Upright text is left as drawn: a lean of round letters is no slant worth a resampling.
    line.slant = line.italic ? slant : 0;
    line.image = LineImage(ink, band, line.slant, options);
    if (!line.image.Empty()) prepared.lines.push_back(std::move(line));
  }
  return prepared;
}

}  // namespace tivrano::ocr
