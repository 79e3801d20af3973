#pragma once
// Saving the primary stream's file image, edits included, as a new SUP file; and the
// output name both SUP writers propose.

#include <string>
#include <vector>

#include "model/subtitle_store.h"
#include "platform/interaction.h"
#include "stream/packet_sink.h"

namespace tivrano {

inline constexpr const char* kSupFilterDescription = "SUP Files (*.SUP)";
inline constexpr const char* kSupFilterPattern = "*.SUP";

struct OutputProposal {
  std::string folder;    // up to and including the proposal's last "/"; empty when none
  std::string proposal;  // suggested path
};

// The loaded stream's name with "_new.sup" in place of its extension. A source of fewer than
// four characters stands for programFolder + "/test.sup". Only a "." in the file name itself
// counts as an extension (release.2/film gives release.2/film_new.sup), and a name without
// one gets "_new.sup" appended.
OutputProposal ProposeOutputName(const std::string& source, const std::string& programFolder);

// "Error: Cannot write FILE" and the reason, for a save that could not be completed.
std::string CannotWriteMessage(const std::string& path, const std::string& reason);

// Writes data to path in one write through a temporary file and a rename, so that an
// existing file stays as it was when the save fails. reason is set on failure.
bool WriteSupImage(const std::string& path, ByteSpan data, std::string* reason);

enum class SaveOutcome { Saved, Cancelled, Refused, Failed };

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::Cancelled;
  std::string path;     // the chosen file; empty when cancelled or refused
  std::string message;  // for the caller to show: why it was refused or failed
};

// The Save SUP command: proposal, save dialog, the whole file image written as one block.
// Without a loaded stream (no subtitle) it is refused with "Error: No primary sup file
// loaded" before the dialog, so that an empty file never replaces the chosen one. A failed
// write gives CannotWriteMessage.
SaveResult SaveSupFile(const SubtitleStore& store, const std::string& sourceName,
                       const std::string& programFolder, Interaction& ui);
// Why Save SUP refuses before it asks for a file ("" when it may go on).
std::string SaveSupRefusal(const SubtitleStore& store);
// The whole SupBytes into out, committed; path is the file the message of a failure names.
SaveResult SaveSupFile(const SubtitleStore& store, PacketSink& out, const std::string& path);

}  // namespace tivrano
