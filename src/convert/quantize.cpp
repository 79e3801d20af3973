#include "convert/quantize.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tivrano {

namespace {

// Visible words and what each one holds (a count, then its entry): open addressing over a
// power-of-two table, indexed by the high bits of a multiplicative hash (the low ones of the
// product see only the low bits of the word, and words often differ in alpha alone). A
// visible word is never 0, which marks a free slot.
class WordTable {
 public:
  uint32_t& operator[](ArgbWord word) {
    if (2 * (used_ + 1) > keys_.size()) Grow();
    size_t i = SlotOf(word);
    if (keys_[i] == 0) {
      keys_[i] = word;
      ++used_;
    }
    return values_[i];
  }
  uint32_t At(ArgbWord word) const { return values_[SlotOf(word)]; }
  template <typename Visit>
  void ForEach(const Visit& visit) const {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != 0) visit(keys_[i], values_[i]);
  }
  size_t Size() const { return used_; }

 private:
  size_t SlotOf(ArgbWord word) const {
    const size_t mask = keys_.size() - 1;
    size_t i = static_cast<uint32_t>(word * 0x9E3779B1u) >> shift_;
    while (keys_[i] != 0 && keys_[i] != word) i = (i + 1) & mask;
    return i;
  }
  void Grow() {
    std::vector<ArgbWord> keys(std::max<size_t>(64, keys_.size() * 2), 0);
    shift_ = 32;
    for (size_t n = keys.size(); n > 1; n /= 2) --shift_;
    std::vector<uint32_t> values(keys.size(), 0);
    keys.swap(keys_);
    values.swap(values_);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == 0) continue;
      const size_t at = SlotOf(keys[i]);
      keys_[at] = keys[i];
      values_[at] = values[i];
    }
  }

  std::vector<ArgbWord> keys_;
  std::vector<uint32_t> values_;
  size_t used_ = 0;
  int shift_ = 32;
};

// One distinct colour, premultiplied (each channel 0..255, colour never above alpha).
struct Colour {
  ArgbWord word = 0;
  uint32_t count = 0;
  float c[4] = {0, 0, 0, 0};  // r, g, b, a
};

Colour ColourOf(ArgbWord word, uint32_t count) {
  Colour c;
  c.word = word;
  c.count = count;
  const float a = static_cast<float>(word >> 24);
  c.c[0] = static_cast<float>((word >> 16) & 0xFF) * a / 255.0f;
  c.c[1] = static_cast<float>((word >> 8) & 0xFF) * a / 255.0f;
  c.c[2] = static_cast<float>(word & 0xFF) * a / 255.0f;
  c.c[3] = a;
  return c;
}

// A range of colours that becomes one entry, with its spread along each axis (the squared
// error against its mean, weighted by the pixels of each colour).
struct Box {
  size_t begin = 0, end = 0;
  double spread[4] = {0, 0, 0, 0};
  double Total() const { return spread[0] + spread[1] + spread[2] + spread[3]; }
  int WidestAxis() const { return static_cast<int>(std::max_element(spread, spread + 4) - spread); }
};

Box MakeBox(const std::vector<Colour>& colours, size_t begin, size_t end) {
  Box b{begin, end, {0, 0, 0, 0}};
  double n = 0, sum[4] = {0, 0, 0, 0}, squares[4] = {0, 0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    n += colours[i].count;
    for (int k = 0; k < 4; ++k) {
      sum[k] += static_cast<double>(colours[i].c[k]) * colours[i].count;
      squares[k] += static_cast<double>(colours[i].c[k]) * colours[i].c[k] * colours[i].count;
    }
  }
  for (int k = 0; k < 4; ++k) b.spread[k] = std::max(0.0, squares[k] - sum[k] * sum[k] / n);
  return b;
}

// The box's pixel-weighted mean, back to a straight word.
ArgbWord MeanWord(const std::vector<Colour>& colours, const Box& b) {
  double n = 0, sum[4] = {0, 0, 0, 0};
  for (size_t i = b.begin; i < b.end; ++i) {
    n += colours[i].count;
    for (int k = 0; k < 4; ++k) sum[k] += static_cast<double>(colours[i].c[k]) * colours[i].count;
  }
  const double a = std::min(255.0, sum[3] / n);
  if (a < 0.5) return 0;
  const auto channel = [&](double c) {
    return static_cast<ArgbWord>(std::clamp(c / n * 255.0 / a, 0.0, 255.0) + 0.5);
  };
  return static_cast<ArgbWord>(a + 0.5) << 24 | channel(sum[0]) << 16 | channel(sum[1]) << 8 |
         channel(sum[2]);
}

