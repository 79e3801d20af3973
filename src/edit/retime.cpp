/*
 * Changes when the subtitles of a DVD or PGS stream start and stop. Retime works everything out on
 * a Plan first, which keeps the old times beside the new ones: MapTimes, SetStops, LengthenShort
 * and RemoveOverlaps rework the new times in turn, and Check refuses a plan the stream cannot
 * hold. After that a copy of the store's bytes is patched, subtitle by subtitle for DVD and
 * display set by display set for PGS. ReadEditedImage then parses the copy and puts the result
 * into the store, which is only read up to that point, so an error return leaves it as it was.
 */
#include "edit/retime.h"

#include <algorithm>
#include <map>

#include "edit/split_join.h"
#include "pgs/pgs_format.h"
#include "stream/control_parser.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

// Products of two times or a time and a rate pass 64 bits.
__extension__ typedef __int128 Wide;

// Stops at the 64-bit limits instead of wrapping, so a time that ran too far still lies outside
// the range Check accepts.
int64_t Saturated(Wide v) {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// C++ division cuts towards zero, so a negative quotient with a remainder needs one more step
// down: -7 / 2 gives -3, then -4. RoundDiv and CeilDiv build on this and need d > 0 too; RoundDiv
// sends halves up, 7 / 2 to 4 and -7 / 2 to -3.
Wide FloorDiv(Wide n, Wide d) {  // d > 0
  Wide q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}
Wide RoundDiv(Wide n, Wide d) { return FloorDiv(2 * n + d, 2 * d); }
Wide CeilDiv(Wide n, Wide d) { return -FloorDiv(-n, d); }

// t' = to + (t - from) * num / den + shift, to the nearest tick: every time is mapped from its
// own value, so a long stream gathers no drift.
class TimeMap {
 public:
  explicit TimeMap(const Retiming& r, const SubtitleStore& store) : shift_(r.shift) {
    if (r.fps) {
      // The factor is rate a over rate b, kept as a fraction so nothing is rounded early. From
      // 25/1 to 24000/1001 it is 25025 / 24000, which takes 90000 to 93843.75 and so to 93844.
      const FrameRate& a = (*r.fps)[0];
      const FrameRate& b = (*r.fps)[1];
      num_ = Wide{a.num} * b.den;
      den_ = Wide{a.den} * b.num;
    } else if (r.sync) {
      // The line through both points: starts 1000 and 3000 wanted at 2000 and 6000 give from 1000,
      // to 2000 and a slope of 4000 / 2000, so 2000 maps to 4000. The divisor is the distance
      // between the old starts, which is why Retime refuses equal ones before it builds the map.
      const SyncPoint& p = (*r.sync)[0];
      const SyncPoint& q = (*r.sync)[1];
      from_ = store[p.index].start;
      to_ = p.time;
      num_ = Wide{q.time} - p.time;
      den_ = Wide{store[q.index].start} - from_;
    }
    // The divisor is negative when the second sync point names the earlier subtitle. Turning both
    // signs keeps the quotient and meets the d > 0 that FloorDiv needs.
    if (den_ < 0) {
      num_ = -num_;
      den_ = -den_;
    }
  }
  int64_t operator()(int64_t t) const {
    return Saturated(to_ + RoundDiv((Wide{t} - from_) * num_, den_) + shift_);
  }

 private:
  Wide from_ = 0, to_ = 0, num_ = 1, den_ = 1;
  int64_t shift_ = 0;
};

// One display set of a PGS image: its composition segment, its time and its segments up to
// the end segment.
struct DisplaySet {
  int64_t offset = 0;
  uint32_t pts = 0;
  std::vector<int64_t> segments;
};

std::vector<DisplaySet> DisplaySetsOf(ByteSpan image) {
  std::vector<DisplaySet> sets;
  bool open = false;
  for (size_t at = 0; at < image.size;) {
    const auto h = ParsePgsSegmentHeader(image.data + at, image.size - at);
    // A segment whose payload would run past the image counts as damage as well, so the offsets
    // collected here have a whole segment behind them.
    if (!h || at + kPgsSegmentHeaderSize + h->size > image.size) {
      ++at;  // damage: the bytes stay as they are, as the reader skips them
      while (at < image.size && !LooksLikePgs(image.data + at, image.size - at)) ++at;
      continue;
    }
    const auto type = static_cast<PgsSegmentType>(h->type);
    if (type == PgsSegmentType::Composition) {
      sets.push_back({static_cast<int64_t>(at), h->pts, {}});
      // Segments ahead of the first composition, or between an end segment and the next
      // composition, join no set, so their time stamps are never moved.
      open = true;
    }
    if (open) sets.back().segments.push_back(static_cast<int64_t>(at));
    if (type == PgsSegmentType::End) open = false;
    at += kPgsSegmentHeaderSize + h->size;
  }
  return sets;
}

// Old and new times of every subtitle; a stop only where the subtitle has one of its own (a
// DVD stop delay, a PGS set that clears it), not where the next one replaces it.
struct Plan {
  std::vector<bool> selected;
  std::vector<int64_t> oldStart, start;
  std::vector<std::optional<int64_t>> oldStop, stop;
  std::vector<int> clearingSet;  // PGS: the set that clears subtitle i; -1 for none
  std::vector<DisplaySet> sets;  // PGS
  std::vector<int> setOf;        // PGS: subtitle i's own set
  int64_t quantum = 1;           // DVD stops lie on whole delay units after the start
};

std::string Numbered(int32_t i) { return "subtitle " + std::to_string(i + 1); }

void FindPgsSets(const SubtitleStore& store, Plan& plan) {
  plan.sets = DisplaySetsOf(store.bytes);
  std::map<int64_t, int> setAt;
  for (size_t k = 0; k < plan.sets.size(); ++k) setAt[plan.sets[k].offset] = static_cast<int>(k);
  const int32_t n = store.Count();
  plan.setOf.assign(static_cast<size_t>(n), -1);
  plan.clearingSet.assign(static_cast<size_t>(n), -1);
  for (int32_t i = 0; i < n; ++i) {
    const auto found = setAt.find(store[i].packet.offset);
    if (found != setAt.end()) plan.setOf[static_cast<size_t>(i)] = found->second;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int own = plan.setOf[static_cast<size_t>(i)];
    // The clearing set is sought only between this subtitle's own set and the next subtitle's:
    // with own sets 0 and 3, sets 1 and 2 are tried and the first stamped with the stop wins. A
    // stop that only set 3 carries is the next subtitle's start and leaves -1 here. The last
    // subtitle searches to the end of the stream.
    const int next = i + 1 < n ? plan.setOf[static_cast<size_t>(i) + 1] : INT32_MAX;
    if (own < 0 || !store[i].stop) continue;
    for (int k = own + 1; k < next && k < static_cast<int>(plan.sets.size()); ++k) {
      if (plan.sets[static_cast<size_t>(k)].pts == *store[i].stop) {
        plan.clearingSet[static_cast<size_t>(i)] = k;
        break;
      }
    }
  }
}

Plan StartPlan(const SubtitleStore& store, const Retiming& r) {
  Plan plan;
  const auto n = static_cast<size_t>(store.Count());
  plan.selected.assign(n, false);
  // Indices outside the store are dropped, and duplicates set the same flag again.
  for (const int32_t i : r.selection) {
    if (store.Has(i)) plan.selected[static_cast<size_t>(i)] = true;
  }
  if (store.kind == StreamKind::Pgs) {
    FindPgsSets(store, plan);
  } else {
    plan.quantum = kDelayUnitTicks;
  }
  for (size_t i = 0; i < n; ++i) {
    const Subtitle& s = store[static_cast<int32_t>(i)];
    plan.oldStart.push_back(s.start);
    const bool own = store.IsDvd() ? s.stop.has_value() : plan.clearingSet[i] >= 0;
    plan.oldStop.push_back(own ? s.stop : std::nullopt);
  }
  // Starting from the old times is what keeps unselected subtitles still: the later steps skip
  // them, and Check sees them as not moved.
  plan.start = plan.oldStart;
  plan.stop = plan.oldStop;
  return plan;
}

// A stop on the stream's grid after start: q * round, up or down.
int64_t OnGrid(int64_t start, Wide span, int64_t q, int mode) {
  // The grid is counted from the subtitle's own start, not from time 0. With q 1000, a start of
  // 500 and a span of 2400, the nearest and the lower stop are 2500 and the upper one is 3500.
  const Wide units = mode < 0 ? FloorDiv(span, q) : mode > 0 ? CeilDiv(span, q) : RoundDiv(span, q);
  return Saturated(Wide{start} + units * q);
}

void MapTimes(Plan& plan, const TimeMap& map) {
  for (size_t i = 0; i < plan.start.size(); ++i) {
    if (!plan.selected[i]) continue;
    plan.start[i] = map(plan.oldStart[i]);
    if (!plan.oldStop[i]) continue;
    // The stop is mapped as a time of its own, so a rate change stretches the duration too.
    // Rounding comes after, because the units are counted from the new start.
    const int64_t stop = map(*plan.oldStop[i]);
    // A stop keeps at least one unit: a delay of 0 would mean none.
    plan.stop[i] = std::max(OnGrid(plan.start[i], Wide{stop} - plan.start[i], plan.quantum, 0),
                            plan.start[i] + plan.quantum);
  }
}

// A stop given outright, on the grid after the start; one at or before the start is refused.
std::string SetStops(Plan& plan, int64_t stop) {
  for (size_t i = 0; i < plan.start.size(); ++i) {
    if (!plan.selected[i] || !plan.stop[i]) continue;
    // Compared with the start after the map, as stop is a time on the new scale. The plan may be
    // half changed on this return, but Retime then drops it.
    if (stop <= plan.start[i])
      return "Error: " + Numbered(static_cast<int32_t>(i)) + " would stop at " +
             TimecodeText(stop) + ", not after its start at " + TimecodeText(plan.start[i]);
    // A stop less than half a unit after the start would round back onto it; the maximum lifts it
    // to one unit.
    plan.stop[i] = std::max(OnGrid(plan.start[i], Wide{stop} - plan.start[i], plan.quantum, 0),
                            plan.start[i] + plan.quantum);
  }
  return {};
}

void LengthenShort(Plan& plan, int64_t minDuration) {
  const int64_t q = plan.quantum;
  for (size_t i = 0; i < plan.start.size(); ++i) {
    if (!plan.selected[i] || !plan.stop[i]) continue;
    if (*plan.stop[i] - plan.start[i] >= minDuration) continue;
    // Rounded up so that the minimum is really reached, then held to the last grid point not past
    // the next start. With q 1000, start 0, stop 1000, a minimum of 2500 and the next start at
    // 2200, the target falls from 3000 to 2000.
    int64_t target = OnGrid(plan.start[i], minDuration, q, 1);
    if (i + 1 < plan.start.size())
      target =
          std::min(target, OnGrid(plan.start[i], Wide{plan.start[i + 1]} - plan.start[i], q, -1));
    // The limit above can lie before the present stop when two subtitles already overlap; the
    // maximum keeps this step from shortening anything.
    plan.stop[i] = std::max(*plan.stop[i], target);
  }
}

void RemoveOverlaps(Plan& plan, std::vector<std::string>& warnings) {
  const int64_t q = plan.quantum;
  for (size_t i = 0; i + 1 < plan.start.size(); ++i) {
    if (!plan.selected[i] || !plan.stop[i] || *plan.stop[i] <= plan.start[i + 1]) continue;
    const int64_t cut = OnGrid(plan.start[i], Wide{plan.start[i + 1]} - plan.start[i], q, -1);
    // When the next subtitle starts less than one unit later, the cut falls on the start itself.
    // That would be a delay of 0, so the overlap stays and a warning tells of it.
    if (cut > plan.start[i]) {
      plan.stop[i] = cut;
    } else {
      warnings.push_back(Numbered(static_cast<int32_t>(i)) + " starts with " +
                         Numbered(static_cast<int32_t>(i) + 1) + ": it keeps its length over it");
    }
  }
}

std::string TimeText(int64_t t) { return TimecodeText(t) + " (" + std::to_string(t) + " ticks)"; }

std::string Check(const Plan& plan, const SubtitleStore& store) {
  const int64_t limit = TimeLimitOf(store);
  const std::string hold =
      store.kind == StreamKind::Pgs ? "PGS time stamps hold" : "DVD time stamps hold";
  const std::string range = hold + " 0 to " + TimecodeText(limit - 1);
  for (size_t i = 0; i < plan.start.size(); ++i) {
    const auto n = static_cast<int32_t>(i);
    const bool moved = plan.start[i] != plan.oldStart[i] || plan.stop[i] != plan.oldStop[i];
    // Subtitles that keep their times are not checked, so odd times already in the stream do not
    // block an edit elsewhere.
    if (!moved) continue;
    for (const int64_t t : {plan.start[i], plan.stop[i].value_or(plan.start[i])}) {
      if (t < 0 || t >= limit)
        return "Error: " + Numbered(n) + " would " + (t == plan.start[i] ? "start" : "stop") +
               " at " + TimeText(t) + "; " + range;
    }
    // Both neighbours are compared because one that did not move skips its own turn in this loop.
    // Equal starts pass.
    if (i > 0 && plan.start[i] < plan.start[i - 1])
      return "Error: " + Numbered(n) + " would start at " + TimeText(plan.start[i]) + ", before " +
             Numbered(n - 1) + " at " + TimeText(plan.start[i - 1]) +
             "; a retime keeps the subtitles in their order";
    if (i + 1 < plan.start.size() && plan.start[i + 1] < plan.start[i])
      return "Error: " + Numbered(n) + " would start at " + TimeText(plan.start[i]) + ", after " +
             Numbered(n + 1) + " at " + TimeText(plan.start[i + 1]) +
             "; a retime keeps the subtitles in their order";
    // kNoStopDelay is the value that marks a missing stop, so the longest real delay is one unit
    // less.
    if (store.IsDvd() && plan.stop[i] &&
        (*plan.stop[i] - plan.start[i]) / kDelayUnitTicks >= kNoStopDelay)
      return "Error: " + Numbered(n) + " would last " +
             TimecodeText(*plan.stop[i] - plan.start[i]) +
             ", longer than a DVD stop delay holds (" +
             TimecodeText((kNoStopDelay - 1) * kDelayUnitTicks) + ")";
  }
  return {};
}

void PutLE64(std::vector<uint8_t>& image, int64_t at, int64_t v) {
  // A field that does not fit wholly inside the image is left unwritten, here and in PutBE;
  // neither ever grows the image.
  if (at < 0 || at + 8 > static_cast<int64_t>(image.size())) return;
  for (int k = 0; k < 8; ++k)
    image[static_cast<size_t>(at + k)] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k));
}

