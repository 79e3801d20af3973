#include "edit/exact_merge.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "compose/layers.h"
#include "compose/run_picture.h"
#include "compose/slots.h"
#include "edit/composed_packet.h"
#include "platform/ordered_workers.h"
#include "stream/control_parser.h"

namespace tivrano {

namespace {

// ---------------------------------------------------------------------------------------
// Segments

// The whole original packet, when it lies inside the file image.
bool OriginalPacket(const SubtitleStore& store, int32_t i, std::vector<uint8_t>& out) {
  const int64_t from = store[i].packet.offset;
  const int64_t size = static_cast<int64_t>(store[i].packet.spuSize) + kPacketHeaderSize;
  if (from < 0 || from + size > static_cast<int64_t>(store.bytes.size())) return false;
  out.assign(store.bytes.begin() + from, store.bytes.begin() + from + size);
  return true;
}

// What one packet came to.
struct Outcome {
  std::vector<uint8_t> bytes;
  bool copied = false;
  bool reduced = false;
  bool rowCut = false;
  double distance = 0;
};

std::array<uint8_t, 16> IdentityEntries() {
  std::array<uint8_t, 16> identity{};
  for (int e = 0; e < 16; ++e) identity[e] = static_cast<uint8_t>(e);
  return identity;
}

int64_t VisiblePixels(const RunPicture& p) {
  int64_t n = 0;
  for (size_t v = 0; v < p.uses.size(); ++v)
    if (p.pairOf[v] != kTransparentPair) n += p.uses[v];
  return n;
}

// "2, 3, 5-7": three or more in a row as a range.
std::string NumberList(const std::vector<int32_t>& numbers) {
  std::string s;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (j < i + 2) j = i;
    if (!s.empty()) s += ", ";
    s += std::to_string(numbers[i]);
    if (j > i) s += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return s;
}

// Copies or composes the packet of each segment, on any thread. Each picture is decoded once,
// by the first thread that needs it, and dropped once the packet of the last segment
// showing it has been taken (Done); its buffers then go to the next picture decoded.
class SegmentProducer {
 public:
  SegmentProducer(const SubtitleStore& primary, const SubtitleStore& secondary,
                  const ExactTimeLine& line, const ExactMergeOptions& options,
                  const SecondaryPlacement& placement)
      : primary_(primary),
        secondary_(secondary),
        line_(line),
        options_(options),
        frame_{options.frameWidth, options.frameHeight},
        placement_(placement),
        identity_(IdentityEntries()),
        secMap_(options.secondaryPalette
                    ? NearestEntries(*options.secondaryPalette, options.palette)
                    : identity_),
        secondaryMapped_(secMap_ != identity_),
        pPics_(line.primary.size()),
        sPics_(line.secondary.size()),
        pOnce_(line.primary.size()),
        sOnce_(line.secondary.size()),
        sOff_(line.secondary.size(), 0),
        sVisible_(line.secondary.size(), 0) {}

  Outcome Produce(int32_t g, std::vector<uint8_t>& rowBuf) {
    Outcome o;
    if (CopyOwnPacket(g, o)) return o;  // its picture is not decoded at all
    const ExactSegment& seg = line_.segments[static_cast<size_t>(g)];
    const RunPicture* p = seg.primary >= 0 ? PrimaryPicture(seg.primary) : nullptr;
    const RunPicture* s = seg.secondary >= 0 ? SecondaryPicture(seg.secondary) : nullptr;
    return Compose(g, p, s, rowBuf);
  }

  // The packet of segment g is written: no later segment shows a picture whose last one it was.
  void Done(int32_t g) {
    const ExactSegment& seg = line_.segments[static_cast<size_t>(g)];
    if (seg.primary >= 0 && line_.primaryLast[seg.primary] == g) Recycle(pPics_[seg.primary]);
    if (seg.secondary >= 0 && line_.secondaryLast[seg.secondary] == g)
      Recycle(sPics_[seg.secondary]);
  }

  int64_t OffFrame() const { return offFrame_; }

  // Adds the secondary subtitles decoded so far that lie wholly or partly outside the frame
  // to those the time line left out; each list in order.
  void ListOutside(ExactMergeResult& r) const {
    for (size_t k = 0; k < sOff_.size(); ++k) {
      if (sOff_[k] == 0) continue;
      const int32_t number = line_.secondary[k].index + 1;
      (sOff_[k] == sVisible_[k] ? r.secondaryOutside : r.secondaryPartlyOutside).push_back(number);
    }
    std::sort(r.secondaryOutside.begin(), r.secondaryOutside.end());
    std::sort(r.secondaryPartlyOutside.begin(), r.secondaryPartlyOutside.end());
  }

