/*
 * Marks the indices the pixels use, then collects the marks in ascending order, so no entry
 * appears twice.
 */
#include "model/picture.h"

#include <array>

namespace tivrano {

std::vector<uint8_t> UsedEntries(const Picture& picture) {
  std::array<bool, 256> used{};
  for (uint8_t i : picture.pixels) used[i] = true;
  std::vector<uint8_t> entries;
  for (size_t i = 0; i < used.size() && i < picture.palette.size(); ++i)
    if (used[i]) entries.push_back(static_cast<uint8_t>(i));
  return entries;
}

}  // namespace tivrano
