#pragma once
// Loading a SUP file into a store, and the load reports.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/interaction.h"
#include "stream/subtitle_store.h"

namespace tivrano {

// What a loader hands to the view for the first packet.
struct SpuPacketView {
  ByteSpan body;           // the SpuBody
  int32_t spuSize = 0;     // SPU size field
  int32_t controlOffset = 0;
  int64_t start = 0;       // time stamp, ticks
};

// How a loader reaches the window while it reads.
struct LoadHooks {
  // Primary only: shows the first subtitle; false when it cannot be converted.
  std::function<bool(const SpuPacketView&)> showFirst;
  // Puts a number into the subtitle number box ("1" or "0").
  std::function<void(const std::string&)> setSubNum;
  // Repaints the window so that the first subtitle shows while the rest is read.
  std::function<void()> repaint;
  // The store keeps a copy of the file instead of its mapping, so that another program
  // changing the file on disk cannot touch it (the window holds a stream for long).
  bool ownCopy = false;
};

// The first-subtitle test of a load without a view (command-line tools): the subtitle counts
// as shown when it passes the acceptance test and its display area has pixels, as the view
// would draw it.
bool ShowableWithoutView(const SpuPacketView& packet);

enum class LoadOutcome {
  Loaded,          // the store holds the stream; report is filled
  NoSignature,     // "Error: No SUP signature found": no report, the store is emptied
  CannotRead,      // the file could not be opened or read: no report; entries and file image
                   // stay, the statistics (and a secondary count of -1) were already reset
};

struct LoadResult {
  LoadOutcome outcome = LoadOutcome::CannotRead;
  std::string report;  // lines ended by CR LF
  bool Loaded() const { return outcome == LoadOutcome::Loaded; }
};

// Reads path into the primary store. Failures are reported through ui (the report itself is
// the caller's to show). The caller has set store.SubCount to 0 beforehand.
LoadResult LoadPrimaryStream(const std::string& path, SubtitleStore& store, Interaction& ui,
                             const LoadHooks& hooks);

// Reads path into the secondary store; lastPrimaryStart is SubStart(SubCount - 1) of the
// primary stream, which the last secondary subtitle's end time depends on.
LoadResult LoadSecondaryStream(const std::string& path, SubtitleStore& store,
                               int64_t lastPrimaryStart, Interaction& ui, const LoadHooks& hooks);

// The same over a SUP file image already in memory (a stream read from another container).
LoadResult LoadPrimaryImage(std::vector<uint8_t> image, SubtitleStore& store, Interaction& ui,
                            const LoadHooks& hooks);
LoadResult LoadSecondaryImage(std::vector<uint8_t> image, SubtitleStore& store,
                              int64_t lastPrimaryStart, Interaction& ui, const LoadHooks& hooks);

// The report of a load; sets store.Stats.MultiColors and MultiAlphas on the way.
std::string BuildLoadReport(SubtitleStore& store, bool secondary);

// "0, 1, A": the values whose usage cell in column col is 1.
std::string UsageList(const ColorUsageTable& usage, int col);

// Message texts.
inline constexpr const char* kMsgNoSignature = "Error: No SUP signature found";
inline constexpr const char* kMsgConvertError = "Error converting subtitle!";
// "Error: Cannot read file PATH", and on a line of its own why ("Cannot allocate memory").
std::string CannotReadMessage(const std::string& path, const std::string& reason = {});

}  // namespace tivrano
