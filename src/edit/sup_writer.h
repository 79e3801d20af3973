#pragma once
// Saving the primary stream's file image, edits included, as a new SUP file; and the
// output name both SUP writers propose.

#include <string>
#include <vector>

#include "model/subtitle_store.h"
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

enum class SaveOutcome { Saved, Refused, Failed };

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::Refused;
  std::string path;     // the file written; empty when refused
  std::string message;  // for the caller to show: why it was refused or failed
};

// Why Save SUP refuses before it asks for a file ("" when it may go on): without a loaded
// stream (no subtitle) "Error: No primary sup file loaded", so that an empty file never
// replaces the chosen one.
std::string SaveSupRefusal(const SubtitleStore& store);
// Save SUP: the whole file image into out, committed; path is the file the message of a
// failure names. Refused as SaveSupRefusal says; a failed write gives CannotWriteMessage.
SaveResult SaveSupFile(const SubtitleStore& store, PacketSink& out, const std::string& path);
// The same into the SUP file at path, which changes only when the whole image is written.
SaveResult SaveSupFile(const SubtitleStore& store, const std::string& path);

}  // namespace tivrano
