#include "convert/reduce.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "palette/color_match.h"
#include "platform/ordered_workers.h"

namespace tivrano {
namespace {

// --- Colour spaces -----------------------------------------------------------------------

struct Oklab {
  float l = 0, a = 0, b = 0;
};

float LinearOf(uint8_t v) {
  static const auto table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table[v];
}

uint8_t ByteOfLinear(double v) {
  v = std::clamp(v, 0.0, 1.0);
  const double c = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(c * 255));
}

Oklab OklabOf(uint8_t r8, uint8_t g8, uint8_t b8) {
  const float r = LinearOf(r8), g = LinearOf(g8), b = LinearOf(b8);
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

uint8_t Red(ArgbWord w) { return static_cast<uint8_t>(w >> 16); }
uint8_t Green(ArgbWord w) { return static_cast<uint8_t>(w >> 8); }
uint8_t Blue(ArgbWord w) { return static_cast<uint8_t>(w); }

Oklab OklabOfRgbWord(uint32_t rgb) {
  return OklabOf(static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                 static_cast<uint8_t>(rgb >> 16));
}

float Distance2(const Oklab& p, const Oklab& q) {
  const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

// A colour as a player draws it over black and over white (blended in sRGB values, as the
// view does): the space the reduction measures in.
struct Drawn {
  Oklab overBlack, overWhite;
};

uint8_t OverBlack(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
uint8_t OverWhite(uint8_t c, uint8_t a) {
  return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

Drawn DrawnOf(ArgbWord w) {
  const uint8_t a = AlphaOf(w);
  return {OklabOf(OverBlack(Red(w), a), OverBlack(Green(w), a), OverBlack(Blue(w), a)),
          OklabOf(OverWhite(Red(w), a), OverWhite(Green(w), a), OverWhite(Blue(w), a))};
}

float Distance2(const Drawn& p, const Drawn& q) {
  return Distance2(p.overBlack, q.overBlack) + Distance2(p.overWhite, q.overWhite);
}

// --- A picture's colours -----------------------------------------------------------------

// The distinct colours of one picture, how many pixels show each, and each pixel's colour:
// a whole indexed picture's own bytes, else an index made here.
struct ColourTable {
  std::vector<ArgbWord> colours;
  std::vector<uint32_t> counts;
  std::vector<uint32_t> indexOfPixel;
  const uint8_t* pictureBytes = nullptr;
  int x = 0, y = 0, width = 0, height = 0;

  size_t PixelCount() const { return static_cast<size_t>(width) * height; }
  uint32_t At(size_t i) const { return pictureBytes ? pictureBytes[i] : indexOfPixel[i]; }
};

ColourTable TableOf(const Picture& p) {
  ColourTable t{{}, {}, {}, nullptr, p.x, p.y, std::max(p.width, 0), std::max(p.height, 0)};
  // Every byte value an entry: those past the palette transparent.
  t.colours = p.palette;
  t.colours.resize(256, 0);
  t.counts.assign(256, 0);
  const size_t n = t.PixelCount();
  const size_t given = std::min(n, p.pixels.size());
  for (size_t i = 0; i < given;) {  // counted a run at a time: text is long runs
    const uint8_t v = p.pixels[i];
    size_t end = i + 1;
    while (end < given && p.pixels[end] == v) ++end;
    t.counts[v] += static_cast<uint32_t>(end - i);
    i = end;
  }
  if (given == n) {
    t.pictureBytes = p.pixels.data();
    return t;
  }
  // A short pixel buffer: the rest transparent, through an entry of its own.
  t.colours.push_back(0);
  t.counts.push_back(static_cast<uint32_t>(n - given));
  t.indexOfPixel.assign(p.pixels.begin(), p.pixels.end());
  t.indexOfPixel.resize(n, 256);
  return t;
}

// The index of each distinct word in the order first seen: open addressing, no node per
// colour (a scaled picture has thousands).
class WordIndex {
 public:
  WordIndex() : slots_(1024, kEmpty) {}
  // The word's index, or `next` once it is added under it.
  uint32_t Find(ArgbWord w, uint32_t next) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t i = Hash(w);
    while (slots_[i].index != kNone && slots_[i].word != w) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i].index == kNone) slots_[i] = {w, next}, ++used_;
    return slots_[i].index;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    ArgbWord word;
    uint32_t index;
  };
  static constexpr Slot kEmpty{0, kNone};
  // The top bits of a Fibonacci product: they depend on every byte, alpha included.
  size_t Hash(ArgbWord w) const { return (w * 0x9E3779B1u) >> (32 - bits_); }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2, kEmpty);
    old.swap(slots_);
    ++bits_;
    for (const Slot& s : old) {
      if (s.index == kNone) continue;
      size_t i = Hash(s.word);
      while (slots_[i].index != kNone) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  int bits_ = 10;
  size_t used_ = 0;
};

ColourTable TableOf(const PlacedImage& p) {
  const ArgbImage& im = p.image;
  ColourTable t{{}, {}, {}, nullptr, p.x, p.y, std::max(im.width, 0), std::max(im.height, 0)};
  const size_t n = std::min(static_cast<size_t>(t.width) * t.height, im.words.size());
  t.indexOfPixel.resize(static_cast<size_t>(t.width) * t.height);
  WordIndex indexOf;
  ArgbWord last = 0;
  uint32_t lastIndex = 0;
  for (size_t i = 0; i < t.indexOfPixel.size(); ++i) {
    // Every fully transparent pixel is one colour, whatever its RGB.
    const ArgbWord w = i < n && AlphaOf(im.words[i]) != 0 ? im.words[i] : 0;
    if (i == 0 || w != last) {  // text is runs of one colour: look up each run once
      lastIndex = indexOf.Find(w, static_cast<uint32_t>(t.colours.size()));
      if (lastIndex == t.colours.size()) {
        t.colours.push_back(w);
        t.counts.push_back(0);
      }
      last = w;
    }
    t.indexOfPixel[i] = lastIndex;
    ++t.counts[lastIndex];
  }
  return t;
}

// --- One subtitle's slots ----------------------------------------------------------------

// A slot as chosen from the picture, before the stream palette: its colour (an RGB word), its
// opacity and how much it shows (pixels times alpha), for the palette's clustering.
struct ChosenSlot {
  uint32_t rgb = 0;
  uint8_t opacity = 0;
  double weight = 0;
};

struct SubtitleChoice {
  std::array<ChosenSlot, 4> slotOfValue{};
  std::vector<uint8_t> valueOfColour;  // per entry of the picture's colour table
  bool redrawnAgainstPalette = false;  // values chosen again once the slots' entries are known
};

// A cluster's slot: the mean of its colours in premultiplied values, so a faint edge pixel
// pulls the colour less than a solid one.
ChosenSlot SlotOfMembers(const ColourTable& t, const std::vector<uint8_t>& clusterOf,
                         uint8_t cluster) {
  double r = 0, g = 0, b = 0, a = 0, n = 0;
  for (size_t i = 0; i < t.colours.size(); ++i) {
    if (clusterOf[i] != cluster || t.counts[i] == 0) continue;
    const ArgbWord w = t.colours[i];
    const double alpha = AlphaOf(w) / 255.0, count = t.counts[i];
    r += count * alpha * LinearOf(Red(w));
    g += count * alpha * LinearOf(Green(w));
    b += count * alpha * LinearOf(Blue(w));
    a += count * alpha;
    n += count;
  }
  ChosenSlot s;
  if (n == 0 || a == 0) return s;
  s.rgb = RgbWord(ByteOfLinear(r / a), ByteOfLinear(g / a), ByteOfLinear(b / a));
  s.opacity = static_cast<uint8_t>(std::lround(a / n * 15));
  s.weight = a;
  return s;
}

// The byte value with half a histogram's weight at or below it.
uint8_t MedianOf(const std::array<double, 256>& histogram, double total) {
  double below = 0;
  for (int v = 0; v < 255; ++v) {
    below += histogram[v];
    if (below * 2 >= total) return static_cast<uint8_t>(v);
  }
  return 255;
}

// The slot of a solid colour, the fill or the outline: each channel the weighted median of the
// cluster's colours (the colour by pixels times alpha, the opacity by pixels), the colour most
// of its pixels show. Its mean would take in the anti-alias mixes at the cluster's edge, which
// grey a white fill and thin a black outline; the shade's slot is the mean of such mixes.
ChosenSlot SolidSlotOfMembers(const ColourTable& t, const std::vector<uint8_t>& clusterOf,
                              uint8_t cluster) {
  std::array<std::array<double, 256>, 4> histogram{};  // red, green, blue, alpha
  double a = 0, n = 0;
  for (size_t i = 0; i < t.colours.size(); ++i) {
    if (clusterOf[i] != cluster || t.counts[i] == 0) continue;
    const ArgbWord w = t.colours[i];
    const double count = t.counts[i], shown = count * AlphaOf(w) / 255.0;
    histogram[0][Red(w)] += shown;
    histogram[1][Green(w)] += shown;
    histogram[2][Blue(w)] += shown;
    histogram[3][AlphaOf(w)] += count;
    a += shown;
    n += count;
  }
  ChosenSlot s;
  if (n == 0 || a == 0) return s;
  s.rgb = RgbWord(MedianOf(histogram[0], a), MedianOf(histogram[1], a), MedianOf(histogram[2], a));
  s.opacity = static_cast<uint8_t>((MedianOf(histogram[3], n) * 15 + 127) / 255);
  s.weight = a;
  return s;
}

// Weighted k-means over the picture's colours as drawn, centre 0 held at the transparent
// background and three free centres, seeded deterministically at the colour that most
// raises the spread (its pixels times its distance to the nearest centre, squared).
std::vector<uint8_t> ClusterColours(const ColourTable& t) {
  const size_t n = t.colours.size();
  std::vector<Drawn> drawn(n, DrawnOf(0));
  for (size_t i = 0; i < n; ++i)
    if (t.counts[i] > 0) drawn[i] = DrawnOf(t.colours[i]);
  std::vector<Drawn> centres{DrawnOf(0)};
  std::vector<float> nearest(n);
  for (size_t i = 0; i < n; ++i) nearest[i] = Distance2(drawn[i], centres[0]);
  while (centres.size() < 4) {
    size_t best = n;
    double bestScore = 1e-9;
    for (size_t i = 0; i < n; ++i) {
      const double score = static_cast<double>(t.counts[i]) * nearest[i];
      if (score > bestScore) best = i, bestScore = score;
    }
    if (best == n) break;  // every colour already sits on a centre
    centres.push_back(drawn[best]);
    for (size_t i = 0; i < n; ++i)
      nearest[i] = std::min(nearest[i], Distance2(drawn[i], drawn[best]));
  }
  std::vector<uint8_t> clusterOf(n, 0);
  for (int round = 0; round < 24; ++round) {
    bool moved = round == 0;
    for (size_t i = 0; i < n; ++i) {
      uint8_t best = 0;
      float bestDistance = Distance2(drawn[i], centres[0]);
      for (uint8_t k = 1; k < centres.size(); ++k) {
        const float d = Distance2(drawn[i], centres[k]);
        if (d < bestDistance) best = k, bestDistance = d;
      }
      moved |= best != clusterOf[i];
      clusterOf[i] = best;
    }
    if (!moved) break;
    // Every cluster's sums in one pass over the colours, each in the colours' order.
    std::array<double, 4> w{};
    std::array<std::array<double, 6>, 4> sum{};
    for (size_t i = 0; i < n; ++i) {
      const uint8_t k = clusterOf[i];
      if (k == 0) continue;
      const double c = t.counts[i];
      const Drawn& d = drawn[i];
      const float v[6] = {d.overBlack.l, d.overBlack.a, d.overBlack.b,
                          d.overWhite.l, d.overWhite.a, d.overWhite.b};
      for (int j = 0; j < 6; ++j) sum[k][j] += c * v[j];
      w[k] += c;
    }
    for (uint8_t k = 1; k < centres.size(); ++k) {
      if (w[k] == 0) continue;
      auto f = [&](int j) { return static_cast<float>(sum[k][j] / w[k]); };
      centres[k] = {{f(0), f(1), f(2)}, {f(3), f(4), f(5)}};
    }
  }
  return clusterOf;
}

// Per cluster, its pixels and those of them beside the background or the picture's edge.
struct Contact {
  std::array<uint32_t, 4> pixels{}, besideBackground{};
};

Contact ContactOf(const ColourTable& t, const std::vector<uint8_t>& clusterOf) {
  // The clusters in a map one pixel wider on every side, its border background.
  const size_t w = static_cast<size_t>(t.width) + 2;
  std::vector<uint8_t> map(w * (static_cast<size_t>(t.height) + 2), 0);
  for (size_t py = 0; py < static_cast<size_t>(t.height); ++py)
    for (size_t px = 0; px < static_cast<size_t>(t.width); ++px)
      map[(py + 1) * w + px + 1] = clusterOf[t.At(py * t.width + px)];
  Contact c;
  for (size_t i = w; i + w < map.size(); ++i) {
    const uint8_t k = map[i];
    if (k == 0) continue;
    ++c.pixels[k];
    if (map[i - 1] == 0 || map[i + 1] == 0 || map[i - w] == 0 || map[i + w] == 0)
      ++c.besideBackground[k];
  }
  return c;
}

// Which cluster is which slot: of three, the shade is the one lying most between the other
// two; of fill and outline, the outline is the one more often beside the background.
std::array<uint8_t, 4> RolesOf(const ColourTable& t, const std::vector<uint8_t>& clusterOf,
                               const std::array<ChosenSlot, 4>& clusters) {
  std::vector<uint8_t> visible;
  for (uint8_t k = 1; k < 4; ++k)
    if (clusters[k].opacity > 0) visible.push_back(k);
  std::array<uint8_t, 4> valueOf{kBackgroundValue, kBackgroundValue, kBackgroundValue,
                                 kBackgroundValue};
  if (visible.size() == 3) {
    auto at = [&](uint8_t k) {
      return DrawnOf(GetARGBColor(clusters[k].rgb, clusters[k].opacity));
    };
    auto d = [&](uint8_t p, uint8_t q) { return std::sqrt(Distance2(at(p), at(q))); };
    size_t shade = 0;
    float least = std::numeric_limits<float>::max();
    for (size_t s = 0; s < 3; ++s) {
      const uint8_t p = visible[(s + 1) % 3], q = visible[(s + 2) % 3];
      const float detour = d(visible[s], p) + d(visible[s], q) - d(p, q);
      if (detour < least) shade = s, least = detour;
    }
    valueOf[visible[shade]] = kShadeValue;
    visible.erase(visible.begin() + static_cast<std::ptrdiff_t>(shade));
  }
  if (visible.size() == 2) {
    const Contact c = ContactOf(t, clusterOf);
    auto share = [&](uint8_t k) {
      return static_cast<double>(c.besideBackground[k]) / std::max<uint32_t>(1, c.pixels[k]);
    };
    if (share(visible[0]) > share(visible[1])) std::swap(visible[0], visible[1]);
    valueOf[visible[0]] = kFillValue;
    valueOf[visible[1]] = kOutlineValue;
  } else if (visible.size() == 1) {
    valueOf[visible[0]] = kFillValue;
  }
  return valueOf;
}

SubtitleChoice ChooseByClusters(const ColourTable& t) {
  std::vector<uint8_t> clusterOf = ClusterColours(t);
  std::array<ChosenSlot, 4> clusters{};
  for (uint8_t k = 1; k < 4; ++k) clusters[k] = SlotOfMembers(t, clusterOf, k);
  const std::array<uint8_t, 4> valueOf = RolesOf(t, clusterOf, clusters);
  SubtitleChoice choice;
  choice.redrawnAgainstPalette = true;
  for (uint8_t k = 1; k < 4; ++k) {
    if (valueOf[k] == kBackgroundValue) continue;
    choice.slotOfValue[valueOf[k]] =
        valueOf[k] == kShadeValue ? clusters[k] : SolidSlotOfMembers(t, clusterOf, k);
  }
  choice.valueOfColour.resize(clusterOf.size());
  for (size_t i = 0; i < clusterOf.size(); ++i) choice.valueOfColour[i] = valueOf[clusterOf[i]];
  return choice;
}

uint8_t LumaOf(ArgbWord w) {
  return static_cast<uint8_t>((299 * Red(w) + 587 * Green(w) + 114 * Blue(w) + 500) / 1000);
}

SubtitleChoice ChooseByThresholds(const ColourTable& t, const ReductionThresholds& th) {
  SubtitleChoice choice;
  choice.valueOfColour.resize(t.colours.size());
  for (size_t i = 0; i < t.colours.size(); ++i) {
    const ArgbWord w = t.colours[i];
    const uint8_t luma = LumaOf(w);
    choice.valueOfColour[i] = AlphaOf(w) < th.alpha || AlphaOf(w) == 0 ? kBackgroundValue
                              : luma >= th.lightFrom                   ? kFillValue
                              : luma < th.darkBelow                    ? kOutlineValue
                                                                       : kShadeValue;
  }
  for (uint8_t v = 1; v < 4; ++v) {
    choice.slotOfValue[v] = SlotOfMembers(t, choice.valueOfColour, v);
    if (choice.slotOfValue[v].opacity == 0) choice.slotOfValue[v] = {};
  }
  // A class whose opacity rounds to nothing draws as background.
  for (uint8_t& v : choice.valueOfColour)
    if (choice.slotOfValue[v].opacity == 0) v = kBackgroundValue;
  return choice;
}

// --- The stream palette ------------------------------------------------------------------

// Weighted k-means of the slots' colours into count entries in Oklab, seeded as the
// pictures' clusters are; a stream of count colours or fewer keeps them exactly. An entry no
// colour went to is black.
std::vector<uint32_t> ColoursOf(const std::vector<SubtitleChoice>& choices, size_t count) {
  std::map<uint32_t, double> weightOf;  // ordered: the same input gives the same palette
  for (const SubtitleChoice& c : choices)
    for (uint8_t v = 1; v < 4; ++v)
      if (c.slotOfValue[v].opacity > 0)
        weightOf[c.slotOfValue[v].rgb] += std::max(c.slotOfValue[v].weight, 1e-6);
  std::vector<uint32_t> rgb;
  std::vector<double> weight;
  for (const auto& [colour, w] : weightOf) rgb.push_back(colour), weight.push_back(w);
  if (rgb.size() <= count) return rgb;
  if (count == 0) return {};
  std::vector<uint32_t> palette(count, 0);
  std::vector<Oklab> lab(rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) lab[i] = OklabOfRgbWord(rgb[i]);
  std::vector<Oklab> centres{
      lab[static_cast<size_t>(std::max_element(weight.begin(), weight.end()) - weight.begin())]};
  std::vector<float> nearest(lab.size());
  for (size_t i = 0; i < lab.size(); ++i) nearest[i] = Distance2(lab[i], centres[0]);
  while (centres.size() < count) {
    size_t best = 0;
    for (size_t i = 1; i < lab.size(); ++i)
      if (weight[i] * nearest[i] > weight[best] * nearest[best]) best = i;
    centres.push_back(lab[best]);
    for (size_t i = 0; i < lab.size(); ++i)
      nearest[i] = std::min(nearest[i], Distance2(lab[i], lab[best]));
  }
  std::vector<size_t> entryOf(lab.size(), 0);
  for (int round = 0; round < 24; ++round) {
    bool moved = round == 0;
    for (size_t i = 0; i < lab.size(); ++i) {
      size_t best = 0;
      for (size_t k = 1; k < centres.size(); ++k)
        if (Distance2(lab[i], centres[k]) < Distance2(lab[i], centres[best])) best = k;
      moved |= best != entryOf[i];
      entryOf[i] = best;
    }
    if (!moved) break;
    for (size_t k = 0; k < centres.size(); ++k) {
      double w = 0, l = 0, a = 0, b = 0;
      for (size_t i = 0; i < lab.size(); ++i) {
        if (entryOf[i] != k) continue;
        w += weight[i], l += weight[i] * lab[i].l, a += weight[i] * lab[i].a,
            b += weight[i] * lab[i].b;
      }
      if (w > 0)
        centres[k] = {static_cast<float>(l / w), static_cast<float>(a / w),
                      static_cast<float>(b / w)};
    }
  }
  // Each entry the mean of its colours in linear light.
  for (size_t k = 0; k < centres.size(); ++k) {
    double w = 0, r = 0, g = 0, b = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
      if (entryOf[i] != k) continue;
      w += weight[i];
      r += weight[i] * LinearOf(static_cast<uint8_t>(rgb[i]));
      g += weight[i] * LinearOf(static_cast<uint8_t>(rgb[i] >> 8));
      b += weight[i] * LinearOf(static_cast<uint8_t>(rgb[i] >> 16));
    }
    if (w > 0) palette[k] = RgbWord(ByteOfLinear(r / w), ByteOfLinear(g / w), ByteOfLinear(b / w));
  }
  return palette;
}

// Each visible slot's nearest entry, save that two slots never draw alike (same entry and
// opacity) and the slots keep their order of brightness: fill and outline stay apart.
std::array<DvdSlot, 4> SlotsOnPalette(const SubtitleChoice& c,
                                      const std::array<Oklab, 16>& entryLab,
                                      const std::array<uint8_t, 16>& preferred) {
  std::array<DvdSlot, 4> out{};
  for (uint8_t v = 1; v < 4; ++v) {
    const ChosenSlot& s = c.slotOfValue[v];
    if (s.opacity == 0) continue;
    const Oklab want = OklabOfRgbWord(s.rgb);
    std::array<uint8_t, 16> order = preferred;
    std::stable_sort(order.begin(), order.end(), [&](uint8_t p, uint8_t q) {
      return Distance2(entryLab[p], want) < Distance2(entryLab[q], want);
    });
    auto fits = [&](uint8_t e) {
      for (uint8_t u = 1; u < v; ++u) {
        if (c.slotOfValue[u].opacity == 0) continue;
        if (out[u].entry == e && out[u].opacity == s.opacity) return false;
        const float source = want.l - OklabOfRgbWord(c.slotOfValue[u].rgb).l;
        const float drawn = entryLab[e].l - entryLab[out[u].entry].l;
        if (std::fabs(source) > 0.02f && source * drawn <= 0) return false;
      }
      return true;
    };
    const uint8_t* found = std::find_if(order.begin(), order.end(), fits);
    out[v] = {found != order.end() ? *found : order[0], s.opacity};
  }
  return out;
}

// The pixel values once the slots are known: for the clustering, each colour's nearest slot
// as drawn (the entry may differ from the cluster's mean); for the thresholds, their class.
std::vector<uint8_t> ValuesOnSlots(const ColourTable& t, const SubtitleChoice& c,
                                   const std::array<DvdSlot, 4>& onPalette,
                                   const Palette& palette) {
  std::vector<uint8_t> valueOf = c.valueOfColour;
  if (c.redrawnAgainstPalette) {
    std::array<Drawn, 4> slotDrawn{};
    for (int v = 0; v < 4; ++v)
      slotDrawn[v] =
          DrawnOf(GetARGBColor(palette.Colors[onPalette[v].entry], onPalette[v].opacity));
    for (size_t i = 0; i < t.colours.size(); ++i) {
      if (t.counts[i] == 0) continue;
      const Drawn d = DrawnOf(t.colours[i]);
      uint8_t best = 0;
      for (uint8_t v = 1; v < 4; ++v)
        if (onPalette[v].opacity > 0 && Distance2(d, slotDrawn[v]) < Distance2(d, slotDrawn[best]))
          best = v;
      valueOf[i] = best;
    }
  }
  return valueOf;
}

DvdSubtitlePicture PictureOn(const ColourTable& t, const std::vector<uint8_t>& valueOf,
                             const std::array<DvdSlot, 4>& onPalette) {
  DvdSubtitlePicture p;
  p.x = t.x, p.y = t.y, p.width = t.width, p.height = t.height;
  p.slotOfValue = onPalette;
  p.pixels.resize(t.PixelCount());
  if (t.pictureBytes)
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = valueOf[t.pictureBytes[i]];
  else
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = valueOf[t.indexOfPixel[i]];
  return p;
}

// Item i of count made by make on workers threads beside the caller, taken in order.
template <typename Result, typename Make>
std::vector<Result> MadeInOrder(size_t count, int workers, Make make) {
  struct NoScratch {};
  const int32_t n = static_cast<int32_t>(count);
  // A picture takes a fraction of a millisecond: a few at a time keeps the meetings rare.
  OrderedWorkers<Result, NoScratch> work(
      n, {workers, 4, 4 * std::max(workers, 1)},
      [&](int32_t i, NoScratch&, Result& out) { out = make(i); });
  std::vector<Result> out;
  out.reserve(count);
  for (int32_t i = 0; i < n; ++i) out.push_back(std::move(work.Take(i)));
  return out;
}

// The stream palette, its entries in Oklab for the slots' choice, and the entries in the
// order a tie between them goes (a shared palette's new colours first).
struct StreamPalette {
  Palette palette;
  std::array<Oklab, 16> entryLab{};
  std::array<uint8_t, 16> preferred{};
};

StreamPalette StreamPaletteOf(const std::vector<SubtitleChoice>& choices,
                              const std::optional<SharedPalette>& shared) {
  StreamPalette p;
  std::vector<uint8_t> first;  // the entries that took a colour of the stream
  if (shared) {
    p.palette = shared->palette;
    std::vector<uint8_t> free;
    for (uint8_t e : shared->free)
      if (e < 16 && std::find(free.begin(), free.end(), e) == free.end()) free.push_back(e);
    const std::vector<uint32_t> colours = ColoursOf(choices, free.size());
    for (size_t k = 0; k < colours.size(); ++k) {
      p.palette.Colors[free[k]] = colours[k];
      first.push_back(free[k]);
    }
  } else {
    p.palette.Colors.fill(0);
    const std::vector<uint32_t> colours = ColoursOf(choices, p.palette.Colors.size());
    std::copy(colours.begin(), colours.end(), p.palette.Colors.begin());
  }
  size_t n = 0;
  for (uint8_t e : first) p.preferred[n++] = e;
  for (uint8_t e = 0; e < 16; ++e)
    if (std::find(first.begin(), first.end(), e) == first.end()) p.preferred[n++] = e;
  for (size_t e = 0; e < 16; ++e) p.entryLab[e] = OklabOfRgbWord(p.palette.Colors[e]);
  return p;
}

// The second pass over one picture, by its colour table.
DvdSubtitlePicture OnPalette(const ColourTable& t, const SubtitleChoice& choice,
                             const StreamPalette& p) {
  const std::array<DvdSlot, 4> onPalette = SlotsOnPalette(choice, p.entryLab, p.preferred);
  return PictureOn(t, ValuesOnSlots(t, choice, onPalette, p.palette), onPalette);
}

SubtitleChoice ChooseFor(const ColourTable& t, const std::optional<ReductionThresholds>& th) {
  return th ? ChooseByThresholds(t, *th) : ChooseByClusters(t);
}

// The two passes: each picture's slots, then the stream palette and each picture on it.
// A picture's colour table is made again in the second pass rather than kept for the whole
// stream beside the sources, which would hold every picture's pixels twice.
template <typename Source>
DvdReduction Reduce(const std::vector<Source>& sources,
                    const std::optional<ReductionThresholds>& thresholds, int workers) {
  const std::vector<SubtitleChoice> choices = MadeInOrder<SubtitleChoice>(
      sources.size(), workers,
      [&](int32_t i) { return ChooseFor(TableOf(sources[i]), thresholds); });
  const StreamPalette p = StreamPaletteOf(choices, std::nullopt);
  DvdReduction out;
  out.palette = p.palette;
  out.subtitles = MadeInOrder<DvdSubtitlePicture>(sources.size(), workers, [&](int32_t i) {
    return OnPalette(TableOf(sources[i]), choices[i], p);
  });
  return out;
}

// A picture's word at (px, py), transparent past its pixel buffer.
ArgbWord WordOf(const Picture& p, int px, int py) {
  const size_t i = static_cast<size_t>(py) * p.width + px;
  return i < p.pixels.size() ? p.WordAt(px, py) : 0;
}

template <typename SourceAt>
double MeanDifferenceOf(int width, int height, const Picture& reduced, SourceAt sourceAt) {
  double sum = 0;
  size_t visible = 0;
  const int w = std::min(width, reduced.width), h = std::min(height, reduced.height);
  for (int py = 0; py < h; ++py) {
    for (int px = 0; px < w; ++px) {
      const ArgbWord s = sourceAt(px, py), r = WordOf(reduced, px, py);
      if (AlphaOf(s) == 0 && AlphaOf(r) == 0) continue;
      const Drawn ds = DrawnOf(s), dr = DrawnOf(r);
      sum += std::sqrt(Distance2(ds.overBlack, dr.overBlack)) +
             std::sqrt(Distance2(ds.overWhite, dr.overWhite));
      ++visible;
    }
  }
  return visible == 0 ? 0 : sum / 2 / static_cast<double>(visible) * 100;
}

}  // namespace

