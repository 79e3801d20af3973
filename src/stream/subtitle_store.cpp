#include "stream/subtitle_store.h"

#include <algorithm>

namespace tivrano {

ColorUsageTable EmptyColorUsage() {
  ColorUsageTable t;
  t.fill(kUsageUnset);
  return t;
}

std::vector<uint8_t> SubtitleStore::Body(int32_t i) const {
  if (!HasEntry(i)) return {};
  const int64_t len = static_cast<int64_t>(SubSize[i]) - kSpuHeaderSize;
  if (len <= 0) return {};
  std::vector<uint8_t> body(static_cast<size_t>(len), 0);
  const int64_t from = static_cast<int64_t>(SubPos[i]) + kBodyFileOffset;
  const int64_t avail = static_cast<int64_t>(SupBytes.size()) - from;
  if (from >= 0 && avail > 0) {
    std::copy_n(SupBytes.begin() + from, std::min(avail, len), body.begin());
  }
  return body;
}

void SubtitleStore::ClearEntries() {
  SubPos.clear();
  SubSize.clear();
  SubCtrlOffset.clear();
  SubColorCmdPos.clear();
  SubAlphaCmdPos.clear();
  SubStart.clear();
  SubEnd.clear();
}

void SubtitleStore::ResetStats() {
  ColorUsage = EmptyColorUsage();
  Stats = LoadStats{};
}

}  // namespace tivrano
