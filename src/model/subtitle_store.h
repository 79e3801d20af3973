#pragma once
// One loaded stream: its file image, one Subtitle per packet (parsed once, at load), the table
// of palette indices and opacities in use, and the statistics of the load. The window holds
// the primary store, and a SecondaryStream while one is loaded.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/composition.h"
#include "model/file_image.h"
#include "model/spu_control.h"

namespace tivrano {

struct LoadStats {
  int32_t MaxSpuSize = -1;  // largest SPU size field, accepted or not
  int32_t MaxWidth = -1;    // of accepted subtitles
  int32_t MaxHeight = -1;
  int32_t MinX = 10000;
  int32_t MinY = 10000;
  int32_t MaxDurationMs = -1;  // accepted subtitles with a non-zero last delay
  std::string FirstTimecode;
  std::string LastTimecode;
  bool NoDurationSeen = false;
  bool MultiColors = false;  // set by the load report
  bool MultiAlphas = false;  // set by the load report
  int32_t ParseErrors = 0;
};

// Row v (0..15) is a value, column c a slot: 0..3 the colour of pixel values 0..3, 4..7 their
// opacity. 1 = used by some accepted subtitle, 100 = not used. Cell (v, c) is element v*8+c.
using ColorUsageTable = std::array<uint8_t, 128>;
constexpr uint8_t kUsageUnset = 100;
ColorUsageTable EmptyColorUsage();

// Whether some pixel value uses more than one palette entry (colors) or more than one
// opacity (alphas) across the table.
struct MultiUse {
  bool colors = false;
  bool alphas = false;
};
MultiUse MultiUseOf(const ColorUsageTable& usage);

// Where a subtitle's bytes lie in the store's file image: the packet whole for byte-exact
// copies, the SPU body for decoding and patching.
struct PacketPlace {
  int64_t offset = 0;         // file offset of the packet (its "SP")
  int32_t spuSize = 0;        // SPU size field, the SPU header included
  int32_t controlOffset = 0;  // control offset field: SPU offset of the first sequence
  int64_t bodyOffset = 0;     // file offset of the SPU body (past both headers)
  int32_t bodySize = 0;       // SPU size less its header; 0 when the field is smaller
};

struct Subtitle {
  int64_t start = 0;            // time stamp, 90 kHz ticks
  std::optional<int64_t> stop;  // its own stop time (start + last delay), when it has one
  // Where it ends for the partner search and the merges, as the loader works it out from the
  // stop times and the next start (0: none, the last primary subtitle without a stop time).
  int64_t end = 0;
  bool forced = false;  // the display starts with FSTA_DSP: shown even with subtitles off
  ControlInfo control;  // the walk of its control sequences at load (or after a patch)
  PacketPlace packet;

  // The display area: position and size.
  int16_t X() const { return control.X1; }
  int16_t Y() const { return control.Y1; }
  int16_t Width() const { return control.Width(); }
  int16_t Height() const { return control.Height(); }
  // File offsets of the last SET_COLOR / SET_CONTR parameters, whose values the view shows
  // (the packet's offset + 13 when there is none).
  int64_t ColorParamOffset() const { return packet.bodyOffset + control.ColorParamIndex; }
  int64_t AlphaParamOffset() const { return packet.bodyOffset + control.AlphaParamIndex; }
};

// The kinds of bitmap stream a store holds. A DVD SUP subtitle is one SPU (its Subtitle's
// control and packet say all); the others keep a Composition per subtitle besides.
enum class StreamKind : uint8_t { DvdSup, HdDvdSup, Pgs };

// The frame a stream says it is drawn on (PGS composition segments, HD-DVD: 1920x1080); 0 when
// the stream does not say (DVD SUP: the frame comes from the index or the user).
struct StreamFrame {
  int width = 0;
  int height = 0;
  uint8_t rateCode = 0;  // PGS frame-rate byte: 0x10 23.976, 0x20 24, 0x30 25, ...
};

struct SubtitleStore {
  StreamKind kind = StreamKind::DvdSup;
  StreamFrame frame;
  FileImage bytes;  // the whole file image: the source of truth for byte-exact copies
  std::vector<Subtitle> subtitles;
  // One per subtitle, in step with subtitles, for every kind but DvdSup; empty for DvdSup.
  std::vector<Composition> compositions;
  // The subtitles counted as loaded: the loader sets it to the number read. It differs from
  // subtitles.size() while a load runs, and after a Load SUP that read nothing, whose old
  // subtitles stay on view while the window counts 0.
  int32_t counted = 0;
  ColorUsageTable colorUsage = EmptyColorUsage();
  LoadStats stats;

  int32_t Count() const { return counted; }
  // Number of stored subtitles (may differ from Count()).
  int32_t Entries() const { return static_cast<int32_t>(subtitles.size()); }
  // True when i is a counted, stored subtitle.
  bool Has(int32_t i) const { return i >= 0 && i < counted && i < Entries(); }
  // True when i is a stored subtitle, counted or not.
  bool HasEntry(int32_t i) const { return i >= 0 && i < Entries(); }
  const Subtitle& operator[](int32_t i) const { return subtitles[static_cast<size_t>(i)]; }
  Subtitle& operator[](int32_t i) { return subtitles[static_cast<size_t>(i)]; }

  // Subtitle i's SpuBody in the file image, not a copy: its packet's bodySize bytes from
  // bodyOffset; bytes past the end of the image read as zero. Empty for a bad index. Valid
  // until the image is replaced; patches to the image show through it.
  ByteSpan Body(int32_t i) const;

  bool IsDvd() const { return kind == StreamKind::DvdSup; }
  // Subtitle i's composition; nullptr for a DVD stream or a bad index.
  const Composition* CompositionOf(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < compositions.size()
               ? &compositions[static_cast<size_t>(i)]
               : nullptr;
  }

  void ClearEntries() {
    subtitles.clear();
    compositions.clear();
  }
  void ResetStats();
};

// A secondary stream: its store, the file it came from and its vertical offset in the merged
// view. The window holds one only while a secondary stream is loaded.
struct SecondaryStream {
  SubtitleStore store;
  std::string fileName;
  int16_t yOffset = 0;
};

}  // namespace tivrano
