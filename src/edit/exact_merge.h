#pragma once
// The exact two-language merge: every subtitle of both streams on screen exactly while it is
// on in its own stream. The time line is cut at every start and end of either stream; each
// stretch with something on screen becomes one packet whose picture is the two pictures
// composed in palette-index space, with its own four colour slots. No Qt here.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/subtitle_store.h"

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
// move to it, except that a subtitle's end never moves onto its own start.
std::vector<ExactSegment> PlanExactSegments(const std::vector<ShownInterval>& primary,
                                            const std::vector<ShownInterval>& secondary,
                                            int64_t snapTicks);

// When the subtitles of one store are on screen, as a player shows them: one at a time, each
// until its own stop or the next start, whichever is first; one without a stop time until
// the next start, the last such one for ever. Entries that are not accepted show nothing;
// order gives, per interval, the store index it belongs to.
std::vector<ShownInterval> ShownIntervals(const SubtitleStore& store, std::vector<int32_t>* order);

struct ExactMergeOptions {
  int frameWidth = 720;
  int frameHeight = 576;
  std::optional<int> offset;  // lines the secondary moves down; none: chosen automatically
  int64_t snapTicks = kDefaultSnapTicks;
  bool secondaryUnder = false;         // the primary picture is drawn over the secondary one
  bool strict = false;                 // refuse rather than reduce a stretch to four slots
  std::array<uint32_t, 16> palette{};  // the primary's palette, RGB words
  // The secondary's own palette: its colours then go to the nearest primary entries.
  std::optional<std::array<uint32_t, 16>> secondaryPalette;
  int threads = 0;  // 0: one per core, at most 16
};

struct ExactMergeHooks {
  // Receives the packets in time order; false stops the run (the message says why).
  std::function<bool(const std::vector<uint8_t>& packet, std::string& message)> write;
  // After packet `done` (1-based) of `total` has been written.
  std::function<void(int32_t done, int32_t total)> progress;
  // Polled between groups of packets; true ends the run.
  std::function<bool()> cancelled;
};

enum class ExactMergeOutcome {
  Written,    // every packet went to write
  Cancelled,  // cancelled hook
  Refused,    // --strict and a stretch needs more than four colour slots
  Failed,     // write refused a packet
};

struct ExactMergeResult {
  ExactMergeOutcome outcome = ExactMergeOutcome::Written;
  std::string message;   // why a run did not end Written
  int32_t segments = 0;  // packets written
  int32_t copied = 0;    // original packets copied byte for byte
  int32_t reencoded = 0;
  int32_t reduced = 0;         // re-encoded packets whose colours had to be reduced
  double maxDistance = 0;      // largest colour distance of a reduction (RGB + alpha, 0..510)
  int64_t offFramePixels = 0;  // visible secondary pixels outside the frame, left out
  int offset = 0;              // the secondary's offset used
  bool offsetAuto = false;
  bool offsetFits = true;       // auto: false when no offset kept the pictures apart
  std::vector<int32_t> rowCut;  // 1-based packet numbers whose lowest rows were left out
  int32_t firstReducedAt = 0;   // 1-based packet number of the first reduction
};

// The automatic offset: closest to 0 at which no secondary display area comes within
// kAutoOffsetGap lines of a primary area shown with it and every secondary area stays in
// the frame; else the offset that puts the highest secondary area at the top of the frame
// (fits false).
struct AutoOffset {
  int offset = 0;
  bool fits = true;
};

// Merges primary and secondary (both loaded stores) into packets handed to hooks.write.
ExactMergeResult ExactMerge(const SubtitleStore& primary, const SubtitleStore& secondary,
                            const ExactMergeOptions& options, const ExactMergeHooks& hooks);

// The closing line of a run: counts of what was written.
std::string ExactMergeSummary(const ExactMergeResult& r);

}  // namespace tivrano
