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

// Pairs gathered into groups that share one slot, each group shown as its most used pair (its
// representative). Each picture's two most used pairs, its fill and its outline, never come
// into one group, so no text turns into a blob of one colour.
class Reduction {
 public:
  Reduction(const PairUses& uses, const std::array<uint32_t, 16>& palette) : palette_(palette) {
    for (int p = 0; p < 256; ++p) groupOf_[p] = static_cast<EntryPair>(p);
    for (int p = 1; p < 256; ++p)
      if (uses.all[p] > 0) groups_.push_back({static_cast<EntryPair>(p), uses.all[p]});
    std::sort(groups_.begin(), groups_.end(), ByUse);
  }

  // The pictures' own pairs, which only a reduction needs.
  void TakePictures(const PairUses& uses) {
    for (int k = 0; k < uses.pictures; ++k) AddPicture(uses.perPicture[k]);
  }

  size_t Groups() const { return groups_.size(); }

  // Step 1: the shades, least used first, each into the nearest group of its own picture.
  void ShadesIntoTheirPictures(size_t room) {
    std::vector<Used> shades;
    for (const Used& u : groups_)
      if (!IsMain(u.pair)) shades.push_back(u);
    for (auto it = shades.rbegin(); it != shades.rend() && Groups() > room; ++it) {
      const EntryPair from = it->pair;
      if (groupOf_[from] != from) continue;  // gone into another group already
      const Used* best = nullptr;
      double bestD = 1e300;
      for (const Used& g : groups_) {
        if (g.pair == from || !SharePicture(it->pair, g.pair) || !Allowed(from, g.pair)) continue;
        const double d = PairDistance(from, g.pair, palette_);
        if (d < bestD) {
          bestD = d;
          best = &g;
        }
      }
      if (best) Merge(from, best->pair, bestD);
    }
  }

  // Step 2: across pictures, the two nearest groups that may share a slot, until room are
  // left; any two groups as a last resort.
  void NearestAcross(size_t room) {
    while (Groups() > room) {
      EntryPair a = 0, b = 0;
      double bestD = 1e300;
      for (size_t i = 0; i < groups_.size(); ++i)
        for (size_t j = i + 1; j < groups_.size(); ++j) {
          const double d = PairDistance(groups_[i].pair, groups_[j].pair, palette_);
          if (d < bestD && Allowed(groups_[i].pair, groups_[j].pair)) {
            bestD = d;
            a = groups_[i].pair;
            b = groups_[j].pair;
          }
        }
      if (a == b) {
        a = groups_[groups_.size() - 2].pair;
        b = groups_.back().pair;
        bestD = PairDistance(a, b, palette_);
      }
      Merge(a, b, bestD);
    }
  }

  const std::vector<Used>& Visible() const { return groups_; }
  const std::array<uint8_t, 256>& GroupOf() const { return groupOf_; }
  double MaxDistance() const { return maxDistance_; }

 private:
  struct Picture {
    std::array<bool, 256> has{};
    EntryPair fill = kTransparentPair, outline = kTransparentPair;
  };

  void AddPicture(const std::array<uint32_t, 256>& counts) {
    Picture pic;
    std::vector<Used> used;
    for (int p = 1; p < 256; ++p)
      if (counts[p] > 0) {
        pic.has[p] = true;
        used.push_back({static_cast<EntryPair>(p), counts[p]});
      }
    std::sort(used.begin(), used.end(), ByUse);
    if (used.size() > 0) pic.fill = used[0].pair;
    if (used.size() > 1) pic.outline = used[1].pair;
    pictures_.push_back(pic);
  }

  bool IsMain(EntryPair p) const {
    for (const Picture& pic : pictures_)
      if (p == pic.fill || p == pic.outline) return true;
    return false;
  }

  // Whether pair p and some pair of group g belong to one picture.
  bool SharePicture(EntryPair p, EntryPair g) const {
    for (const Picture& pic : pictures_) {
      if (!pic.has[p]) continue;
      for (int q = 1; q < 256; ++q)
        if (pic.has[q] && groupOf_[q] == g) return true;
    }
    return false;
  }

  // Whether groups a and b may share a slot: neither holds a picture's fill while the other
  // holds its outline.
  bool Allowed(EntryPair a, EntryPair b) const {
    for (const Picture& pic : pictures_) {
      if (pic.outline == kTransparentPair) continue;
      const EntryPair f = groupOf_[pic.fill], o = groupOf_[pic.outline];
      if ((f == a && o == b) || (f == b && o == a)) return false;
    }
    return true;
  }

  // The less used of groups a and b goes into the other.
  void Merge(EntryPair a, EntryPair b, double distance) {
    auto ia =
        std::find_if(groups_.begin(), groups_.end(), [&](const Used& u) { return u.pair == a; });
    auto ib =
        std::find_if(groups_.begin(), groups_.end(), [&](const Used& u) { return u.pair == b; });
    if (ByUse(*ib, *ia)) std::swap(ia, ib);
    const EntryPair into = ia->pair, from = ib->pair;
    ia->count += ib->count;
    groups_.erase(ib);
    for (int p = 0; p < 256; ++p)
      if (groupOf_[p] == from) groupOf_[p] = into;
    maxDistance_ = std::max(maxDistance_, distance);
    std::sort(groups_.begin(), groups_.end(), ByUse);
  }

  const std::array<uint32_t, 16>& palette_;
  std::vector<Used> groups_;  // by use
  std::array<uint8_t, 256> groupOf_{};
  std::vector<Picture> pictures_;
  double maxDistance_ = 0;
};

}  // namespace

SlotChoice ChooseSlots(const PairUses& uses, const std::array<uint32_t, 16>& palette) {
  SlotChoice s;
  Reduction groups(uses, palette);
  const bool needTransparent = uses.all[kTransparentPair] > 0 || groups.Groups() == 0;
  const size_t room = needTransparent ? 3 : 4;
  if (groups.Groups() > room) {
    groups.TakePictures(uses);
    groups.ShadesIntoTheirPictures(room);
    groups.NearestAcross(room);
    s.reduced = true;
    s.maxDistance = groups.MaxDistance();
  }

  std::array<uint8_t, 256> slotOfPair{};
  uint8_t v = 0;
  if (needTransparent) {
    s.entries[0] = 0;
    s.opacities[0] = 0;
    slotOfPair[kTransparentPair] = 0;
    v = 1;
  }
  // The most used pairs take the lowest values after the transparent one.
  for (const Used& u : groups.Visible()) {
    s.entries[v] = static_cast<uint8_t>(u.pair >> 4);
    s.opacities[v] = static_cast<uint8_t>(u.pair & 0xF);
    slotOfPair[u.pair] = v;
    ++v;
  }
  for (int p = 0; p < 256; ++p) s.valueOf[p] = slotOfPair[groups.GroupOf()[p]];
  s.valueOf[kTransparentPair] = 0;
  uint8_t lowest = 16;
  for (uint8_t k = 0; k < v; ++k)
    if (s.opacities[k] < lowest) {
      lowest = s.opacities[k];
      s.blankValue = k;
    }
  return s;
}

SlotChoice ChooseSlots(const std::array<uint32_t, 256>& counts,
                       const std::array<uint32_t, 16>& palette) {
  PairUses uses;
  uses.all = counts;
  uses.perPicture[0] = counts;
  uses.perPicture[0][kTransparentPair] = 0;
  uses.pictures = 1;
  return ChooseSlots(uses, palette);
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