DvdReduction ReduceToDvd(const std::vector<Picture>& pictures, int workers) {
  return Reduce(pictures, std::nullopt, workers);
}

DvdReduction ReduceToDvd(const std::vector<PlacedImage>& images, int workers) {
  return Reduce(images, std::nullopt, workers);
}

DvdReduction ReduceToDvdByThresholds(const std::vector<Picture>& pictures,
                                     const ReductionThresholds& thresholds, int workers) {
  return Reduce(pictures, thresholds, workers);
}

DvdReduction ReduceToDvdByThresholds(const std::vector<PlacedImage>& images,
                                     const ReductionThresholds& thresholds, int workers) {
  return Reduce(images, thresholds, workers);
}

struct DvdStreamReducer::State {
  std::optional<ReductionThresholds> thresholds;
  std::optional<SharedPalette> shared;
  std::vector<SubtitleChoice> choices;
  std::vector<ColourTable> tables;  // each until its picture is reduced
  StreamPalette palette;
};

DvdStreamReducer::DvdStreamReducer(size_t count, std::optional<ReductionThresholds> thresholds,
                                   std::optional<SharedPalette> shared)
    : state_(std::make_unique<State>()) {
  state_->thresholds = thresholds;
  state_->shared = std::move(shared);
  state_->choices.resize(count);
  state_->tables.resize(count);
}

