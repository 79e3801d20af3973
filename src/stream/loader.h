#pragma once
// Loading a SUP file into a store, and the load reports.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/subtitle_store.h"
#include "platform/interaction.h"

namespace tivrano {

// What a loader hands to the view for the first packet.
struct SpuPacketView {
  ByteSpan body;        // the SpuBody
  ControlInfo control;  // its control sequences, parsed
  int64_t start = 0;    // time stamp, ticks
};

// What a loader tells its caller while it reads.
struct LoadHooks {
  // Primary only: whether the first subtitle can be shown (a view shows it on the way); without
  // it the acceptance test decides. Nothing after a first subtitle that cannot be shown is read.
  std::function<bool(const SpuPacketView&)> showFirst;
  // The first packet was read: whether its subtitle could be shown (for a secondary stream,
  // whether it passed the acceptance test).
  std::function<void(bool shown)> firstPacketRead;
  // After each packet: the bytes of the file image read so far, and in all.
  std::function<void(int64_t read, int64_t total)> progress;
  // A primary load's messages name the stream ("in the primary stream PATH"), as a secondary
  // load's always do: for a command given both.
  bool nameStream = false;
  // The caller shows and writes streams of other kinds than DVD SUP (Blu-ray PGS, HD-DVD SUP); for
  // one that does not, such a stream is refused as a file without the SUP signature, named.
  bool otherKinds = false;
  // False for a walk that needs the subtitles' places, times and control information but
  // none of their bytes (the report, the list): a DVD SUP file is then read through a small
  // window, and the store keeps no file image (its Body() spans read as zero).
  bool keepBytes = true;
};

// A packet held alone (one just composed, say), at least a packet header long: its body, its
// control sequences parsed and its time stamp.
SpuPacketView ParseSupPacket(ByteSpan packet);

// The first-subtitle test of a load without a view (command-line tools): the subtitle counts
// as shown when it passes the acceptance test and its display area has pixels, as the view
// would draw it.
bool ShowableWithoutView(const SpuPacketView& packet);

enum class LoadOutcome {
  Loaded,       // the store holds the stream; report is filled
  NoSignature,  // "Error: No SUP signature found", or DVD and HD-DVD SUP packets mixed: no
                // report, the store is emptied
  CannotRead,   // the file could not be opened or read: no report; entries and file image
                // stay, the statistics were already reset
  Unfinished,   // reading stopped part way: the file changed while it was being read, or a
                // read failed; no report, the store is emptied
};

struct LoadResult {
  LoadOutcome outcome = LoadOutcome::CannotRead;
  std::string report;                 // lines ended by CR LF
  std::vector<std::string> messages;  // what went wrong, in order, for the caller to show
                                      // before the report
  bool stoppedAfterFirst = false;     // loaded, but the first subtitle could not be converted
                                      // and nothing after it was read
  bool Loaded() const { return outcome == LoadOutcome::Loaded; }
};

// Reads path into the primary store. Shows nothing: the message and the report are the
// caller's to show (ui only gets the busy pointer). The caller has set store.counted to 0
// beforehand.
LoadResult LoadPrimaryStream(const std::string& path, SubtitleStore& store, Interaction& ui,
                             const LoadHooks& hooks);

// Reads path into the secondary store; lastPrimaryStart is the start of subtitle Count() - 1 of the
// primary stream, which the last secondary subtitle's end time depends on.
LoadResult LoadSecondaryStream(const std::string& path, SubtitleStore& store,
                               int64_t lastPrimaryStart, Interaction& ui, const LoadHooks& hooks);

// The same over a SUP file image already in memory (a stream read from another container).
LoadResult LoadPrimaryImage(FileImage image, SubtitleStore& store, Interaction& ui,
                            const LoadHooks& hooks);
LoadResult LoadSecondaryImage(FileImage image, SubtitleStore& store, int64_t lastPrimaryStart,
                              Interaction& ui, const LoadHooks& hooks);

// The same over a stream its format's reader has built in memory already (BDN XML: a PGS
// stream made from its pictures, which keep their own colours): read holds the kind, frame,
// file image, subtitles and compositions, and gets the ends, hooks and report of a stream
// read here. A caller without hooks.otherKinds gets it refused as what ("BDN XML"), path
// naming the file it came from.
LoadResult LoadPrimaryBuilt(SubtitleStore read, const std::string& path, const std::string& what,
                            SubtitleStore& store, Interaction& ui, const LoadHooks& hooks);
LoadResult LoadSecondaryBuilt(SubtitleStore read, const std::string& path, const std::string& what,
                              SubtitleStore& store, int64_t lastPrimaryStart, Interaction& ui,
                              const LoadHooks& hooks);

// "Blu-ray PGS, frame 1920x1080 at 23.976 fps": the stream's kind and the frame it says it is
// drawn on (a DVD stream says none).
std::string StreamKindText(const SubtitleStore& store);

// The report of a load; sets store.Stats.MultiColors and MultiAlphas on the way. A stream of
// another kind than DVD SUP says its kind on the second line and has no colour-slot lines.

std::string BuildLoadReport(SubtitleStore& store, bool secondary);

// "0, 1, A": the values whose usage cell in column col is 1.
std::string UsageList(const ColorUsageTable& usage, int col);

// Message texts.
inline constexpr const char* kMsgNoSignature = "Error: No SUP signature found";
inline constexpr const char* kMsgMixedPackets = "Error: DVD SUP and HD-DVD SUP packets are mixed";
inline constexpr const char* kMsgConvertError = "Error converting subtitle!";
// The secondary report's closing warning, for the overlay that recolours the secondary.
inline constexpr const char* kMsgSecondaryMultiUse =
    "Warning: Secondary subtitles have multiple colors or multiple transparancies";
// What a file without the SUP signature is, from its first bytes: "a Blu-ray PGS stream", ...;
// "" when it is not recognised (or head is null).
std::string DescribeNonSup(const uint8_t* head, size_t size);
// "Error: No SUP signature found", naming the stream ("the secondary stream PATH") and what the
// file is instead when they are known.
std::string NoSignatureMessage(const std::string& stream, const std::string& what);
// "Error: DVD SUP and HD-DVD SUP packets are mixed in the stream (packet 3, at byte 4096, is a
// DVD SUP packet)": the first packet of the other kind, counted from 1.
std::string MixedPacketsMessage(const std::string& stream, int32_t packet, int64_t offset,
                                bool dvdPacket);
// The report's remark that it covers one subtitle only: "Reading of PATH stopped after its first
// subtitle, which could not be converted".
std::string StoppedAfterFirstMessage(const std::string& path);
// "Error: PATH changed while it was being read": another program cut it short, grew it or
// wrote to it while the loader read it.
std::string ChangedWhileReadMessage(const std::string& path);
// "Error: Cannot read file PATH", and on a line of its own why ("Cannot allocate memory").
std::string CannotReadMessage(const std::string& path, const std::string& reason = {});

}  // namespace tivrano