 private:
  // A picture dropped earlier, its buffers kept, or a new one.
  std::unique_ptr<RunPicture> SparePicture() {
    std::lock_guard<std::mutex> lock(spareMutex_);
    if (spare_.empty()) return std::make_unique<RunPicture>();
    std::unique_ptr<RunPicture> pic = std::move(spare_.back());
    spare_.pop_back();
    return pic;
  }

  void Recycle(std::unique_ptr<RunPicture>& pic) {
    if (!pic) return;
    std::lock_guard<std::mutex> lock(spareMutex_);
    spare_.push_back(std::move(pic));
  }

  const RunPicture* PrimaryPicture(int32_t k) {
    std::call_once(pOnce_[k], [&] {
      std::unique_ptr<RunPicture> pic = SparePicture();
      const ShownSubtitle& s = line_.primary[k];
      DecodeRunPicture(primary_.Body(s.index), s.info, identity_, 0, *pic);
      pPics_[k] = std::move(pic);
    });
    return pPics_[k].get();
  }

  const RunPicture* SecondaryPicture(int32_t k) {
    std::call_once(sOnce_[k], [&] {
      std::unique_ptr<RunPicture> pic = SparePicture();
      const ShownSubtitle& s = line_.secondary[k];
      DecodeRunPicture(secondary_.Body(s.index), s.info, secMap_, placement_.OffsetOf(s.index),
                       *pic);
      sOff_[k] = OffFramePixels(*pic, frame_);
      sVisible_[k] = VisiblePixels(*pic);
      offFrame_ += sOff_[k];
      sPics_[k] = std::move(pic);
    });
    return sPics_[k].get();
  }

  // A segment that shows one subtitle alone over the whole of its time is that subtitle's
  // packet as it stands, if nothing about its picture changes (a secondary moved, recoloured,
  // forced or partly outside the frame is composed).
  bool CopyOwnPacket(int32_t g, Outcome& o) {
    const ExactSegment& seg = line_.segments[static_cast<size_t>(g)];
    const bool pOn = seg.primary >= 0, sOn = seg.secondary >= 0;
    if (pOn == sOn) return false;
    if (sOn && !SecondaryAsIs(seg.secondary)) return false;
    const ShownSubtitle& s = pOn ? line_.primary[seg.primary] : line_.secondary[seg.secondary];
    const ShownInterval& whole =
        pOn ? line_.primaryWhole[seg.primary] : line_.secondaryWhole[seg.secondary];
    if (!SegmentIsOwnPacket(line_, g, s, whole) ||
        !OriginalPacket(pOn ? primary_ : secondary_, s.index, o.bytes))
      return false;
    o.copied = true;
    return true;
  }

  // Whether secondary k shows as its own packet does: not moved, recoloured, forced or partly
  // outside the frame. Only a picture whose area reaches outside is decoded to tell.
  bool SecondaryAsIs(int32_t k) {
    const ShownSubtitle& s = line_.secondary[k];
    if (secondaryMapped_ || placement_.OffsetOf(s.index) != 0 || s.info.Forced) return false;
    if (AreaInsideFrame(s.info)) return true;
    SecondaryPicture(k);
    return sOff_[k] == 0;
  }

  bool AreaInsideFrame(const ControlInfo& info) const {
    return !info.HasArea() ||
           (info.X1 >= 0 && info.Y1 >= 0 && info.X2 < frame_.width && info.Y2 < frame_.height);
  }

  Outcome Compose(int32_t g, const RunPicture* p, const RunPicture* s,
                  std::vector<uint8_t>& rowBuf) const {
    const ExactSegment& seg = line_.segments[static_cast<size_t>(g)];
    const LayerComposition c = ComposeLayers(p, s, options_.secondaryUnder, frame_);
    const SlotChoice slots = ChooseSlots(c.uses, options_.palette);
    ComposedTiming timing;
    timing.stamp = seg.start;
    timing.forced = seg.primary >= 0 && line_.primary[seg.primary].info.Forced;
    timing.stopDelay = SegmentStopDelay(line_.segments, static_cast<size_t>(g));
    Outcome o;
    const WrittenPacket written = WriteComposedPacket(c, slots, timing, rowBuf, o.bytes);
    o.rowCut = written.rowsCut > 0;
    o.reduced = slots.reduced;
    o.distance = slots.maxDistance;
    return o;
  }

