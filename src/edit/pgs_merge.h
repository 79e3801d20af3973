#pragma once
// The bilingual merge as Blu-ray PGS: the exact merge's time line (time_line.h) and its
// placement of the secondary, but each stretch one display set whose two languages are two
// objects in two windows, each with its own pixels and palette entries, so that neither is
// reduced to a DVD's four colour slots. Inputs of any kind (DVD, HD-DVD, PGS); a DVD picture
// keeps its four colours as four entries. No Qt.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edit/exact_merge.h"
#include "model/subtitle_store.h"
#include "stream/packet_sink.h"

namespace tivrano {

struct PgsMergeOptions {
  int frameWidth = 1920;  // the frame the output's compositions name
  int frameHeight = 1080;
  uint8_t rateCode = 0x10;  // the frame-rate byte (pgs_format.h)
  // Lines the secondary moves down; none: placed automatically as the exact merge does.
  std::optional<int> offset;
  int64_t snapTicks = kDefaultSnapTicks;
  bool secondaryUnder = false;         // where the two become one object: the primary drawn on top
  std::array<uint32_t, 16> palette{};  // RGB words that colour a DVD primary
  // A DVD secondary's own palette; without it the primary's colours it.
  std::optional<std::array<uint32_t, 16>> secondaryPalette;
};

struct PgsMergeResult : SecondaryPlaced {
  bool ok = false;
  std::string message;     // why not, when !ok
  int32_t segments = 0;    // display sets that show something
  int32_t twoObjects = 0;  // of them, with each language an object of its own
  // With both languages composed into one object because their pictures overlap (a fixed
  // offset, or no clear place), the secondary over the primary unless secondaryUnder.
  int32_t composed = 0;
  // Whose two pictures use more colours than one palette holds: the secondary's extra ones
  // went to the nearest entries.
  int32_t reduced = 0;
  std::vector<uint8_t> bytes;  // the PGS stream
};

// The merged stream of primary and secondary (both loaded, of any kind).
PgsMergeResult PgsMerge(const SubtitleStore& primary, const SubtitleStore& secondary,
                        const PgsMergeOptions& options);

// The merge written into out (a .sup file, or collected for the Matroska writer) and
// committed; path is the file the messages name. Nothing is committed when it fails.
PgsMergeResult WritePgsMerged(PacketSink& out, const std::string& path,
                              const SubtitleStore& primary, const SubtitleStore& secondary,
                              const PgsMergeOptions& options);

// The closing line of a run: what the display sets came to.
std::string PgsMergeSummary(const PgsMergeResult& r);

}  // namespace tivrano