// Splits the box at the pixel median of its widest axis; false when it holds one colour.
bool SplitBox(std::vector<Colour>& colours, const Box& b, Box& low, Box& high) {
  if (b.end - b.begin < 2) return false;
  const int axis = b.WidestAxis();
  const auto first = colours.begin() + static_cast<std::ptrdiff_t>(b.begin);
  const auto last = colours.begin() + static_cast<std::ptrdiff_t>(b.end);
  std::sort(first, last, [axis](const Colour& p, const Colour& q) {
    return p.c[axis] != q.c[axis] ? p.c[axis] < q.c[axis] : p.word < q.word;
  });
  uint64_t total = 0;
  for (size_t i = b.begin; i < b.end; ++i) total += colours[i].count;
  uint64_t below = 0;
  size_t cut = b.begin;
  while (cut < b.end - 1 && 2 * (below + colours[cut].count) <= total)
    below += colours[cut++].count;
  if (cut == b.begin) cut = b.begin + 1;
  low = MakeBox(colours, b.begin, cut);
  high = MakeBox(colours, cut, b.end);
  return true;
}

// Median cut of colours into at most `entries` boxes, the box of most spread split first.
std::vector<Box> MedianCut(std::vector<Colour>& colours, size_t entries) {
  std::vector<Box> boxes;
  if (colours.empty() || entries == 0) return boxes;
  boxes.push_back(MakeBox(colours, 0, colours.size()));
  while (boxes.size() < entries) {
    size_t widest = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].end - boxes[i].begin > 1 &&
          (widest == boxes.size() || boxes[i].Total() > boxes[widest].Total()))
        widest = i;
    Box low, high;
    if (widest == boxes.size() || !SplitBox(colours, boxes[widest], low, high)) break;
    boxes[widest] = low;
    boxes.push_back(high);
  }
  return boxes;
}

// The visible colours by count, most first (ties by word, for a stable order).
std::vector<Colour> CountedColours(const WordTable& table) {
  std::vector<Colour> colours;
  colours.reserve(table.Size());
  table.ForEach([&](ArgbWord w, uint32_t n) { colours.push_back(ColourOf(w, n)); });
  std::sort(colours.begin(), colours.end(), [](const Colour& p, const Colour& q) {
    return p.count != q.count ? p.count > q.count : p.word < q.word;
  });
  return colours;
}

// Gives each visible colour its entry in table and palette: each its own when they fit,
// else the colours covering much of the picture kept and the rest cut into boxes.
void AssignEntries(std::vector<Colour> colours, size_t room, uint64_t visible, WordTable& table,
                   std::vector<ArgbWord>& palette) {
  size_t kept = colours.size();
  if (colours.size() > room) {
    // A colour is its own entry when it covers 1/64 of the visible pixels; at most a quarter
    // of the room goes to them, the rest is for the shades in between.
    kept = 0;
    while (kept < colours.size() && kept < room / 4 && colours[kept].count * 64 >= visible) ++kept;
  }
  for (size_t i = 0; i < kept; ++i) {
    table[colours[i].word] = static_cast<uint32_t>(palette.size());
    palette.push_back(colours[i].word);
  }
  colours.erase(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(kept));
  for (const Box& b : MedianCut(colours, room - kept)) {
    const auto entry = static_cast<uint32_t>(palette.size());
    palette.push_back(MeanWord(colours, b));
    for (size_t i = b.begin; i < b.end; ++i) table[colours[i].word] = entry;
  }
}

}  // namespace

Picture QuantizePicture(const ArgbImage& image, int x, int y, int maxEntries) {
  Picture out;
  const size_t pixels = static_cast<size_t>(std::max(image.width, 0)) * std::max(image.height, 0);
  if (image.Empty() || image.words.size() < pixels) return out;
  WordTable table;
  uint64_t visible = 0;
  for (size_t i = 0; i < pixels;) {
    const ArgbWord w = image.words[i];
    size_t run = 1;  // a run of one word costs one look-up
    while (i + run < pixels && image.words[i + run] == w) ++run;
    if (AlphaOf(w) != 0) {
      table[w] += static_cast<uint32_t>(run);
      visible += run;
    }
    i += run;
  }
  if (visible < pixels) out.palette.push_back(0);
  const size_t room = static_cast<size_t>(std::clamp(maxEntries, 2, 256)) - out.palette.size();
  AssignEntries(CountedColours(table), room, visible, table, out.palette);
  out.x = x;
  out.y = y;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(pixels);
  ArgbWord last = 0;
  uint8_t entry = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const ArgbWord w = image.words[i];
    if (AlphaOf(w) == 0) {
      out.pixels[i] = 0;
      continue;
    }
    if (w != last) {
      last = w;
      entry = static_cast<uint8_t>(table.At(w));
    }
    out.pixels[i] = entry;
  }
  return out;
}

}  // namespace tivrano
