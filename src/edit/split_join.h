#pragma once
// Streams cut to a span of time and streams joined, by whole subtitles: each kept subtitle's
// bytes (a DVD packet, a PGS display set with the sets up to the next subtitle: its
// clearing set, its repeats) copied as they are, the image read again as a load reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edit/subtitle_range.h"
#include "model/subtitle_store.h"

namespace tivrano {

struct StreamEditResult {
  bool ok = false;
  std::string error;  // why nothing changed
  std::vector<std::string> warnings;
  int32_t subtitles = 0;  // in the new stream
};

// Reads an edited image into store in place of what it held (every kind, every subtitle read
// whatever the first shows). False, with the store as it was, when it cannot be read.
bool ReadEditedImage(std::vector<uint8_t> image, SubtitleStore& store, std::string& error);

// store keeps the selected subtitles alone, in their order. A PGS subtitle that draws on
// objects of the display set before it (a normal composition, a palette change) is refused
// without the subtitle before it.
StreamEditResult KeepSubtitles(SubtitleStore& store, const SubtitleSelection& selection);

// The subtitles that start in [from, to) (to: the end when not given), rebased so that from
// is 0 unless keepTimes. A subtitle keeps its whole length, also past to.
struct CutSpan {
  int64_t from = 0;
  std::optional<int64_t> to;
  bool keepTimes = false;
};
StreamEditResult CutStream(SubtitleStore& store, const CutSpan& span);

// b's subtitles after a's: b moved so that its first starts gap after a's last one ends, or
// with gap not given at its own times, which must not start before a's last one ends. Both
// streams of one kind (DVD, PGS on the same frame).
StreamEditResult JoinStreams(SubtitleStore& a, SubtitleStore b, std::optional<int64_t> gap);

// When a's last subtitle goes off: its end, else (a last one without a stop) its start.
int64_t LastEnd(const SubtitleStore& store);

}  // namespace tivrano
