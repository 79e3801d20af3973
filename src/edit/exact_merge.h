#pragma once
// The exact two-language merge: every subtitle of both streams on screen exactly while it is
// on in its own stream. The time line (edit/time_line.h) is cut at every start and end of
// either stream; each stretch with something on screen becomes one packet, a subtitle's own
// where it is shown alone over its whole time, else the two pictures composed in (palette
// entry, opacity) space (compose/) with their own four colour slots. No Qt here.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edit/time_line.h"
#include "model/subtitle_store.h"

namespace tivrano {

struct ExactMergeOptions {
  int frameWidth = 720;
  int frameHeight = 576;
  // Lines the secondary moves down inside the frame above, which it never changes; none:
  // placed automatically (ChooseAutoOffset).
  std::optional<int> offset;
  int64_t snapTicks = kDefaultSnapTicks;
  bool secondaryUnder = false;         // the primary picture is drawn over the secondary one
  bool strict = false;                 // refuse rather than reduce a stretch to four slots
  std::array<uint32_t, 16> palette{};  // the primary's palette, RGB words
  // The secondary's own palette: its colours then go to the nearest primary entries.
  std::optional<std::array<uint32_t, 16>> secondaryPalette;
  // Threads that code packets, the writer's own included (1: it codes them all); 0: a worker
  // per core, at most 16, besides the writer.
  int threads = 0;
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

// Where a merge put the secondary subtitles, and what of them the frame left out.
struct SecondaryPlaced {
  int64_t offFramePixels = 0;  // visible secondary pixels outside the frame, left out
  // 1-based numbers of the secondary subtitles whose visible pixels lie wholly, or partly,
  // outside the frame, in order.
  std::vector<int32_t> secondaryOutside, secondaryPartlyOutside;
  int offset = 0;  // the secondary's offset used
  bool offsetAuto = false;
  bool offsetFits = true;  // auto: false when no offset kept the pictures apart
  // Auto, when it does not fit: the secondary subtitles the offset keeps clear, those placed
  // apart from it at their own nearest clear place, and those clear nowhere, at the top of
  // the frame.
  int32_t offsetClears = 0, placedApart = 0, placedAtTop = 0;
};

struct ExactMergeResult : SecondaryPlaced {
  ExactMergeOutcome outcome = ExactMergeOutcome::Written;
  std::string message;   // why a run did not end Written
  int32_t segments = 0;  // packets written
  int32_t copied = 0;    // original packets copied byte for byte
  int32_t reencoded = 0;
  int32_t reduced = 0;          // re-encoded packets whose colours had to be reduced
  double maxDistance = 0;       // largest colour distance of a reduction (RGB + alpha, 0..510)
  std::vector<int32_t> rowCut;  // 1-based packet numbers whose lowest rows were left out
  int32_t firstReducedAt = 0;   // 1-based packet number of the first reduction
};

// Where the secondary subtitles go: all by one offset, or some of them placed apart.
struct SecondaryPlacement {
  int offset = 0;
  std::vector<int> own;  // per secondary store index; empty: every one at offset

  int OffsetOf(int32_t index) const {
    return own.empty() ? offset : own[static_cast<size_t>(index)];
  }
};

// The secondary's offset on line: the one asked for, else the automatic placement
// (ChooseAutoOffset) in a frame frameHeight lines high; placed says which and how it went.
SecondaryPlacement PlaceSecondary(const ExactTimeLine& line, int32_t secondaryCount,
                                  std::optional<int> offset, int frameHeight,
                                  SecondaryPlaced& placed);

// Merges primary and secondary (both loaded stores) into packets handed to hooks.write.
ExactMergeResult ExactMerge(const SubtitleStore& primary, const SubtitleStore& secondary,
                            const ExactMergeOptions& options, const ExactMergeHooks& hooks);

// The packet the exact merge writes for the stretch on screen at time t, byte for byte as a
// whole run writes it; empty when nothing is on screen then. The window's merged view shows
// it while Exact timing is ticked.
std::vector<uint8_t> ExactMergedPacketAt(const SubtitleStore& primary,
                                         const SubtitleStore& secondary,
                                         const ExactMergeOptions& options, int64_t t);

// The closing line of a run: counts of what was written.
std::string ExactMergeSummary(const ExactMergeResult& r);

// The warnings that name the secondary subtitles lost wholly or partly outside the frame
// ("Warning: secondary subtitles 2, 5-7 lie wholly outside the 720x480 frame and are not
// shown"); none when every one is inside.
std::vector<std::string> SecondaryOutsideWarnings(const SecondaryPlaced& r, int frameWidth,
                                                  int frameHeight);

}  // namespace tivrano
