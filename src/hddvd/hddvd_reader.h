#pragma once
// Reads an HD-DVD SUP stream into a store: one subtitle per packet that shows a picture, with
// its composition (one object: the area, its two fields' code, the palette with its alpha
// resolved to ARGB), so that its picture decodes from the composition alone.

#include <cstdint>
#include <string>

#include "model/subtitle_store.h"

namespace tivrano {

struct HdDvdReadResult {
  bool ok = false;
  std::string error;        // why nothing was read: not HD-DVD SUP, or DVD SUP packets mixed in
  int32_t packets = 0;      // packets read as subtitles
  int32_t parseErrors = 0;  // damaged packets skipped; also in store.stats
  // A DVD SUP packet among HD-DVD ones: the stream is refused. Its number and file offset.
  bool mixed = false;
  int32_t mixedPacket = -1;
  int64_t mixedOffset = -1;
};

// Reads store.bytes (the file image, already in place) into store: kind HdDvdSup, frame
// 1920x1080, one Subtitle and one Composition per subtitle. Stop times stay unset where a
// packet has no stop command; the caller works out the ends.
HdDvdReadResult ReadHdDvdStream(SubtitleStore& store);

}  // namespace tivrano
