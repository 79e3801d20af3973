#include "imaging/indexed_picture.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

namespace tivrano {

namespace {

using Counts = std::unordered_map<ArgbWord, int64_t>;

// A colour premultiplied by its alpha, so that faint pixels count little in distances and
// means (no dark fringes from the colour of nearly transparent ones).
using Premultiplied = std::array<double, 4>;  // r, g, b, a

Premultiplied PremultipliedOf(ArgbWord w) {
  const double a = AlphaOf(w);
  return {((w >> 16) & 0xFF) * a / 255.0, ((w >> 8) & 0xFF) * a / 255.0, (w & 0xFF) * a / 255.0, a};
}

uint8_t Channel(double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

ArgbWord StraightOf(const Premultiplied& p) {
  const uint8_t a = Channel(p[3]);
  if (a == 0) return 0x01000000;  // still visible: the pixels it stands for were
  const double f = 255.0 / p[3];
  return ArgbWord{a} << 24 | ArgbWord{Channel(p[0] * f)} << 16 | ArgbWord{Channel(p[1] * f)} << 8 |
         Channel(p[2] * f);
}

struct Colour {
  Premultiplied value;
  int64_t count;
};

// A box of the median cut: colours [from, to) of the list.
struct Box {
  size_t from, to;
  int axis = 0;
  double error = 0;  // the weighted squared spread along its widest axis
};

Box Measured(const std::vector<Colour>& colours, size_t from, size_t to) {
  Box box{from, to};
  Premultiplied sum{}, squares{};
  double weight = 0;
  for (size_t i = from; i < to; ++i) {
    const Colour& c = colours[i];
    weight += static_cast<double>(c.count);
    for (int k = 0; k < 4; ++k) {
      sum[k] += c.value[k] * static_cast<double>(c.count);
      squares[k] += c.value[k] * c.value[k] * static_cast<double>(c.count);
    }
  }
  for (int k = 0; k < 4; ++k) {
    const double spread = squares[k] - sum[k] * sum[k] / weight;
    if (spread > box.error) {
      box.error = spread;
      box.axis = k;
    }
  }
  if (to - from < 2) box.error = 0;
  return box;
}

// Splits the box of most spread at the weighted median of its widest axis until there are
// entries boxes or none can be split.
std::vector<Box> MedianCut(std::vector<Colour>& colours, size_t entries) {
  std::vector<Box> boxes{Measured(colours, 0, colours.size())};
  while (boxes.size() < entries) {
    auto widest = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.error < b.error; });
    if (widest->error <= 0) break;
    const Box box = *widest;
    std::sort(
        colours.begin() + static_cast<std::ptrdiff_t>(box.from),
        colours.begin() + static_cast<std::ptrdiff_t>(box.to),
        [&](const Colour& a, const Colour& b) { return a.value[box.axis] < b.value[box.axis]; });
    int64_t total = 0;
    for (size_t i = box.from; i < box.to; ++i) total += colours[i].count;
    size_t cut = box.from + 1;
    for (int64_t seen = colours[box.from].count; cut < box.to - 1 && 2 * seen < total; ++cut)
      seen += colours[cut].count;
    *widest = Measured(colours, box.from, cut);
    boxes.push_back(Measured(colours, cut, box.to));
  }
  return boxes;
}

Premultiplied MeanOf(const std::vector<Colour>& colours, const Box& box) {
  Premultiplied sum{};
  double weight = 0;
  for (size_t i = box.from; i < box.to; ++i) {
    weight += static_cast<double>(colours[i].count);
    for (int k = 0; k < 4; ++k)
      sum[k] += colours[i].value[k] * static_cast<double>(colours[i].count);
  }
  for (double& v : sum) v /= weight;
  return sum;
}

size_t Nearest(const Premultiplied& p, const std::vector<Premultiplied>& entries) {
  size_t best = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (size_t e = 0; e < entries.size(); ++e) {
    double d = 0;
    for (int k = 0; k < 4; ++k) d += (p[k] - entries[e][k]) * (p[k] - entries[e][k]);
    if (d < bestDistance) {
      bestDistance = d;
      best = e;
    }
  }
  return best;
}

// Each visible word's entry (from 1) and the palette: the words themselves when they fit.
void ChooseEntries(const Counts& counts, size_t maxVisible, std::vector<ArgbWord>& palette,
                   std::unordered_map<ArgbWord, uint8_t>& entryOf) {
  std::vector<ArgbWord> words;
  words.reserve(counts.size());
  for (const auto& [w, n] : counts) words.push_back(w);
  std::sort(words.begin(), words.end());
  if (words.size() <= maxVisible) {
    for (ArgbWord w : words) {
      entryOf[w] = static_cast<uint8_t>(palette.size());
      palette.push_back(w);
    }
    return;
  }
  std::vector<Colour> colours;
  colours.reserve(words.size());
  for (ArgbWord w : words) colours.push_back({PremultipliedOf(w), counts.at(w)});
  std::vector<Premultiplied> means;
  for (const Box& box : MedianCut(colours, maxVisible)) means.push_back(MeanOf(colours, box));
  for (const Premultiplied& m : means) palette.push_back(StraightOf(m));
  for (ArgbWord w : words)
    entryOf[w] = static_cast<uint8_t>(1 + Nearest(PremultipliedOf(w), means));
}

}  // namespace

Picture IndexedPicture(const ArgbImage& image, int x, int y, size_t maxVisible) {
  maxVisible = std::min<size_t>(maxVisible, 255);
  Counts counts;
  for (ArgbWord w : image.words)
    if (AlphaOf(w) != 0) ++counts[w];
  Picture p;
  p.x = x;
  p.y = y;
  p.width = image.width;
  p.height = image.height;
  p.palette = {0};
  std::unordered_map<ArgbWord, uint8_t> entryOf;
  ChooseEntries(counts, maxVisible, p.palette, entryOf);
  p.pixels.resize(image.words.size());
  for (size_t i = 0; i < image.words.size(); ++i) {
    const ArgbWord w = image.words[i];
    p.pixels[i] = AlphaOf(w) == 0 ? 0 : entryOf.at(w);
  }
  return p;
}

}  // namespace tivrano
