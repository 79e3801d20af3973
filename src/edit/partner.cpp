/*
 * Finds the first secondary subtitle still on after the primary's start, then compares its overlap
 * with that of its successor.
 */
#include "edit/partner.h"

#include <algorithm>

namespace tivrano {

int32_t FindSecondaryPartner(int32_t i, const SubtitleStore& primary,
                             const SubtitleStore& secondary) {
  if (!primary.HasEntry(i) || static_cast<size_t>(i) >= primary.SubEnd.size()) return -1;
  // The count is capped by the shorter time list, so both can be indexed below n.
  const int32_t n = std::min<int32_t>(
      secondary.SubCount,
      static_cast<int32_t>(std::min(secondary.SubStart.size(), secondary.SubEnd.size())));
  const int64_t ps = primary.SubStart[i];
  const int64_t pe = primary.SubEnd[i];
  int32_t j0 = -1;
  for (int32_t j = 0; j < n; ++j) {
    if (secondary.SubEnd[j] > ps) {
      j0 = j;
      break;
    }
  }
  if (j0 < 0) return -1;
  auto overlap = [&](int32_t j) {
    return TicksBetween(std::max(secondary.SubStart[j], ps), std::min(secondary.SubEnd[j], pe));
  };
  int32_t best = j0;
  // With a primary at 100 to 200 and secondaries at 50 to 150 and 150 to 250, both overlap by 50
  // and >= picks the later.
  if (j0 + 1 < n && overlap(j0 + 1) >= overlap(j0)) best = j0 + 1;
  return overlap(best) > 0 ? best : -1;
}

}  // namespace tivrano
