#pragma once
// What a conversion tells its caller while it runs, and how the caller stops it. No Qt.

#include <cstdint>
#include <functional>

namespace tivrano {

struct ConversionHooks {
  // After each step of the work: the steps done of all (total stays the same for one run).
  std::function<void(int32_t done, int32_t total)> progress;
  // Asked after each step; true stops the conversion, which then gives nothing.
  std::function<bool()> cancelled;

  // Reports step done of total; false when the caller asked to stop.
  bool Step(int32_t done, int32_t total) const {
    if (progress) progress(done, total);
    return !(cancelled && cancelled());
  }
};

}  // namespace tivrano
