#pragma once
// The exact merge's time line: when each subtitle of a stream is on screen, the stretches cut
// at every start and end of two streams, the stop delay a stretch gets, whether a stretch may
// keep a subtitle's own packet, and the secondary's automatic offset. No Qt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/subtitle_store.h"
#include "stream/control_parser.h"

namespace tivrano {

// Boundaries closer than this count as one, at the earlier (a tenth of a second).
constexpr int64_t kDefaultSnapTicks = 9000;
// Lines kept free between a primary and a secondary picture by automatic placement.
constexpr int kAutoOffsetGap = 4;

// When one subtitle of a stream is on screen: [start, end), or from start on when !hasEnd.
struct ShownInterval {
  int64_t start = 0;
  int64_t end = 0;
  bool hasEnd = true;
};

// One stretch of the output: the subtitle of each stream on screen (index into the interval
// lists, -1 for none). A segment without an end runs on for ever.
struct ExactSegment {
  int64_t start = 0;
  int64_t end = 0;
  bool hasEnd = true;
  int32_t primary = -1;
  int32_t secondary = -1;
};

// The stretches with something on screen, in time order. Each list is sorted and its
// intervals do not overlap. Boundaries closer than snapTicks to the first of their group
// move to it, except that a subtitle's end never moves onto its own start. A stretch longer
// than the largest stop delay that no next stretch ends is cut into pieces of equal whole
// delays, each within it.
std::vector<ExactSegment> PlanExactSegments(const std::vector<ShownInterval>& primary,
                                            const std::vector<ShownInterval>& secondary,
                                            int64_t snapTicks);

// When the subtitles of one store are on screen, as a player shows them: one at a time, each
// until its own stop (a DVD packet's last delay, the set that clears a PGS subtitle, an HD-DVD
// packet's stop) or the next start, whichever is first; one without a stop time until
// the next start, the last such one for ever. Entries that are not accepted show nothing;
// order gives, per interval, the store index it belongs to.
std::vector<ShownInterval> ShownIntervals(const SubtitleStore& store, std::vector<int32_t>* order);

// Whether a stop delay is a real end: 0 (none of its own) and 0xFFFF (an encoder's "until
// replaced") are not.
constexpr bool HasOwnStop(uint16_t delay) { return delay != 0 && delay != 0xFFFF; }

// The largest stop delay that is a real end (0xFFFF means "until replaced").
constexpr uint16_t kLargestStopDelay = 0xFFFE;

// A segment's length in delay units, rounded to nearest, kept inside what the field holds
// as a real stop (1 .. kLargestStopDelay).
uint16_t StopDelayOf(const ExactSegment& s);

// The stop delay the packet of segment g gets: none when it runs on for ever, or when it is
// longer than the largest delay and the next packet starts where it ends (and so ends it).
std::optional<uint16_t> SegmentStopDelay(const std::vector<ExactSegment>& segments, size_t g);

// One subtitle on the time line.
struct ShownSubtitle {
  int32_t index = -1;  // store index
  ControlInfo info;
  int64_t stamp = 0;  // the packet's own time stamp
};

// Both streams on one time line.
struct ExactTimeLine {
  std::vector<ShownSubtitle> primary, secondary;  // per interval, in time order
  std::vector<ExactSegment> segments;
  // Per subtitle: its snapped interval (the union of its segments' times) and the last
  // segment that shows it (-1: none).
  std::vector<ShownInterval> primaryWhole, secondaryWhole;
  std::vector<int32_t> primaryLast, secondaryLast;
};

// leftOut: per secondary store index, true for a subtitle that shows nothing in the frame
// (none when empty); it keeps its place in its stream's times (it still ends the one before
// it) but takes no stretch of its own.
ExactTimeLine PlanExactTimeLine(const SubtitleStore& primary, const SubtitleStore& secondary,
                                int64_t snapTicks, const std::vector<bool>& leftOut = {});

// Whether segment g, which shows subtitle s of one stream alone (whole: s's snapped
// interval), can be s's own packet as it stands: the segment is the whole of s's time, starts
// at s's own stamp and ends where s's own delay or the next packet ends it.
bool SegmentIsOwnPacket(const ExactTimeLine& line, int32_t g, const ShownSubtitle& s,
                        const ShownInterval& whole);

// The automatic placement. A secondary subtitle is clear at an offset when its display area
// stays in the frame and comes within kAutoOffsetGap lines of no primary area shown with it.
// The offset is the one closest to 0 (upwards on a tie) at which every secondary subtitle is
// clear; where there is none (fits false), the one at which the most are, and each other
// subtitle is placed apart, at its own clear offset nearest to it or, with none, at the top of
// the frame. When no subtitle is clear anywhere, the offset puts the highest at the top.
struct AutoOffset {
  int offset = 0;
  bool fits = true;
  std::vector<int> own;  // per subtitle of line.secondary, the offset it is placed at
  int32_t clears = 0;    // subtitles clear at offset
  int32_t apart = 0;     // placed at a clear offset of their own
  int32_t atTop = 0;     // clear nowhere, so at the top of the frame
};
AutoOffset ChooseAutoOffset(const ExactTimeLine& line, int frameHeight);

}  // namespace tivrano
