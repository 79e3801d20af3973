#pragma once
// The window's save of a stream (Save SUP, Save merged): the save dialog, which also offers
// VobSub and Blu-ray PGS, and the output the writer fills; a VobSub (or Matroska) name, or a
// .sup chosen under the PGS filter, gets the writer's packets collected and written in its
// format by Finish() once the writer has committed.

#include <memory>
#include <optional>
#include <string>

#include "container/format_output.h"
#include "platform/interaction.h"

namespace tivrano {

class FormatChoosingSave {
 public:
  FormatChoosingSave(Interaction& ui, const OutputOptions& options);
  // The save dialog with the name the SUP writers propose after sourceName; false when it
  // was cancelled.
  bool Ask(const std::string& sourceName, const std::string& programFolder);
  // The name the user chose ("" when cancelled).
  const std::string& Chosen() const { return chosen_; }
  // The chosen file is the packet stream itself (a DVD SUP), which keeps no palette.
  bool WritesPacketStream() const;
  // Where the writer puts the packets (after Ask).
  PacketSink& Packets() { return output_->Packets(); }

  // After the writer reported success: the file in the chosen format. ok when the chosen
  // file holds the stream; message (warnings, or why it failed) is for the caller to show,
  // "" when there is nothing to say.
  struct Finished {
    bool ok = false;
    std::string message;
  };
  Finished Finish();

 private:
  Interaction& ui_;
  OutputOptions options_;
  std::string chosen_;
  std::optional<FormatOutput> output_;
};

}  // namespace tivrano
