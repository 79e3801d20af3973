#include "edit/time_line.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "stream/sup_format.h"

namespace tivrano {

std::vector<ShownInterval> ShownIntervals(const SubtitleStore& store, std::vector<int32_t>* order) {
  struct Entry {
    int64_t start;
    int32_t index;
    std::optional<int64_t> stop;
  };
  std::vector<Entry> entries;
  for (int32_t i = 0; i < store.Count() && store.HasEntry(i); ++i) {
    const ControlInfo& info = store[i].control;
    if (!info.Accepted || !info.HasArea()) continue;
    std::optional<int64_t> stop;
    if (!store.IsDvd()) {
      stop = store[i].stop;  // the set that clears it (PGS), its own stop (HD-DVD)
    } else if (HasOwnStop(info.Delay)) {
      stop = AddTicks(store[i].start, static_cast<int64_t>(info.Delay) * kDelayUnitTicks);
    }
    entries.push_back({store[i].start, i, stop});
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
    if (e.stop) {
      iv.end = *e.stop;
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

namespace {

// A time at which some interval starts or ends, with the latest start among the intervals
// that end there: an end is not snapped onto the boundary its own start went to.
struct Boundary {
  int64_t t;
  int64_t latestStartEnding;
  uint8_t streams;  // kPrimaryBit | kSecondaryBit: whose boundary it is
};
constexpr uint8_t kPrimaryBit = 1, kSecondaryBit = 2;

// Every boundary of both lists, one per time, in time order.
std::vector<Boundary> BoundariesOf(const std::vector<ShownInterval>& primary,
                                   const std::vector<ShownInterval>& secondary) {
  std::vector<Boundary> all;
  for (const auto& [list, bit] : {std::pair{&primary, kPrimaryBit}, {&secondary, kSecondaryBit}}) {
    for (const ShownInterval& iv : *list) {
      all.push_back({iv.start, INT64_MIN, bit});
      if (iv.hasEnd) all.push_back({iv.end, iv.start, bit});
    }
  }
  std::sort(all.begin(), all.end(), [](const Boundary& a, const Boundary& b) { return a.t < b.t; });
  std::vector<Boundary> times;
  for (const Boundary& b : all) {
    if (!times.empty() && times.back().t == b.t) {
      times.back().latestStartEnding =
          std::max(times.back().latestStartEnding, b.latestStartEnding);
      times.back().streams |= b.streams;
    } else {
      times.push_back(b);
    }
  }
  return times;
}

// The boundaries snapped: each to the first of its group (anchorOf), and the anchors left.
struct Snapping {
  std::vector<Boundary> times;
  std::vector<int64_t> anchorOfTime;  // per time
  std::vector<int64_t> anchors;

  int64_t AnchorOf(int64_t t) const {
    const auto it = std::lower_bound(times.begin(), times.end(), t,
                                     [](const Boundary& b, int64_t v) { return b.t < v; });
    return anchorOfTime[static_cast<size_t>(it - times.begin())];
  }
  std::vector<ShownInterval> Snapped(const std::vector<ShownInterval>& list) const {
    std::vector<ShownInterval> out = list;
    for (ShownInterval& iv : out) {
      iv.start = AnchorOf(iv.start);
      if (iv.hasEnd) iv.end = AnchorOf(iv.end);
    }
    return out;
  }
};

// A group takes at most one boundary of each stream: snapping joins the streams, and a stream's
// own times (a start just after its previous end) stay as they are, so its packets can be copied.
Snapping Snap(std::vector<Boundary> times, int64_t snapTicks) {
  Snapping s;
  s.anchorOfTime.resize(times.size());
  uint8_t groupStreams = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    const int64_t t = times[i].t;
    if (!s.anchors.empty()) {
      const int64_t k = s.anchors.back();
      if (TicksBetween(k, t) < snapTicks && times[i].latestStartEnding < k &&
          (groupStreams & times[i].streams) == 0) {
        s.anchorOfTime[i] = k;
        groupStreams |= times[i].streams;
        continue;
      }
    }
    s.anchors.push_back(t);
    s.anchorOfTime[i] = t;
    groupStreams = times[i].streams;
  }
  s.times = std::move(times);
  return s;
}

// The one interval of a list on screen at t, -1 for none; cursor only moves forward.
int32_t ActiveAt(const std::vector<ShownInterval>& list, size_t& cursor, int64_t t) {
  while (cursor < list.size() && list[cursor].hasEnd && list[cursor].end <= t) ++cursor;
  if (cursor < list.size() && list[cursor].start <= t) return static_cast<int32_t>(cursor);
  return -1;
}

// Whether the segment after g starts where g ends.
bool NextStartsAtEnd(const std::vector<ExactSegment>& segments, size_t g) {
  return g + 1 < segments.size() && segments[g].hasEnd && segments[g + 1].start == segments[g].end;
}

// Cuts a stretch too long for one stop delay that nothing ends into pieces of whole delay
// units, as equal as they come, so that each piece's own stop holds it.
void AppendInPieces(const ExactSegment& seg, std::vector<ExactSegment>& out) {
  const int64_t units = (TicksBetween(seg.start, seg.end) + kDelayUnitTicks - 1) / kDelayUnitTicks;
  const int64_t pieces = (units + kLargestStopDelay - 1) / kLargestStopDelay;
  const int64_t piece = (units + pieces - 1) / pieces * kDelayUnitTicks;
  ExactSegment p = seg;
  for (int64_t k = 0; k + 1 < pieces; ++k) {
    p.end = AddTicks(p.start, piece);
    out.push_back(p);
    p.start = p.end;
  }
  p.end = seg.end;
  out.push_back(p);
}

bool LongerThanOneDelay(const ExactSegment& seg) {
  return seg.hasEnd && TicksBetween(seg.start, seg.end) > kLargestStopDelay * kDelayUnitTicks;
}

// The segments with each one too long for a stop delay and ended by nothing in pieces.
std::vector<ExactSegment> WithinOneDelay(std::vector<ExactSegment> segments) {
  bool any = false;
  for (size_t g = 0; g < segments.size(); ++g)
    any = any || (LongerThanOneDelay(segments[g]) && !NextStartsAtEnd(segments, g));
  if (!any) return segments;
  std::vector<ExactSegment> out;
  for (size_t g = 0; g < segments.size(); ++g) {
    if (LongerThanOneDelay(segments[g]) && !NextStartsAtEnd(segments, g))
      AppendInPieces(segments[g], out);
    else
      out.push_back(segments[g]);
  }
  return out;
}

}  // namespace

std::vector<ExactSegment> PlanExactSegments(const std::vector<ShownInterval>& primary,
                                            const std::vector<ShownInterval>& secondary,
                                            int64_t snapTicks) {
  const Snapping snap = Snap(BoundariesOf(primary, secondary), snapTicks);
  const std::vector<ShownInterval> ps = snap.Snapped(primary), ss = snap.Snapped(secondary);
  const std::vector<int64_t>& anchors = snap.anchors;
  std::vector<ExactSegment> segments;
  size_t pc = 0, sc = 0;
  for (size_t a = 0; a < anchors.size(); ++a) {
    ExactSegment seg;
    seg.start = anchors[a];
    seg.hasEnd = a + 1 < anchors.size();
    seg.end = seg.hasEnd ? anchors[a + 1] : 0;
    seg.primary = ActiveAt(ps, pc, seg.start);
    seg.secondary = ActiveAt(ss, sc, seg.start);
    if (seg.primary < 0 && seg.secondary < 0) continue;
    if (!segments.empty()) {
      // The same subtitles on screen as in the stretch before: one stretch.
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
  return WithinOneDelay(std::move(segments));
}

// A segment's length in delay units, rounded to nearest, kept inside what the field holds
// as a real stop (1 .. 0xFFFE).
uint16_t StopDelayOf(const ExactSegment& s) {
  const int64_t ticks = TicksBetween(s.start, s.end);
  const int64_t units = (ticks + kDelayUnitTicks / 2) / kDelayUnitTicks;
  return static_cast<uint16_t>(std::clamp<int64_t>(units, 1, kLargestStopDelay));
}

std::optional<uint16_t> SegmentStopDelay(const std::vector<ExactSegment>& segments, size_t g) {
  const ExactSegment& seg = segments[g];
  if (!seg.hasEnd || (LongerThanOneDelay(seg) && NextStartsAtEnd(segments, g))) return std::nullopt;
  return StopDelayOf(seg);
}

namespace {

std::vector<ShownSubtitle> ShownSubtitles(const SubtitleStore& store,
                                          const std::vector<int32_t>& order) {
  std::vector<ShownSubtitle> out;
  out.reserve(order.size());
  for (int32_t i : order) {
    ShownSubtitle s;
    s.index = i;
    s.info = store[i].control;
    s.stamp = store[i].start;
    out.push_back(s);
  }
  return out;
}

// Each subtitle's snapped whole interval, the union of its segments' times, and its last
// segment.
void MarkWholes(const std::vector<ExactSegment>& segments, int32_t ExactSegment::*which,
                std::vector<ShownInterval>& whole, std::vector<int32_t>& last) {
  std::vector<bool> seen(whole.size());
  for (int32_t g = 0; g < static_cast<int32_t>(segments.size()); ++g) {
    const ExactSegment& seg = segments[static_cast<size_t>(g)];
    const int32_t k = seg.*which;
    if (k < 0) continue;
    if (!seen[k]) whole[k] = {seg.start, seg.end, seg.hasEnd};
    whole[k].end = seg.end;
    whole[k].hasEnd = seg.hasEnd;
    seen[k] = true;
    last[k] = g;
  }
}

}  // namespace

namespace {

// The intervals (and their store indices) without those left out.
void LeaveOut(const std::vector<bool>& leftOut, std::vector<ShownInterval>& times,
              std::vector<int32_t>& order) {
  size_t kept = 0;
  for (size_t k = 0; k < times.size(); ++k) {
    const auto i = static_cast<size_t>(order[k]);
    if (i < leftOut.size() && leftOut[i]) continue;
    times[kept] = times[k];
    order[kept] = order[k];
    ++kept;
  }
  times.resize(kept);
  order.resize(kept);
}

}  // namespace

ExactTimeLine PlanExactTimeLine(const SubtitleStore& primary, const SubtitleStore& secondary,
                                int64_t snapTicks, const std::vector<bool>& leftOut) {
  ExactTimeLine line;
  std::vector<int32_t> pOrder, sOrder;
  const std::vector<ShownInterval> pTimes = ShownIntervals(primary, &pOrder);
  std::vector<ShownInterval> sTimes = ShownIntervals(secondary, &sOrder);
  if (!leftOut.empty()) LeaveOut(leftOut, sTimes, sOrder);
  line.primary = ShownSubtitles(primary, pOrder);
  line.secondary = ShownSubtitles(secondary, sOrder);
  line.segments = PlanExactSegments(pTimes, sTimes, snapTicks);
  line.primaryWhole.resize(line.primary.size());
  line.secondaryWhole.resize(line.secondary.size());
  line.primaryLast.assign(line.primary.size(), -1);
  line.secondaryLast.assign(line.secondary.size(), -1);
  MarkWholes(line.segments, &ExactSegment::primary, line.primaryWhole, line.primaryLast);
  MarkWholes(line.segments, &ExactSegment::secondary, line.secondaryWhole, line.secondaryLast);
  return line;
}

bool SegmentIsOwnPacket(const ExactTimeLine& line, int32_t g, const ShownSubtitle& s,
                        const ShownInterval& whole) {
  const ExactSegment& seg = line.segments[static_cast<size_t>(g)];
  if (whole.start != seg.start || whole.end != seg.end || whole.hasEnd != seg.hasEnd) return false;
  if (seg.start != s.stamp) return false;
  const bool ownStop = HasOwnStop(s.info.Delay);
  if (!seg.hasEnd) return !ownStop;
  const int64_t stop = AddTicks(s.stamp, static_cast<int64_t>(s.info.Delay) * kDelayUnitTicks);
  if (ownStop && stop == seg.end) return true;
  // Otherwise the next packet must take over exactly at the segment's end.
  const bool nextStartsThere = static_cast<size_t>(g) + 1 < line.segments.size() &&
                               line.segments[static_cast<size_t>(g) + 1].start == seg.end;
  return nextStartsThere && (!ownStop || stop >= seg.end);
}

namespace {

// Inclusive ranges of offsets.
using OffsetRange = std::pair<int, int>;

// Per secondary subtitle, the offsets at which it is clear: its frame range less the ranges
// that bring it near a primary shown with it, as sorted disjoint ranges.
std::vector<std::vector<OffsetRange>> ClearOffsets(const ExactTimeLine& line, int frameH) {
  const std::vector<ShownSubtitle>& sec = line.secondary;
  std::vector<std::vector<OffsetRange>> near(sec.size());
  for (const ExactSegment& g : line.segments) {
    if (g.primary < 0 || g.secondary < 0) continue;
    const ControlInfo& p = line.primary[g.primary].info;
    const ControlInfo& s = sec[g.secondary].info;
    if (s.X2 < p.X1 || p.X2 < s.X1) continue;
    near[g.secondary].emplace_back(p.Y1 - kAutoOffsetGap - s.Y2, p.Y2 + kAutoOffsetGap - s.Y1);
  }
  std::vector<std::vector<OffsetRange>> clear(sec.size());
  for (size_t k = 0; k < sec.size(); ++k) {
    std::sort(near[k].begin(), near[k].end());
    int from = -static_cast<int>(sec[k].info.Y1);
    const int to = frameH - 1 - sec[k].info.Y2;
    for (const auto& [a, b] : near[k]) {
      if (a > from) clear[k].emplace_back(from, std::min(a - 1, to));
      from = std::max(from, b + 1);
      if (from > to) break;
    }
    if (from <= to) clear[k].emplace_back(from, to);
    auto empty = [](const OffsetRange& r) { return r.first > r.second; };
    clear[k].erase(std::remove_if(clear[k].begin(), clear[k].end(), empty), clear[k].end());
  }
  return clear;
}

// Whether a is a better offset than b: closer to 0, upwards on a tie.
bool Closer(int a, int b) {
  return std::abs(a) < std::abs(b) || (std::abs(a) == std::abs(b) && a < b);
}

// The offset at which the most subtitles are clear, the closest to 0 among those; the count
// in *most.
int MostClearOffset(const std::vector<std::vector<OffsetRange>>& clear, int32_t* most) {
  std::vector<std::pair<int64_t, int>> edges;  // (offset, +1 where a range starts, -1 past it)
  for (const auto& ranges : clear) {
    for (const auto& [a, b] : ranges) {
      edges.emplace_back(a, 1);
      edges.emplace_back(int64_t{b} + 1, -1);
    }
  }
  std::sort(edges.begin(), edges.end());
  *most = 0;
  int best = 0;
  int32_t count = 0;
  for (size_t i = 0; i < edges.size();) {
    const int64_t at = edges[i].first;
    for (; i < edges.size() && edges[i].first == at; ++i) count += edges[i].second;
    if (i == edges.size() || count == 0) continue;
    // The count holds from at up to the next edge.
    const int c = static_cast<int>(std::clamp<int64_t>(0, at, edges[i].first - 1));
    if (count > *most || (count == *most && Closer(c, best))) {
      *most = count;
      best = c;
    }
  }
  return best;
}

// The clear offset of ranges nearest to offset, upwards on a tie; nullopt when there is none.
std::optional<int> NearestClear(const std::vector<OffsetRange>& ranges, int offset) {
  std::optional<int> best;
  for (const auto& [a, b] : ranges) {
    const int c = std::clamp(offset, a, b);
    const int d = std::abs(c - offset);
    if (!best || d < std::abs(*best - offset) || (d == std::abs(*best - offset) && c < *best))
      best = c;
  }
  return best;
}

}  // namespace

AutoOffset ChooseAutoOffset(const ExactTimeLine& line, int frameH) {
  const std::vector<ShownSubtitle>& sec = line.secondary;
  AutoOffset r;
  if (sec.empty()) return r;
  const std::vector<std::vector<OffsetRange>> clear = ClearOffsets(line, frameH);
  r.offset = MostClearOffset(clear, &r.clears);
  r.fits = r.clears == static_cast<int32_t>(sec.size());
  if (r.clears == 0) {
    int topMost = INT32_MAX;
    for (const ShownSubtitle& s : sec) topMost = std::min(topMost, static_cast<int>(s.info.Y1));
    r.offset = -topMost;
  }
  r.own.assign(sec.size(), r.offset);
  if (r.fits) return r;
  for (size_t k = 0; k < sec.size(); ++k) {
    const std::optional<int> place = NearestClear(clear[k], r.offset);
    if (place == r.offset) continue;
    r.own[k] = place.value_or(-static_cast<int>(sec[k].info.Y1));
    (place ? r.apart : r.atTop)++;
  }
  return r;
}

}  // namespace tivrano