void PutBE(std::vector<uint8_t>& image, int64_t at, uint64_t v, int bytes) {
  if (at < 0 || at + bytes > static_cast<int64_t>(image.size())) return;
  for (int k = 0; k < bytes; ++k)
    image[static_cast<size_t>(at + k)] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - k)));
}

// DVD: the packet's time stamp, the last sequence's delay for the new stop, and the delays
// of the sequences before it mapped as the start was (never past the stop).
void PatchDvdSubtitle(const SubtitleStore& store, int32_t i, const Plan& plan, const TimeMap& map,
                      std::vector<uint8_t>& image) {
  const auto u = static_cast<size_t>(i);
  const Subtitle& s = store[i];
  if (plan.start[u] != plan.oldStart[u]) PutLE64(image, s.packet.offset + 2, plan.start[u]);
  PatchSites sites;
  WalkControlSequence(store.Body(i), s.packet.controlOffset, &sites);
  if (sites.delay.empty()) return;
  // The new last delay; -1 where the subtitle has no stop of its own.
  const int64_t last = plan.stop[u] ? (*plan.stop[u] - plan.start[u]) / kDelayUnitTicks : -1;
  for (size_t k = 0; k < sites.delay.size(); ++k) {
    // The walk gives positions within the packet's body, while the patch needs them within the
    // whole image.
    const int64_t at = s.packet.bodyOffset + sites.delay[k];
    const bool isLast = k + 1 == sites.delay.size();
    if (isLast && last >= 0) {
      PutBE(image, at, static_cast<uint64_t>(last), 2);
      continue;
    }
    // Read from the store, not from the image being patched, so the old delay is what gets mapped.
    const uint16_t d = ReadBE16(store.bytes.data() + at);
    if (d == 0 || d == kNoStopDelay || !plan.selected[u]) continue;
    // The delay is turned into a time, mapped, and measured again from the new start. With units
    // of 1000, a start of 10000, a delay of 4 and a map that doubles, 14000 goes to 28000 and the
    // start to 20000, so the new delay is 8. If the stop is set to 5 units, the clamp makes it 5.
    int64_t nd = Saturated(
        RoundDiv(Wide{map(s.start + d * kDelayUnitTicks)} - plan.start[u], kDelayUnitTicks));
    nd = std::clamp<int64_t>(nd, 1, last >= 0 ? last : kNoStopDelay - 1);
    PutBE(image, at, static_cast<uint64_t>(nd), 2);
  }
}

