#pragma once
// The merged stream writer: one packet per primary subtitle that has a secondary partner,
// in primary order, up to the first subtitle the merged view cannot produce.
// (Contract; the implementation lands with the merged writer.)

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream/subtitle_store.h"

namespace tivrano {

struct MergedWriteHooks {
  // Called before primary subtitle i is looked at (the window's caption, a progress line).
  std::function<void(int32_t i)> progress;
  // Composes primary i with secondary k and appends the encoded packet to out; false when
  // the merged view cannot produce it (the run stops there).
  std::function<bool(int32_t i, int32_t k, std::vector<uint8_t>& out)> writeMerged;
  // Polled between subtitles; true ends the run without touching the target file.
  std::function<bool()> cancelled;
};

}  // namespace tivrano
