#include "edit/exact_merge.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "rle/rle_decoder.h"
#include "rle/rle_encoder.h"
#include "rle/spu_packet.h"
#include "stream/control_parser.h"

namespace tivrano {

// ---------------------------------------------------------------------------------------
// Time line

namespace {

// A delay that says "no end": 0 (none of its own) or 0xFFFF (an encoder's "until replaced").
bool HasOwnStop(uint16_t delay) { return delay != 0 && delay != 0xFFFF; }

}  // namespace

std::vector<ShownInterval> ShownIntervals(const SubtitleStore& store, std::vector<int32_t>* order) {
  struct Entry {
    int64_t start;
    int32_t index;
    uint16_t delay;
  };
  std::vector<Entry> entries;
  for (int32_t i = 0; i < store.Count() && store.HasEntry(i); ++i) {
    const ByteSpan body = store.Body(i);
    const ControlInfo info = WalkControlSequence(body, store[i].packet.controlOffset);
    if (!info.Accepted || !info.HasArea()) continue;
    entries.push_back({store[i].start, i, info.Delay});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.start < b.start; });
  std::vector<ShownInterval> out;
  if (order) order->clear();
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    ShownInterval iv;
    iv.start = e.start;
    const bool hasNext = k + 1 < entries.size();
    const int64_t next = hasNext ? entries[k + 1].start : 0;
    if (HasOwnStop(e.delay)) {
      iv.end = AddTicks(e.start, static_cast<int64_t>(e.delay) * kDelayUnitTicks);
      if (hasNext) iv.end = std::min(iv.end, next);
    } else if (hasNext) {
      iv.end = next;
    } else {
      iv.hasEnd = false;
    }
    if (iv.hasEnd && iv.end <= iv.start) continue;  // replaced at once by one at the same time
    out.push_back(iv);
    if (order) order->push_back(e.index);
  }
  return out;
}

std::vector<ExactSegment> PlanExactSegments(const std::vector<ShownInterval>& primary,
                                            const std::vector<ShownInterval>& secondary,
                                            int64_t snapTicks) {
  // Every boundary, with the latest start among the intervals that end there: an end is not
  // snapped onto the boundary its own start went to.
  struct Boundary {
    int64_t t;
    int64_t latestStartEnding;
  };
  std::vector<Boundary> all;
  for (const auto* list : {&primary, &secondary}) {
    for (const ShownInterval& iv : *list) {
      all.push_back({iv.start, INT64_MIN});
      if (iv.hasEnd) all.push_back({iv.end, iv.start});
    }
  }
  std::sort(all.begin(), all.end(), [](const Boundary& a, const Boundary& b) { return a.t < b.t; });
  std::vector<Boundary> times;  // one per time
  for (const Boundary& b : all) {
    if (!times.empty() && times.back().t == b.t) {
      times.back().latestStartEnding =
          std::max(times.back().latestStartEnding, b.latestStartEnding);
    } else {
      times.push_back(b);
    }
  }
  std::vector<int64_t> anchorOfTime(times.size());
  std::vector<int64_t> anchors;
  for (size_t i = 0; i < times.size(); ++i) {
    const int64_t t = times[i].t;
    if (!anchors.empty()) {
      const int64_t k = anchors.back();
      if (TicksBetween(k, t) < snapTicks && times[i].latestStartEnding < k) {
        anchorOfTime[i] = k;
        continue;
      }
    }
    anchors.push_back(t);
    anchorOfTime[i] = t;
  }
  auto anchorOf = [&](int64_t t) {
    const auto it = std::lower_bound(times.begin(), times.end(), t,
                                     [](const Boundary& b, int64_t v) { return b.t < v; });
    return anchorOfTime[static_cast<size_t>(it - times.begin())];
  };

  auto snapped = [&](const std::vector<ShownInterval>& list) {
    std::vector<ShownInterval> out = list;
    for (ShownInterval& iv : out) {
      iv.start = anchorOf(iv.start);
      if (iv.hasEnd) iv.end = anchorOf(iv.end);
    }
    return out;
  };
  const std::vector<ShownInterval> ps = snapped(primary), ss = snapped(secondary);

  // The one interval of a list on screen at t, -1 for none; cursor only moves forward.
  auto activeAt = [](const std::vector<ShownInterval>& list, size_t& cursor, int64_t t) -> int32_t {
    while (cursor < list.size() && list[cursor].hasEnd && list[cursor].end <= t) ++cursor;
    if (cursor < list.size() && list[cursor].start <= t) return static_cast<int32_t>(cursor);
    return -1;
  };

  std::vector<ExactSegment> segments;
  size_t pc = 0, sc = 0;
  for (size_t a = 0; a < anchors.size(); ++a) {
    ExactSegment seg;
    seg.start = anchors[a];
    seg.hasEnd = a + 1 < anchors.size();
    seg.end = seg.hasEnd ? anchors[a + 1] : 0;
    seg.primary = activeAt(ps, pc, seg.start);
    seg.secondary = activeAt(ss, sc, seg.start);
    if (seg.primary < 0 && seg.secondary < 0) continue;
    if (!segments.empty()) {
      ExactSegment& last = segments.back();
      if (last.hasEnd && last.end == seg.start && last.primary == seg.primary &&
          last.secondary == seg.secondary) {
        last.end = seg.end;
        last.hasEnd = seg.hasEnd;
        continue;
      }
    }
    segments.push_back(seg);
  }
  return segments;
}