DvdStreamReducer::~DvdStreamReducer() = default;

void DvdStreamReducer::Choose(size_t i, const PlacedImage& image) {
  state_->tables[i] = TableOf(image);
  state_->choices[i] = ChooseFor(state_->tables[i], state_->thresholds);
}

const Palette& DvdStreamReducer::MakePalette() {
  state_->palette = StreamPaletteOf(state_->choices, state_->shared);
  return state_->palette.palette;
}

DvdSubtitlePicture DvdStreamReducer::Reduce(size_t i) {
  DvdSubtitlePicture out = OnPalette(state_->tables[i], state_->choices[i], state_->palette);
  state_->tables[i] = ColourTable{};
  return out;
}

Picture DrawnPicture(const DvdSubtitlePicture& reduced, const Palette& palette) {
  Picture p;
  p.x = reduced.x, p.y = reduced.y, p.width = reduced.width, p.height = reduced.height;
  p.pixels = reduced.pixels;
  for (const DvdSlot& s : reduced.slotOfValue)
    p.palette.push_back(GetARGBColor(palette.Colors[s.entry & 15], s.opacity));
  return p;
}

double MeanColourDifference(const Picture& source, const Picture& reduced) {
  return MeanDifferenceOf(source.width, source.height, reduced,
                          [&](int px, int py) { return WordOf(source, px, py); });
}

double MeanColourDifference(const ArgbImage& source, const Picture& reduced) {
  return MeanDifferenceOf(source.width, source.height, reduced, [&](int px, int py) {
    const size_t i = static_cast<size_t>(py) * source.width + px;
    return i < source.words.size() ? source.words[i] : 0;
  });
}

}  // namespace tivrano
