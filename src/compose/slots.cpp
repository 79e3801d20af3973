#include "compose/slots.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tivrano {

double PairDistance(EntryPair a, EntryPair b, const std::array<uint32_t, 16>& palette) {
  const uint32_t ca = palette[a >> 4], cb = palette[b >> 4];
  double sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double d =
        static_cast<double>((ca >> shift) & 0xFF) - static_cast<double>((cb >> shift) & 0xFF);
    sum += d * d;
  }
  const double da = 17.0 * ((a & 0xF) - (b & 0xF));
  return std::sqrt(sum + da * da);
}

namespace {

struct Used {
  EntryPair pair;
  uint64_t count;
};

// Most used first; equal uses in pair order.
bool ByUse(const Used& a, const Used& b) {
  return a.count != b.count ? a.count > b.count : a.pair < b.pair;
}

// Merges the least used pairs into their nearest remaining ones until room are left;
// mergedInto says where each pair went.
void MergeLeastUsed(std::vector<Used>& visible, size_t room,
                    const std::array<uint32_t, 16>& palette, std::array<uint8_t, 256>& mergedInto,
                    SlotChoice& s) {
  while (visible.size() > room) {
    const Used least = visible.back();
    visible.pop_back();
    size_t best = 0;
    double bestD = 1e300;
    for (size_t k = 0; k < visible.size(); ++k) {
      const double d = PairDistance(least.pair, visible[k].pair, palette);
      if (d < bestD) {
        bestD = d;
        best = k;
      }
    }
    visible[best].count += least.count;
    for (int p = 0; p < 256; ++p)
      if (mergedInto[p] == least.pair) mergedInto[p] = visible[best].pair;
    s.reduced = true;
    s.maxDistance = std::max(s.maxDistance, bestD);
    std::sort(visible.begin(), visible.end(), ByUse);
  }
}

}  // namespace

SlotChoice ChooseSlots(const std::array<uint32_t, 256>& counts,
                       const std::array<uint32_t, 16>& palette) {
  SlotChoice s;
  std::vector<Used> visible;
  for (int p = 1; p < 256; ++p)
    if (counts[p] > 0) visible.push_back({static_cast<EntryPair>(p), counts[p]});
  const bool needTransparent = counts[kTransparentPair] > 0 || visible.empty();
  std::sort(visible.begin(), visible.end(), ByUse);
  std::array<uint8_t, 256> mergedInto{};
  for (int p = 0; p < 256; ++p) mergedInto[p] = static_cast<uint8_t>(p);
  MergeLeastUsed(visible, needTransparent ? 3 : 4, palette, mergedInto, s);

  std::array<uint8_t, 256> slotOfPair{};
  uint8_t v = 0;
  if (needTransparent) {
    s.entries[0] = 0;
    s.opacities[0] = 0;
    slotOfPair[kTransparentPair] = 0;
    v = 1;
  }
  // The most used pairs take the lowest values after the transparent one.
  for (const Used& u : visible) {
    s.entries[v] = static_cast<uint8_t>(u.pair >> 4);
    s.opacities[v] = static_cast<uint8_t>(u.pair & 0xF);
    slotOfPair[u.pair] = v;
    ++v;
  }
  for (int p = 0; p < 256; ++p) s.valueOf[p] = slotOfPair[mergedInto[p]];
  s.valueOf[kTransparentPair] = 0;
  uint8_t lowest = 16;
  for (uint8_t k = 0; k < v; ++k)
    if (s.opacities[k] < lowest) {
      lowest = s.opacities[k];
      s.blankValue = k;
    }
  return s;
}

std::array<uint8_t, 16> NearestEntries(const std::array<uint32_t, 16>& from,
                                       const std::array<uint32_t, 16>& to) {
  std::array<uint8_t, 16> map{};
  for (int e = 0; e < 16; ++e) {
    int64_t best = INT64_MAX;
    for (int k = 0; k < 16; ++k) {
      int64_t d = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const int64_t c =
            static_cast<int64_t>((from[e] >> shift) & 0xFF) - ((to[k] >> shift) & 0xFF);
        d += c * c;
      }
      if (d < best) {
        best = d;
        map[e] = static_cast<uint8_t>(k);
      }
    }
  }
  return map;
}

}  // namespace tivrano
