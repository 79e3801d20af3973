/*
 * Finds a subtitle's bytes in the file image, and resets and evaluates the table of colours and
 * opacities in use.
 */
#include "model/subtitle_store.h"

#include <algorithm>

namespace tivrano {

ColorUsageTable EmptyColorUsage() {
  ColorUsageTable t;
  t.fill(kUsageUnset);
  return t;
}

ByteSpan SubtitleStore::Body(int32_t i) const {
  if (!HasEntry(i)) return {};
  const PacketPlace& p = subtitles[static_cast<size_t>(i)].packet;
  // A negative size would turn huge in the cast to size_t.
  if (p.bodySize <= 0) return {};
  return bytes.Span(p.bodyOffset, static_cast<size_t>(p.bodySize));
}

void SubtitleStore::ResetStats() {
  colorUsage = EmptyColorUsage();
  stats = LoadStats{};
}

MultiUse MultiUseOf(const ColorUsageTable& usage) {
  auto several = [&](int col) {
    int used = 0;
    // Values 3 and 7 used in column 2 (cells 26 and 58) count 2, hence several.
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