// ---------------------------------------------------------------------------------------
// Pictures

namespace {

// One subtitle as the merge needs it.
struct SubInfo {
  int32_t index = -1;  // store index
  ControlInfo info;
  bool forced = false;
  int64_t stamp = 0;  // the packet's own time stamp
};

// A run of one pair along a row.
struct Run {
  uint8_t pair;
  uint16_t length;
};

// A decoded picture as runs of (palette entry << 4 | opacity) along each row, placed in the
// frame; opacity 0 is stored as 0. Rows are coded straight from the runs; pixels are only
// spelled out where two pictures share a row.
struct Picture {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<Run> runs;          // row after row
  std::vector<uint32_t> rowRuns;  // h + 1 offsets into runs
  // Pixels per pixel value over the whole picture, and the pair each value shows.
  std::array<uint32_t, 4> uses{};
  std::array<uint8_t, 4> pairOf{};

  // Calls fn(x, n, pair) for the runs of frame row y between frame columns x1 and x2, cut
  // to them.
  template <typename Fn>
  void ForRow(int frameRow, int x1, int x2, const Fn& fn) const {
    const size_t r = static_cast<size_t>(frameRow - y);
    int c = x;
    for (uint32_t k = rowRuns[r]; k < rowRuns[r + 1] && c <= x2; ++k) {
      const Run& run = runs[k];
      const int a = std::max(c, x1), b = std::min(c + run.length - 1, x2);
      if (a <= b) fn(a, b - a + 1, run.pair);
      c += run.length;
    }
  }
};

constexpr uint8_t kTransparent = 0;

uint8_t Pair(uint8_t entry, uint8_t opacity) {
  opacity &= 0xF;
  return opacity == 0 ? kTransparent : static_cast<uint8_t>(((entry & 0xF) << 4) | opacity);
}

// Decodes a subtitle once: entries through entryMap, moved down by dy.
void DecodePicture(ByteSpan body, const ControlInfo& info, const std::array<uint8_t, 16>& entryMap,
                   int dy, Picture& p) {
  thread_local SpuRuns decoded;
  DecodeSpuRuns(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                info.BottomFieldOffset, decoded);
  p.x = info.X1;
  p.y = info.Y1 + dy;
  p.w = decoded.width;
  p.h = decoded.height;
  std::array<uint8_t, 4>& lut = p.pairOf;
  for (int v = 0; v < 4; ++v) lut[v] = Pair(entryMap[info.Colors[v] & 0xF], info.Alphas[v]);
  p.runs.clear();
  p.runs.reserve(decoded.runs.size());
  p.rowRuns.assign(static_cast<size_t>(p.h) + 1, 0);
  for (int r = 0; r < p.h; ++r) {
    const size_t first = p.runs.size();
    for (uint32_t k = decoded.rowStart[r]; k < decoded.rowStart[r + 1]; ++k) {
      const uint8_t pair = lut[decoded.runs[k].value];
      const uint16_t n = decoded.runs[k].length;
      p.uses[decoded.runs[k].value] += n;
      // Two values may show the same pair (both transparent, say): one run.
      if (p.runs.size() > first && p.runs.back().pair == pair) {
        p.runs.back().length = static_cast<uint16_t>(p.runs.back().length + n);
      } else {
        p.runs.push_back({pair, n});
      }
    }
    p.rowRuns[static_cast<size_t>(r) + 1] = static_cast<uint32_t>(p.runs.size());
  }
}

struct Rect {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // inclusive
  bool Empty() const { return x2 < x1 || y2 < y1; }
};

Rect Clip(const Picture& p, bool toFrame, int frameW, int frameH) {
  Rect r{p.x, p.y, p.x + p.w - 1, p.y + p.h - 1};
  const int maxX = toFrame ? frameW - 1 : 0xFFF, maxY = toFrame ? frameH - 1 : 0xFFF;
  r.x1 = std::max(r.x1, 0);
  r.y1 = std::max(r.y1, 0);
  r.x2 = std::min(r.x2, maxX);
  r.y2 = std::min(r.y2, maxY);
  return r;
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

Rect Intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

// Visible pixels of a picture outside the frame.
int64_t OffFramePixels(const Picture& p, int frameW, int frameH) {
  const int right = p.x + p.w - 1;
  int64_t n = 0;
  auto visible = [&n](int, int count, uint8_t pair) {
    if (pair != kTransparent) n += count;
  };
  for (int y = p.y; y < p.y + p.h; ++y) {
    if (y < 0 || y >= frameH) {
      p.ForRow(y, p.x, right, visible);
      continue;
    }
    if (p.x < 0) p.ForRow(y, p.x, -1, visible);
    if (right >= frameW) p.ForRow(y, std::max(p.x, frameW), right, visible);
  }
  return n;
}

// Draws frame row y of p inside clip into row, which starts at frame column x0, as pixel
// values through valueOf; only its visible pixels when overOnly.
void DrawRow(const Picture& p, const Rect& clip, int y, int x0, bool overOnly,
             const std::array<uint8_t, 256>& valueOf, uint8_t* row) {
  p.ForRow(y, clip.x1, clip.x2, [&](int x, int n, uint8_t pair) {
    if (!overOnly || pair != kTransparent) std::fill_n(row + (x - x0), n, valueOf[pair]);
  });
}

// Visible pixels per pair of the part of p inside clip: the whole picture's tally when
// nothing is clipped away.
void AddUses(const Picture& p, const Rect& clip, std::array<uint32_t, 256>& counts) {
  if (clip.Empty()) return;
  if (clip.x1 == p.x && clip.y1 == p.y && clip.x2 == p.x + p.w - 1 && clip.y2 == p.y + p.h - 1) {
    for (int v = 0; v < 4; ++v)
      if (p.pairOf[v] != kTransparent) counts[p.pairOf[v]] += p.uses[v];
    return;
  }
  for (int y = clip.y1; y <= clip.y2; ++y)
    p.ForRow(y, clip.x1, clip.x2, [&](int, int n, uint8_t pair) { counts[pair] += n; });
  counts[kTransparent] = 0;
}

// Pixels of the lower picture hidden under visible pixels of the upper one, per pair of the
// lower one, over their common rectangle.
void SubtractHidden(const Picture& lower, const Picture& upper, const Rect& overlap,
                    std::array<uint32_t, 256>& counts) {
  if (overlap.Empty()) return;
  const int n = overlap.x2 - overlap.x1 + 1;
  std::vector<uint8_t> l(static_cast<size_t>(n)), u(static_cast<size_t>(n));
  auto spell = [&](const Picture& p, int y, std::vector<uint8_t>& out) {
    p.ForRow(y, overlap.x1, overlap.x2, [&](int x, int count, uint8_t pair) {
      std::fill_n(&out[x - overlap.x1], count, pair);
    });
  };
  for (int y = overlap.y1; y <= overlap.y2; ++y) {
    spell(lower, y, l);
    spell(upper, y, u);
    for (int i = 0; i < n; ++i)
      if (u[i] != kTransparent) --counts[l[i]];
  }
}

// ---------------------------------------------------------------------------------------
// Slots

double PairDistance(uint8_t a, uint8_t b, const std::array<uint32_t, 16>& palette) {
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

struct SlotChoice {
  std::array<uint8_t, 256> valueOf{};  // pair -> pixel value
  std::array<uint8_t, 4> entries{};    // palette entry per pixel value
  std::array<uint8_t, 4> opacities{};  // opacity per pixel value
  uint8_t blankValue = 0;              // the value of a row left out
  bool reduced = false;
  double maxDistance = 0;
};

// Four slots for the pairs in use (counts per pair): one transparent slot where a pixel is
// transparent, the visible pairs in the others; more visible pairs than slots are merged,
// the least used into its nearest remaining one, until they fit.
SlotChoice ChooseSlots(const std::array<uint32_t, 256>& counts,
                       const std::array<uint32_t, 16>& palette) {
  SlotChoice s;
  struct Used {
    uint8_t pair;
    uint64_t count;
  };
  std::vector<Used> visible;
  for (int p = 1; p < 256; ++p)
    if (counts[p] > 0) visible.push_back({static_cast<uint8_t>(p), counts[p]});
  const bool needTransparent = counts[kTransparent] > 0 || visible.empty();
  const size_t room = needTransparent ? 3 : 4;
  auto byUse = [](const Used& a, const Used& b) {
    return a.count != b.count ? a.count > b.count : a.pair < b.pair;
  };
  std::sort(visible.begin(), visible.end(), byUse);
  std::array<uint8_t, 256> mergedInto{};
  for (int p = 0; p < 256; ++p) mergedInto[p] = static_cast<uint8_t>(p);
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
    std::sort(visible.begin(), visible.end(), byUse);
  }
  std::array<uint8_t, 256> slotOfPair{};
  uint8_t v = 0;
  if (needTransparent) {
    s.entries[0] = 0;
    s.opacities[0] = 0;
    slotOfPair[kTransparent] = 0;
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
  s.valueOf[kTransparent] = 0;
  // A row left out is drawn in the least opaque slot.
  uint8_t lowest = 16;
  for (uint8_t k = 0; k < v; ++k)
    if (s.opacities[k] < lowest) {
      lowest = s.opacities[k];
      s.blankValue = k;
    }
  return s;
}

// ---------------------------------------------------------------------------------------
// Packets

// Codes frame row y of the area when only p covers it: p's row inside clip through
// valueOf, value 0 on either side.
void EncodePictureRow(FieldBuffer& f, const Picture& p, const Rect& clip, const Rect& area, int y,
                      const std::array<uint8_t, 256>& valueOf) {
  RunRowCoder coder(f);
  coder.Add(0, clip.x1 - area.x1);
  p.ForRow(y, clip.x1, clip.x2, [&](int, int n, uint8_t pair) { coder.Add(valueOf[pair], n); });
  coder.Add(0, area.x2 - clip.x2);
  coder.End();
}

// The rows of an area that some picture covers (area-relative, inclusive); the others are
// wholly transparent and never touched pixel by pixel.
struct CoveredRows {
  int a1 = 0, a2 = -1, b1 = 0, b2 = -1;
  bool Has(int y) const { return (y >= a1 && y <= a2) || (y >= b1 && y <= b2); }
};

// The control sequences of a packet over area with the chosen slots.
SpuPacketControls ControlsOf(int64_t stamp, const Rect& area, const SlotChoice& slots, bool forced,
                             std::optional<uint16_t> stopDelay) {
  auto pack = [](const std::array<uint8_t, 4>& v) -> std::array<uint8_t, 2> {
    return {static_cast<uint8_t>((v[3] << 4) | v[2]), static_cast<uint8_t>((v[1] << 4) | v[0])};
  };
  SpuPacketControls c;
  c.stamp = stamp;
  c.forced = forced;
  c.color = pack(slots.entries);
  c.contr = pack(slots.opacities);
  c.x1 = area.x1;
  c.y1 = area.y1;
  c.x2 = area.x2;
  c.y2 = area.y2;
  c.stopDelay = stopDelay;
  c.layout = SpuLayout::Compact;
  c.cutRowValue = slots.blankValue;
  return c;
}

// A segment's length in delay units, rounded to nearest, kept inside what the field holds
// as a real stop (1 .. 0xFFFE).
uint16_t StopDelayOf(const ExactSegment& s) {
  const int64_t ticks = TicksBetween(s.start, s.end);
  const int64_t units = (ticks + kDelayUnitTicks / 2) / kDelayUnitTicks;
  return static_cast<uint16_t>(std::clamp<int64_t>(units, 1, 0xFFFE));
}

// ---------------------------------------------------------------------------------------
// Placement

AutoOffset ChooseAutoOffset(const std::vector<ExactSegment>& segments,
                            const std::vector<SubInfo>& prim, const std::vector<SubInfo>& sec,
                            int frameH) {
  AutoOffset r;
  if (sec.empty()) return r;
  int lo = INT32_MIN, hi = INT32_MAX;  // offsets that keep every secondary area in the frame
  int topMost = INT32_MAX;
  for (const SubInfo& s : sec) {
    lo = std::max(lo, -static_cast<int>(s.info.Y1));
    hi = std::min(hi, frameH - 1 - s.info.Y2);
    topMost = std::min(topMost, static_cast<int>(s.info.Y1));
  }
  std::vector<std::pair<int, int>> forbidden;  // inclusive ranges of offsets
  for (const ExactSegment& g : segments) {
    if (g.primary < 0 || g.secondary < 0) continue;
    const ControlInfo& p = prim[g.primary].info;
    const ControlInfo& s = sec[g.secondary].info;
    if (s.X2 < p.X1 || p.X2 < s.X1) continue;
    forbidden.emplace_back(p.Y1 - kAutoOffsetGap - s.Y2, p.Y2 + kAutoOffsetGap - s.Y1);
  }
  std::sort(forbidden.begin(), forbidden.end());
  auto allowed = [&](int o) {
    if (o < lo || o > hi) return false;
    auto it = std::upper_bound(forbidden.begin(), forbidden.end(), std::make_pair(o, INT32_MAX));
    // Ranges are sorted by their start; any one starting at or before o may cover it.
    for (auto k = forbidden.begin(); k != it; ++k)
      if (k->second >= o) return false;
    return true;
  };
  // Candidates: 0, the frame limits and the edges just outside each forbidden range.
  std::vector<int> candidates = {0, lo, hi};
  for (const auto& [a, b] : forbidden) {
    candidates.push_back(a - 1);
    candidates.push_back(b + 1);
  }
  bool found = false;
  int best = 0;
  for (int c : candidates) {
    if (!allowed(c)) continue;
    if (!found || std::abs(c) < std::abs(best) || (std::abs(c) == std::abs(best) && c < best)) {
      best = c;
      found = true;
    }
  }
  if (found) {
    r.offset = best;
  } else {
    r.offset = -topMost;
    r.fits = false;
  }
  return r;
}

std::vector<SubInfo> Infos(const SubtitleStore& store, const std::vector<int32_t>& order) {
  std::vector<SubInfo> out;
  out.reserve(order.size());
  for (int32_t i : order) {
    SubInfo s;
    s.index = i;
    const ByteSpan body = store.Body(i);
    s.info = WalkControlSequence(body, store[i].packet.controlOffset);
    s.forced = s.info.Forced;
    s.stamp = store[i].start;
    out.push_back(s);
  }
  return out;
}

// The whole original packet, when it lies inside the file image.
bool OriginalPacket(const SubtitleStore& store, int32_t i, std::vector<uint8_t>& out) {
  const int64_t from = store[i].packet.offset;
  const int64_t size = static_cast<int64_t>(store[i].packet.spuSize) + kPacketHeaderSize;
  if (from < 0 || from + size > static_cast<int64_t>(store.bytes.size())) return false;
  out.assign(store.bytes.begin() + from, store.bytes.begin() + from + size);
  return true;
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

// What one packet came to.
struct Outcome {
  std::vector<uint8_t> bytes;
  bool copied = false;
  bool reduced = false;
  bool rowCut = false;
  double distance = 0;
};

}  // namespace

ExactMergeResult ExactMerge(const SubtitleStore& primary, const SubtitleStore& secondary,
                            const ExactMergeOptions& options, const ExactMergeHooks& hooks) {
  ExactMergeResult result;
  std::vector<int32_t> pOrder, sOrder;
  const std::vector<ShownInterval> pTimes = ShownIntervals(primary, &pOrder);
  const std::vector<ShownInterval> sTimes = ShownIntervals(secondary, &sOrder);
  const std::vector<SubInfo> prim = Infos(primary, pOrder);
  const std::vector<SubInfo> sec = Infos(secondary, sOrder);
  const std::vector<ExactSegment> segments = PlanExactSegments(pTimes, sTimes, options.snapTicks);
  const int frameW = options.frameWidth, frameH = options.frameHeight;

  if (options.offset) {
    result.offset = *options.offset;
  } else {
    const AutoOffset a = ChooseAutoOffset(segments, prim, sec, frameH);
    result.offset = a.offset;
    result.offsetAuto = true;
    result.offsetFits = a.fits;
  }
  std::array<uint8_t, 16> identity{};
  for (int e = 0; e < 16; ++e) identity[e] = static_cast<uint8_t>(e);
  const std::array<uint8_t, 16> secMap =
      options.secondaryPalette ? NearestEntries(*options.secondaryPalette, options.palette)
                               : identity;
  const bool secondaryAsIs = result.offset == 0 && secMap == identity;

  // The last segment each picture appears in: its decoded form is dropped after that.
  const int32_t total = static_cast<int32_t>(segments.size());
  std::vector<int32_t> pLast(prim.size(), -1), sLast(sec.size(), -1);
  for (int32_t g = 0; g < total; ++g) {
    if (segments[g].primary >= 0) pLast[segments[g].primary] = g;
    if (segments[g].secondary >= 0) sLast[segments[g].secondary] = g;
  }
  // Each picture is decoded once, by the first worker that needs it, and dropped once the
  // packet of the last segment showing it has been written.
  std::vector<std::unique_ptr<Picture>> pPics(prim.size()), sPics(sec.size());
  std::vector<std::once_flag> pOnce(prim.size()), sOnce(sec.size());
  std::vector<int64_t> sOff(sec.size(), 0);
  std::atomic<int64_t> offFrame{0};
  auto primaryPicture = [&](int32_t k) {
    std::call_once(pOnce[k], [&] {
      auto pic = std::make_unique<Picture>();
      const SubInfo& s = prim[k];
      DecodePicture(primary.Body(s.index), s.info, identity, 0, *pic);
      pPics[k] = std::move(pic);
    });
    return pPics[k].get();
  };
  auto secondaryPicture = [&](int32_t k) {
    std::call_once(sOnce[k], [&] {
      auto pic = std::make_unique<Picture>();
      const SubInfo& s = sec[k];
      DecodePicture(secondary.Body(s.index), s.info, secMap, result.offset, *pic);
      sOff[k] = OffFramePixels(*pic, frameW, frameH);
      offFrame += sOff[k];
      sPics[k] = std::move(pic);
    });
    return sPics[k].get();
  };

  // Whether a segment showing one subtitle alone can be that subtitle's own packet.
  auto copyable = [&](int32_t g, const SubInfo& s, const ShownInterval& snappedWhole) {
    const ExactSegment& seg = segments[g];
    if (seg.start != s.stamp || seg.start != snappedWhole.start) return false;
    const bool ownStop = HasOwnStop(s.info.Delay);
    if (!seg.hasEnd) return !ownStop;
    const int64_t stop = AddTicks(s.stamp, static_cast<int64_t>(s.info.Delay) * kDelayUnitTicks);
    if (ownStop && stop == seg.end) return true;
    // Otherwise the next packet must take over exactly at the segment's end.
    const bool nextStartsThere = g + 1 < total && segments[g + 1].start == seg.end;
    return nextStartsThere && (!ownStop || stop >= seg.end);
  };
  // The snapped whole interval of a subtitle is the union of its segments' times.
  std::vector<ShownInterval> pWhole(prim.size()), sWhole(sec.size());
  {
    std::vector<bool> pSeen(prim.size()), sSeen(sec.size());
    for (const ExactSegment& seg : segments) {
      auto add = [&](int32_t k, std::vector<ShownInterval>& whole, std::vector<bool>& seen) {
        if (k < 0) return;
        if (!seen[k]) whole[k] = {seg.start, seg.end, seg.hasEnd};
        whole[k].end = seg.end;
        whole[k].hasEnd = seg.hasEnd;
        seen[k] = true;
      };
      add(seg.primary, pWhole, pSeen);
      add(seg.secondary, sWhole, sSeen);
    }
  }

  auto produce = [&](int32_t g, std::vector<uint8_t>& rowBuf) {
    const ExactSegment& seg = segments[g];
    Outcome o;
    const bool pOn = seg.primary >= 0, sOn = seg.secondary >= 0;
    const Picture* pPic = pOn ? primaryPicture(seg.primary) : nullptr;
    const Picture* sPic = sOn ? secondaryPicture(seg.secondary) : nullptr;
    const ShownInterval* whole = nullptr;
    if (pOn && !sOn) whole = &pWhole[seg.primary];
    if (sOn && !pOn && secondaryAsIs && !sec[seg.secondary].forced && sOff[seg.secondary] == 0)
      whole = &sWhole[seg.secondary];
    if (whole && whole->start == seg.start && whole->end == seg.end &&
        whole->hasEnd == seg.hasEnd) {
      const SubInfo& s = pOn ? prim[seg.primary] : sec[seg.secondary];
      if (copyable(g, s, *whole) && OriginalPacket(pOn ? primary : secondary, s.index, o.bytes)) {
        o.copied = true;
        return o;
      }
    }
    // Lower picture first, then the upper one where it is visible. Secondary pixels outside
    // the frame are left out; a primary is kept as its stream places it.
    struct Layer {
      const Picture* pic = nullptr;
      bool clipToFrame = false;
    };
    Layer lower{pPic, false};
    Layer upper{sPic, true};
    if (options.secondaryUnder) std::swap(lower, upper);
    if (!lower.pic) std::swap(lower, upper);
    const Rect lowerClip = Clip(*lower.pic, lower.clipToFrame, frameW, frameH);
    const Rect upperClip = upper.pic ? Clip(*upper.pic, upper.clipToFrame, frameW, frameH) : Rect{};
    Rect area = Union(lowerClip, upperClip);
    if (area.Empty()) area = {0, 0, 0, 0};  // nothing of it in the frame: one transparent pixel
    const int w = area.x2 - area.x1 + 1;
    CoveredRows covered;
    if (!lowerClip.Empty())
      covered.a1 = lowerClip.y1 - area.y1, covered.a2 = lowerClip.y2 - area.y1;
    if (!upperClip.Empty())
      covered.b1 = upperClip.y1 - area.y1, covered.b2 = upperClip.y2 - area.y1;
    // Pixels per pair from the pictures' own tallies; only where the upper picture hides
    // part of the lower one are pixels looked at before the slots are chosen.
    std::array<uint32_t, 256> counts{};
    AddUses(*lower.pic, lowerClip, counts);
    if (upper.pic) {
      AddUses(*upper.pic, upperClip, counts);
      SubtractHidden(*lower.pic, *upper.pic, Intersect(lowerClip, upperClip), counts);
    }
    uint64_t visible = 0;
    for (int v = 1; v < 256; ++v) visible += counts[v];
    const uint64_t areaPixels = static_cast<uint64_t>(w) * (area.y2 - area.y1 + 1);
    counts[kTransparent] = static_cast<uint32_t>(areaPixels - visible);
    const SlotChoice slots = ChooseSlots(counts, options.palette);

    // A row one picture covers alone is coded from its runs; a row both cover is drawn into
    // rowBuf, lower picture first, and coded from there.
    auto inRows = [](const Rect& clip, int y) {
      return !clip.Empty() && y >= clip.y1 && y <= clip.y2;
    };
    auto codeRow = [&](FieldBuffer& f, int areaRow) {
      if (!covered.Has(areaRow)) return PutEndOfLine(f, slots.valueOf[kTransparent]);
      const int y = area.y1 + areaRow;
      const bool inLower = inRows(lowerClip, y), inUpper = inRows(upperClip, y);
      if (inLower != inUpper) {
        const Picture& p = inLower ? *lower.pic : *upper.pic;
        EncodePictureRow(f, p, inLower ? lowerClip : upperClip, area, y, slots.valueOf);
        return;
      }
      rowBuf.assign(static_cast<size_t>(w), slots.valueOf[kTransparent]);
      if (inLower) DrawRow(*lower.pic, lowerClip, y, area.x1, false, slots.valueOf, rowBuf.data());
      if (inUpper) DrawRow(*upper.pic, upperClip, y, area.x1, true, slots.valueOf, rowBuf.data());
      EncodeValueRow(f, rowBuf.data(), w);
    };
    const bool forced = pOn && prim[seg.primary].forced;
    std::optional<uint16_t> stop;
    if (seg.hasEnd) stop = StopDelayOf(seg);
    const WrittenPacket written =
        WriteSpuPacket(ControlsOf(seg.start, area, slots, forced, stop), codeRow, o.bytes);
    o.rowCut = written.rowsCut > 0;
    o.reduced = slots.reduced;
    o.distance = slots.maxDistance;
    return o;
  };

  // Past 16 threads the one writer is the limit, and each thread widens the window below.
  const unsigned threads = options.threads > 0
                               ? static_cast<unsigned>(options.threads)
                               : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  // Workers take runs of kChunk segments in order and may run `window` chunks ahead of the
  // writer, which bounds the packets and pictures held at once (on 16 threads about 5 MB for
  // the sample streams, even when the writer stalls). Threads meet once per chunk, and only
  // wake one another when the other side waits: a wake-up costs more than a packet.
  constexpr int32_t kChunk = 8;
  const int32_t chunks = (total + kChunk - 1) / kChunk;
  const int32_t window = static_cast<int32_t>(std::max(8u, 2 * threads));
  std::vector<Outcome> outcomes(static_cast<size_t>(window) * kChunk);
  std::vector<char> done(static_cast<size_t>(window), 0);
  std::mutex mutex;
  std::condition_variable ready, room;
  int32_t written = 0;       // chunks the writer is through with
  int32_t writerWaits = -1;  // the chunk the writer sleeps for
  int32_t roomWaiters = 0;   // workers asleep until the writer moves on
  bool stopping = false;
  std::atomic<int32_t> next{0};
  auto work = [&] {
    std::vector<uint8_t> rowBuf;
    for (int32_t c = next++; c < chunks; c = next++) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (!stopping && c >= written + window) {
          ++roomWaiters;
          room.wait(lock, [&] { return stopping || c < written + window; });
          --roomWaiters;
        }
        if (stopping) return;
      }
      const size_t slot = static_cast<size_t>(c % window);
      const int32_t to = std::min(total, (c + 1) * kChunk);
      for (int32_t g = c * kChunk; g < to; ++g)
        outcomes[slot * kChunk + static_cast<size_t>(g - c * kChunk)] = produce(g, rowBuf);
      std::lock_guard<std::mutex> lock(mutex);
      done[slot] = 1;
      if (writerWaits == c) ready.notify_one();
    }
  };
  std::vector<std::thread> pool;
  const unsigned n = static_cast<unsigned>(std::min<int64_t>(threads, std::max(1, chunks)));
  for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
  auto finish = [&](ExactMergeOutcome outcome, std::string message) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    room.notify_all();
    for (std::thread& t : pool) t.join();
    result.outcome = outcome;
    result.message = std::move(message);
    result.offFramePixels = offFrame;
    return result;
  };

