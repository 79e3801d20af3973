#pragma once
// tivrano-cli merge: one parser reads the arguments of both timings; the exact and the paired
// merge run what it read.

#include <QString>

#include <array>

#include <cstdint>
#include <optional>
#include <string>

#include "render/frame.h"

namespace tivrano::cli {

class ConvertedOutput;

// What a merge was asked for, checked for its timing.
struct MergeRequest {
  QString primary, secondary;
  std::optional<int> offset;  // nullopt: --offset auto (the exact timing only)
  int64_t snapTicks = 9000;   // --snap (the exact timing only)
  bool under = false;         // --under (the exact timing only)
  bool strict = false;        // --strict (the exact timing only)
  std::optional<QString> palette;
  std::optional<QString> secondaryPalette;  // the exact timing only
  QString frame;                            // a valid --frame value
};

// "Error: Secondary file NAME is empty: it holds no subtitle".
std::string EmptySecondaryMessage(const QString& secondary);

// Writes the packets into out's format, then prints summary once the file is there.
int FinishWithSummary(ConvertedOutput& target, const std::array<uint32_t, 16>& palette,
                      FrameSize frame, const std::string& summary);

// Each merge writes into target; returns the exit status.
int RunExactMerge(const MergeRequest& request, ConvertedOutput& target);
int RunPairedMerge(const MergeRequest& request, ConvertedOutput& target);

}  // namespace tivrano::cli
