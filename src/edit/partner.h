#pragma once
// Pairing a primary subtitle with the secondary subtitle that overlaps it longest.

#include <cstdint>

#include "model/subtitle_store.h"

namespace tivrano {

// Index of primary subtitle i's secondary partner, or -1 when none overlaps it in time.
// Only the first secondary subtitle ending after i's start and the one after it compete;
// equal overlaps go to the later one.
int32_t FindSecondaryPartner(int32_t i, const SubtitleStore& primary,
                             const SubtitleStore& secondary);

}  // namespace tivrano
