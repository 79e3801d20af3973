/*
 * Finds packet bodies inside the file image, resets entries and statistics separately, and tells
 * from the usage table whether a slot takes several values.
 */
#include "stream/subtitle_store.h"

#include <algorithm>

namespace tivrano {

ColorUsageTable EmptyColorUsage() {
  ColorUsageTable t;
  t.fill(kUsageUnset);
  return t;
}

ByteSpan SubtitleStore::Body(int32_t i) const {
  // HasEntry looks at SubPos alone, so SubSize needs its own bound.
  if (!HasEntry(i) || i >= static_cast<int32_t>(SubSize.size())) return {};
  const int64_t len = static_cast<int64_t>(SubSize[i]) - kSpuHeaderSize;
  if (len <= 0) return {};
  return SupBytes.Span(SubPos[i] + kBodyFileOffset, static_cast<size_t>(len));
}

// SubCount, the file image and the statistics stay as they were.
void SubtitleStore::ClearEntries() {
  SubPos.clear();
  SubSize.clear();
  SubCtrlOffset.clear();
  SubColorCmdPos.clear();
  SubAlphaCmdPos.clear();
  SubStart.clear();
  SubEnd.clear();
  SubForced.clear();
}

void SubtitleStore::ResetStats() {
  ColorUsage = EmptyColorUsage();
  Stats = LoadStats{};
}

MultiUse MultiUseOf(const ColorUsageTable& usage) {
  auto several = [&](int col) {
    int used = 0;
    // Unused cells hold 100, so each is compared with 1: values 3 and 7 in slot 2 (cells 26 and
    // 58) give 2.
    for (int v = 0; v < 16; ++v) used += usage[static_cast<size_t>(v * 8 + col)] == 1;
    return used > 1;
  };
  MultiUse m;
  for (int k = 0; k < 4; ++k) {
    m.colors = m.colors || several(k);
    m.alphas = m.alphas || several(k + 4);
  }
  return m;
}

}  // namespace tivrano
