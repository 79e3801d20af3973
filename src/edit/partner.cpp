/*
 * Scans the secondary subtitles in order for the first that ends after the primary's start, then
 * keeps whichever of it and its successor shares more time.
 */
#include "edit/partner.h"

#include <algorithm>

#include "stream/sup_format.h"

namespace tivrano {

int32_t FindSecondaryPartner(int32_t i, const SubtitleStore& primary,
                             const SubtitleStore& secondary) {
  if (!primary.HasEntry(i)) return -1;
  const int32_t n = std::min(secondary.Count(), secondary.Entries());
  const int64_t ps = primary[i].start;
  const int64_t pe = primary[i].end;
  int32_t j0 = -1;
  for (int32_t j = 0; j < n; ++j) {
    if (secondary[j].end > ps) {
      j0 = j;
      break;
    }
  }
  if (j0 < 0) return -1;
  auto overlap = [&](int32_t j) {
    return TicksBetween(std::max(secondary[j].start, ps), std::min(secondary[j].end, pe));
  };
  int32_t best = j0;
  // A primary at 100 to 200 shares 20 with 50 to 120 and 50 with 150 to 300, so the later wins.
  if (j0 + 1 < n && overlap(j0 + 1) >= overlap(j0)) best = j0 + 1;
  return overlap(best) > 0 ? best : -1;
}

}  // namespace tivrano
