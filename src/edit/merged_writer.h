#pragma once
// The merged stream writer: every primary subtitle in primary order, one that has a
// secondary partner as a merged packet, one without as its own packet byte for byte. The
// merged view (render layer) composes each pair through the hooks; the writer codes it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compose/paired_pair.h"
#include "model/subtitle_store.h"
#include "platform/interaction.h"
#include "stream/packet_sink.h"

namespace tivrano {

struct MergedWriteHooks {
  // Called before primary subtitle i is looked at (the window's caption, a progress line).
  std::function<void(int32_t i)> progress;
  // Composes primary i with secondary k into frame, whose buffers it may reuse; false when
  // the pair cannot be merged (the run stops there). Runs on worker threads, several pairs
  // at once, each thread with its own frame: it must only read what it shares.
  std::function<bool(int32_t i, int32_t k, MergedFrame& frame)> compose;
  // After pair i's packet, in primary order on the caller's thread (the export of the
  // merged pictures when SavePics is ticked).
  std::function<void(int32_t i, int32_t k)> merged;
  // Polled between subtitles; true ends the run without touching the target file.
  std::function<bool()> cancelled;
  int threads = 0;  // worker threads; 0: one per processor, at most 8
};

enum class MergedWriteOutcome {
  Written,    // the chosen file holds the packets of the run
  Refused,    // no primary or no secondary stream; the message says which
  Cancelled,  // the save dialog or the run was cancelled; no file was touched
  Failed,     // a subtitle could not be merged or the file could not be written; no file
              // was touched, and the message says why
};

struct MergedWriteResult {
  MergedWriteOutcome outcome = MergedWriteOutcome::Cancelled;
  std::string path;              // the chosen file
  int32_t packets = 0;           // packets written (Written) or produced before the stop
  int32_t merged = 0;            // of them, merged with a secondary subtitle
  int32_t keptAlone = 0;         // of them, primary subtitles without a partner, as they were
  int32_t failedAt = -1;         // primary index the merged view could not produce
  std::vector<int32_t> blanked;  // primary indices whose lowest rows were left transparent
                                 // so that their packet fits
  std::string message;           // for the user: why the run was refused, stopped or failed
};

inline constexpr const char* kMsgNoPrimary = "Error: No primary sup file loaded";
inline constexpr const char* kMsgNoSecondary = "Error: No secondary sup file loaded";
// A secondary stream was loaded but holds no subtitle: "Error: Secondary file NAME is empty: it
// holds no subtitle".
std::string EmptySecondaryMessage(const std::string& name);
inline constexpr const char* kMsgPrimaryMulti =
    "Error: Primary sup file uses multiple colors or multiple transparancies\r\n"
    "Loading secondary stream not possible.\r\n"
    "Remove the multiple colors and/or multiple transparancies in the primary sup file and retry";

// Why a secondary stream may not be overlaid on this primary, empty when it may: one must be
// loaded, and it must use one palette entry and one opacity per slot, since the merged view
// draws both pictures with the primary's four colours.
std::string SecondaryRefusal(const SubtitleStore& primary);

// Why Save merged (either timing) refuses before it asks for a file: a primary and a secondary
// stream must be loaded. "" when it may go on.
std::string MergedSaveRefusal(const SubtitleStore& primary, const SubtitleStore& secondary);

// The caption during a run: the window's caption + "  working on subtitle # " + i (0-based).
std::string MergedProgressCaption(const std::string& caption, int32_t i);

// What a finished run did: "6 packets merged, 1 primary subtitles kept alone".
std::string MergedSummary(const MergedWriteResult& result);

// Save merged SUP (paired timing) into out (a SUP file, or packets collected for another
// format's writer). Refuses as MergedSaveRefusal says, then writes every primary subtitle;
// out is committed only when every packet is in and discarded otherwise. Pairs are composed
// and coded on worker threads; packets, progress and the cancel check go in primary order. A
// pair that cannot be merged ends the run, and the message says which subtitle it was. path
// is the file the messages name; ui only shows the busy pointer; the caller shows the message.
MergedWriteResult WriteMergedStream(const SubtitleStore& primary, const SubtitleStore& secondary,
                                    PacketSink& out, const std::string& path, Interaction& ui,
                                    const MergedWriteHooks& hooks);
// The same into the SUP file at path, through a temporary file beside it that replaces it
// only at the commit, so that a run that stops early leaves an existing file as it was.
MergedWriteResult WriteMergedStream(const SubtitleStore& primary, const SubtitleStore& secondary,
                                    const std::string& path, Interaction& ui,
                                    const MergedWriteHooks& hooks);

}  // namespace tivrano