// PGS: every segment of a set moves by its set's shift, DTS with PTS (a DTS of 0 stays).
void MoveSet(const DisplaySet& set, int64_t newPts, int64_t limit, std::vector<uint8_t>& image) {
  // The shift is measured at the composition's PTS and added to each segment, so the spacing
  // inside the set survives.
  const int64_t delta = newPts - set.pts;
  if (delta == 0) return;
  for (const int64_t at : set.segments) {
    const uint8_t* p = image.data() + at;
    const int64_t pts = PgsU32(p + 2), dts = PgsU32(p + 6);
    // Check covers only the subtitles' starts and stops. A segment stamped earlier than its
    // composition could still pass 0 here, and the clamp keeps it from wrapping round in its 32
    // bits.
    PutBE(image, at + 2, static_cast<uint64_t>(std::clamp<int64_t>(pts + delta, 0, limit - 1)), 4);
    if (dts != 0)
      PutBE(image, at + 6, static_cast<uint64_t>(std::clamp<int64_t>(dts + delta, 0, limit - 1)),
            4);
  }
}

// The new time of a set that neither starts nor clears a subtitle (a repeat for decoders that
// join late, an extra clearing set): moved with the subtitle it follows, kept inside its span.
int64_t OtherSetTime(const Plan& plan, int32_t owner, uint32_t pts, const TimeMap& map,
                     int64_t limit) {
  // Sets ahead of the first subtitle move as it does and may not pass its new start.
  if (owner < 0) {
    const int64_t delta = plan.start.empty() ? 0 : plan.start[0] - plan.oldStart[0];
    return std::clamp<int64_t>(int64_t{pts} + delta, 0,
                               plan.start.empty() ? limit - 1 : plan.start[0]);
  }
  const auto u = static_cast<size_t>(owner);
  const int64_t next = u + 1 < plan.start.size() ? plan.start[u + 1] : limit - 1;
  // A set at or after the old stop belongs to the cleared screen, so it follows the stop and stays
  // between it and the next start.
  if (plan.stop[u] && pts >= *plan.oldStop[u])
    return std::clamp<int64_t>(pts + (*plan.stop[u] - *plan.oldStop[u]), *plan.stop[u],
                               std::max(*plan.stop[u], next));
  // With a shift of 1000 and a start moved from 1000 to 2000, a repeat at 1500 goes to 2500; if
  // the stop was set to 2200, the clamp puts it there.
  const int64_t mapped = plan.selected[u] ? map(pts) : pts + (plan.start[u] - plan.oldStart[u]);
  return std::clamp<int64_t>(mapped, plan.start[u],
                             plan.stop[u].value_or(std::max(plan.start[u], next)));
}