  const SubtitleStore& primary_;
  const SubtitleStore& secondary_;
  const ExactTimeLine& line_;
  const ExactMergeOptions& options_;
  const Frame frame_;
  const SecondaryPlacement& placement_;
  const std::array<uint8_t, 16> identity_, secMap_;
  const bool secondaryMapped_;
  std::vector<std::unique_ptr<RunPicture>> pPics_, sPics_;
  std::vector<std::once_flag> pOnce_, sOnce_;
  // Pictures no segment shows any more, whose buffers the next decodes reuse.
  std::mutex spareMutex_;
  std::vector<std::unique_ptr<RunPicture>> spare_;
  // Per secondary picture: its visible pixels outside the frame, and in all.
  std::vector<int64_t> sOff_, sVisible_;
  std::atomic<int64_t> offFrame_{0};
};

// Whether a secondary subtitle moved down by offset lies wholly outside the frame.
bool WhollyOffFrame(const ControlInfo& info, int offset, const Frame& frame) {
  return info.X1 >= frame.width || info.Y1 + offset >= frame.height || info.Y2 + offset < 0;
}

// The time line with the secondary placed. A secondary subtitle wholly outside the frame
// shows nothing, so it leaves the time line: it takes no colour slot and cuts no stretch of
// a primary, which may then keep its own packet; its visible pixels count as left out.
ExactTimeLine PlanPlaced(const SubtitleStore& primary, const SubtitleStore& secondary,
                         const ExactMergeOptions& options, SecondaryPlacement& placement,
                         ExactMergeResult& result) {
  ExactTimeLine line = PlanExactTimeLine(primary, secondary, options.snapTicks);
  placement = PlaceSecondary(line, secondary.Count(), options.offset, options.frameHeight, result);
  const Frame frame{options.frameWidth, options.frameHeight};
  std::vector<bool> leftOut;
  RunPicture pic;
  for (const ShownSubtitle& s : line.secondary) {
    const int offset = placement.OffsetOf(s.index);
    if (!WhollyOffFrame(s.info, offset, frame)) continue;
    if (leftOut.empty()) leftOut.resize(static_cast<size_t>(secondary.Count()));
    leftOut[static_cast<size_t>(s.index)] = true;
    DecodeRunPicture(secondary.Body(s.index), s.info, IdentityEntries(), offset, pic);
    const int64_t lost = OffFramePixels(pic, frame);
    result.offFramePixels += lost;
    if (lost > 0) result.secondaryOutside.push_back(s.index + 1);
  }
  if (leftOut.empty()) return line;
  return PlanExactTimeLine(primary, secondary, options.snapTicks, leftOut);
}

// Past 16 threads the one writer is the limit, and each thread widens the window. Workers
// take runs of 8 segments and may run `window` runs ahead of the writer, which bounds the
// packets and pictures held at once (on 16 threads about 5 MB for the sample streams, even
// when the writer stalls).
constexpr int32_t kSegmentChunk = 8;

// Asked for n threads, the writer is one of them: it codes what no worker has claimed.
OrderedWorkOptions SegmentWork(int asked) {
  const unsigned workers = asked > 0 ? static_cast<unsigned>(asked - 1)
                                     : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  return {static_cast<int>(workers), kSegmentChunk,
          static_cast<int32_t>(std::max(8u, 2 * workers))};
}

// Counts packet `number` into result; false when --strict refuses it.
bool Tally(const Outcome& o, int32_t number, bool strict, ExactMergeResult& result) {
  if (o.reduced) {
    if (strict) return false;
    if (result.reduced == 0) result.firstReducedAt = number;
    ++result.reduced;
    result.maxDistance = std::max(result.maxDistance, o.distance);
  }
  if (o.rowCut) result.rowCut.push_back(number);
  return true;
}

}  // namespace

SecondaryPlacement PlaceSecondary(const ExactTimeLine& line, int32_t secondaryCount,
                                  std::optional<int> offset, int frameHeight,
                                  SecondaryPlaced& placed) {
  SecondaryPlacement placement;
  if (offset) {
    placement.offset = placed.offset = *offset;
    return placement;
  }
  const AutoOffset a = ChooseAutoOffset(line, frameHeight);
  placement.offset = placed.offset = a.offset;
  placed.offsetAuto = true;
  placed.offsetFits = a.fits;
  placed.offsetClears = a.clears;
  placed.placedApart = a.apart;
  placed.placedAtTop = a.atTop;
  if (a.apart + a.atTop > 0) {
    placement.own.assign(static_cast<size_t>(secondaryCount), a.offset);
    for (size_t k = 0; k < line.secondary.size(); ++k)
      placement.own[static_cast<size_t>(line.secondary[k].index)] = a.own[k];
  }
  return placement;
}

ExactMergeResult ExactMerge(const SubtitleStore& primary, const SubtitleStore& secondary,
                            const ExactMergeOptions& options, const ExactMergeHooks& hooks) {
  ExactMergeResult result;
  SecondaryPlacement placement;
  const ExactTimeLine line = PlanPlaced(primary, secondary, options, placement, result);
  SegmentProducer producer(primary, secondary, line, options, placement);
  const int32_t total = static_cast<int32_t>(line.segments.size());
  OrderedWorkers<Outcome, std::vector<uint8_t>> workers(
      total, SegmentWork(options.threads),
      [&](int32_t g, std::vector<uint8_t>& rowBuf, Outcome& o) {
        o = producer.Produce(g, rowBuf);
      });
  auto finish = [&](ExactMergeOutcome outcome, std::string message) {
    workers.Finish();
    result.outcome = outcome;
    result.message = std::move(message);
    result.offFramePixels += producer.OffFrame();
    producer.ListOutside(result);
    return result;
  };

  std::string message;
  for (int32_t g = 0; g < total; ++g) {
    if (g % kSegmentChunk == 0 && hooks.cancelled && hooks.cancelled())
      return finish(ExactMergeOutcome::Cancelled, {});
    Outcome& o = workers.Take(g);
    const int32_t number = g + 1;
    if (!Tally(o, number, options.strict, result)) {
      return finish(ExactMergeOutcome::Refused,
                    "Error: packet " + std::to_string(number) +
                        " needs more than four colour slots (--strict)");
    }
    if (hooks.write && !hooks.write(o.bytes, message))
      return finish(ExactMergeOutcome::Failed, message);
    ++result.segments;
    (o.copied ? result.copied : result.reencoded)++;
    if (hooks.progress) hooks.progress(number, total);
    std::vector<uint8_t>().swap(o.bytes);
    producer.Done(g);
  }
  return finish(ExactMergeOutcome::Written, {});
}

std::vector<uint8_t> ExactMergedPacketAt(const SubtitleStore& primary,
                                         const SubtitleStore& secondary,
                                         const ExactMergeOptions& options, int64_t t) {
  ExactMergeResult placed;
  SecondaryPlacement placement;
  const ExactTimeLine line = PlanPlaced(primary, secondary, options, placement, placed);
  const std::vector<ExactSegment>& segments = line.segments;
  const auto after = std::upper_bound(segments.begin(), segments.end(), t,
                                      [](int64_t v, const ExactSegment& s) { return v < s.start; });
  if (after == segments.begin()) return {};
  const auto g = static_cast<int32_t>(after - segments.begin()) - 1;
  if (segments[static_cast<size_t>(g)].hasEnd && segments[static_cast<size_t>(g)].end <= t)
    return {};
  SegmentProducer producer(primary, secondary, line, options, placement);
  std::vector<uint8_t> rowBuf;
  return producer.Produce(g, rowBuf).bytes;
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

std::vector<std::string> SecondaryOutsideWarnings(const SecondaryPlaced& r, int frameWidth,
                                                  int frameHeight) {
  const std::string frame = std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
  std::vector<std::string> out;
  for (const bool wholly : {true, false}) {
    const std::vector<int32_t>& numbers = wholly ? r.secondaryOutside : r.secondaryPartlyOutside;
    if (numbers.empty()) continue;
    const bool one = numbers.size() == 1;
    std::string line = std::string("Warning: secondary subtitle") + (one ? " " : "s ") +
                       NumberList(numbers) + (one ? " lies " : " lie ") +
                       (wholly ? "wholly" : "partly") + " outside the " + frame + " frame";
    if (wholly) {
      line += one ? " and is not shown" : " and are not shown";
    } else {
      line +=
          one ? "; its pixels outside it are left out" : "; their pixels outside it are left out";
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace tivrano