  std::string message;
  for (int32_t c = 0; c < chunks; ++c) {
    if (hooks.cancelled && hooks.cancelled()) return finish(ExactMergeOutcome::Cancelled, {});
    const size_t slot = static_cast<size_t>(c % window);
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!done[slot]) {
        writerWaits = c;
        ready.wait(lock, [&] { return done[slot] != 0; });
        writerWaits = -1;
      }
    }
    const int32_t to = std::min(total, (c + 1) * kChunk);
    for (int32_t g = c * kChunk; g < to; ++g) {
      Outcome& o = outcomes[slot * kChunk + static_cast<size_t>(g - c * kChunk)];
      const int32_t number = g + 1;
      if (o.reduced) {
        if (options.strict) {
          return finish(ExactMergeOutcome::Refused,
                        "Error: packet " + std::to_string(number) +
                            " needs more than four colour slots (--strict)");
        }
        if (result.reduced == 0) result.firstReducedAt = number;
        ++result.reduced;
        result.maxDistance = std::max(result.maxDistance, o.distance);
      }
      if (o.rowCut) result.rowCut.push_back(number);
      if (hooks.write && !hooks.write(o.bytes, message))
        return finish(ExactMergeOutcome::Failed, message);
      ++result.segments;
      (o.copied ? result.copied : result.reencoded)++;
      if (hooks.progress) hooks.progress(number, total);
      std::vector<uint8_t>().swap(o.bytes);
      // No later segment shows a picture whose last segment this was.
      const ExactSegment& seg = segments[g];
      if (seg.primary >= 0 && pLast[seg.primary] == g) pPics[seg.primary].reset();
      if (seg.secondary >= 0 && sLast[seg.secondary] == g) sPics[seg.secondary].reset();
    }
    std::lock_guard<std::mutex> lock(mutex);
    done[slot] = 0;
    written = c + 1;
    if (roomWaiters > 0) room.notify_all();
  }
  return finish(ExactMergeOutcome::Written, {});
}

std::string ExactMergeSummary(const ExactMergeResult& r) {
  char distance[32];
  std::snprintf(distance, sizeof distance, "%.1f", r.maxDistance);
  std::string s = std::to_string(r.segments) + " segments written: " + std::to_string(r.copied) +
                  " packets copied unchanged, " + std::to_string(r.reencoded) + " re-encoded, " +
                  std::to_string(r.reduced) + " with reduced colours";
  if (r.reduced > 0) s += std::string(" (largest colour distance ") + distance + ")";
  s += ", " + std::to_string(r.offFramePixels) + " secondary pixels outside the frame";
  return s;
}

}  // namespace tivrano