void PatchPgs(const Plan& plan, const TimeMap& map, int64_t limit, std::vector<uint8_t>& image) {
  // Turns the plan's subtitle-to-set tables round, since the sets are patched in stream order.
  std::vector<int32_t> startsAt(plan.sets.size(), -1), clears(plan.sets.size(), -1);
  for (size_t i = 0; i < plan.setOf.size(); ++i) {
    if (plan.setOf[i] >= 0) startsAt[static_cast<size_t>(plan.setOf[i])] = static_cast<int32_t>(i);
    if (plan.clearingSet[i] >= 0)
      clears[static_cast<size_t>(plan.clearingSet[i])] = static_cast<int32_t>(i);
  }
  // The subtitle started most recently; OtherSetTime places the sets in between by it, so this
  // must be carried from set to set.
  int32_t owner = -1;
  for (size_t k = 0; k < plan.sets.size(); ++k) {
    const DisplaySet& set = plan.sets[k];
    int64_t pts = 0;
    if (startsAt[k] >= 0) {
      owner = startsAt[k];
      pts = plan.start[static_cast<size_t>(owner)];
    } else if (clears[k] >= 0) {
      pts = *plan.stop[static_cast<size_t>(clears[k])];
    } else {
      pts = OtherSetTime(plan, owner, set.pts, map, limit);
    }
    MoveSet(set, pts, limit, image);
  }
}

}  // namespace

