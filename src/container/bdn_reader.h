#pragma once
// BDN XML read back into a store: each event's PNG pictures (one or more Graphic elements) as
// one or two objects over the event's own palette, then coded as a Blu-ray PGS stream
// in memory (pgs/pgs_writer.h) and read as one, so that a BDN is a PGS store like any other:
// the frame of its VideoFormat, the rate of its FrameRate, the times of its timecodes and
// each subtitle's palette the pictures' colours themselves (the coded entries as PGS holds
// them beside it).

#include <string>

#include "model/subtitle_store.h"

namespace tivrano {

struct BdnRead {
  bool ok = false;
  std::string error;  // "Error: PATH line N: ...", naming the PNG where it is one
  std::string lang;   // the Language element's code; empty when it has none
  SubtitleStore store;
};

// Reads the list at path and the pictures it names, which must lie in its folder or below.
BdnRead ReadBdnXml(const std::string& path);

}  // namespace tivrano
