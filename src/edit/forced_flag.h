#pragma once
// Setting and clearing subtitles' forced flag (shown even with subtitles off) in the file image:
// a DVD SPU's start command, FSTA_DSP (0x00) for forced and STA_DSP (0x01) for not, a PGS
// composition object's forced flag in every display set of the subtitle. The patched subtitles
// are parsed again, so the model's flag follows.

#include <cstdint>
#include <string>

#include "edit/subtitle_range.h"
#include "model/subtitle_store.h"

namespace tivrano {

struct ForcedResult {
  bool ok = false;
  std::string error;    // why nothing changed
  int32_t changed = 0;  // subtitles whose flag changed
  int32_t already = 0;  // subtitles that had it already
  int32_t without = 0;  // DVD subtitles without a start command: nothing to set
};

// Sets (forced) or clears the flag of the subtitles of `which`. An HD-DVD SUP stream is refused.
ForcedResult SetForced(SubtitleStore& store, const SubtitleSelection& which, bool forced);

// The subtitles whose flag is `forced`, in order.
SubtitleSelection ForcedSubtitles(const SubtitleStore& store, bool forced);

}  // namespace tivrano