// One past the last time that fits: callers compare with >= and clamp to the limit less 1.
int64_t TimeLimitOf(const SubtitleStore& store) {
  return store.kind == StreamKind::Pgs ? int64_t{1} << 32 : int64_t{1} << 33;
}

RetimeResult Retime(SubtitleStore& store, const Retiming& r) {
  RetimeResult result;
  if (store.kind == StreamKind::HdDvdSup) {
    result.error = "Error: an HD-DVD SUP stream cannot be retimed; DVD and Blu-ray PGS ones can";
    return result;
  }
  if (r.sync && ((*r.sync)[0].index == (*r.sync)[1].index ||
                 store[(*r.sync)[0].index].start == store[(*r.sync)[1].index].start)) {
    result.error = "Error: the two sync points need subtitles that start at different times";
    return result;
  }
  const TimeMap map(r, store);
  Plan plan = StartPlan(store, r);
  MapTimes(plan, map);
  if (r.stop) {
    if (std::string e = SetStops(plan, *r.stop); !e.empty()) {
      result.error = std::move(e);
      return result;
    }
  }
  if (r.minDuration > 0) LengthenShort(plan, r.minDuration);
  if (r.fixOverlaps) RemoveOverlaps(plan, result.warnings);
  if (std::string e = Check(plan, store); !e.empty()) {
    result.error = std::move(e);
    return result;
  }
  std::vector<uint8_t> image = store.bytes.ToVector();
  for (int32_t i = 0; i < store.Count(); ++i) {
    const auto u = static_cast<size_t>(i);
    const bool moved = plan.start[u] != plan.oldStart[u] || plan.stop[u] != plan.oldStop[u];
    result.retimed += moved ? 1 : 0;
    // A selected subtitle is patched even when its start and stop came out unchanged, as delays
    // between them may still map to new values.
    if (store.IsDvd() && (moved || plan.selected[u])) PatchDvdSubtitle(store, i, plan, map, image);
  }
  if (store.kind == StreamKind::Pgs) PatchPgs(plan, map, TimeLimitOf(store), image);
  result.ok = ReadEditedImage(std::move(image), store, result.error);
  return result;
}

}  // namespace tivrano
