#pragma once
// One loaded SUP stream: its file image, one entry per packet, the table of palette
// indices and opacities in use, and the statistics of the load. The window holds two:
// the primary store and the SecondaryStore.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/file_image.h"
#include "stream/sup_format.h"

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

struct SubtitleStore {
  FileImage SupBytes;                  // the whole file image (SecBytes for the secondary)
  int32_t SubCount = 0;                // SecCount: -1 while no secondary stream is loaded
  std::vector<int64_t> SubPos;         // file offset of the packet's "SP"
  std::vector<int32_t> SubSize;        // SPU size field
  std::vector<int32_t> SubCtrlOffset;  // control offset field
  // File offsets of the last SET_COLOR / SET_CONTR parameters, whose values the view shows
  // (SubPos+13: none). Re-assignment patches every one of them, found by the control walk.
  std::vector<int64_t> SubColorCmdPos;
  std::vector<int64_t> SubAlphaCmdPos;
  std::vector<int64_t> SubStart;   // time stamp, 90 kHz ticks
  std::vector<int64_t> SubEnd;     // end, 90 kHz ticks (0: none)
  std::vector<uint8_t> SubForced;  // 1: the display starts with FSTA_DSP (shown even with
                                   // subtitles off); filled by the loaders
  ColorUsageTable ColorUsage = EmptyColorUsage();
  LoadStats Stats;

  // Number of per-subtitle entries (may differ from SubCount after a cancelled load).
  int32_t Entries() const { return static_cast<int32_t>(SubPos.size()); }
  // True when i is a counted, stored subtitle.
  bool Has(int32_t i) const { return i >= 0 && i < SubCount && i < Entries(); }
  // True when i is a stored entry, counted or not.
  bool HasEntry(int32_t i) const { return i >= 0 && i < Entries(); }

  // Entry i's SpuBody in the file image, not a copy: SubSize(i) - 4 bytes from SubPos(i) + 14;
  // bytes past the end of the image read as zero. Empty for a bad index. Valid until the
  // image is replaced; patches to the image show through it.
  ByteSpan Body(int32_t i) const;

  void ClearEntries();
  void ResetStats();
};

// The secondary instance: the same fields (read SecBytes for SupBytes, SecCount for
// SubCount, ...), plus the file it came from and its vertical offset in the merged view.
struct SecondaryStore : SubtitleStore {
  SecondaryStore() { SubCount = -1; }
  std::string SecFileName;
  int16_t SecYOffset = 0;

  FileImage& SecBytes() { return SupBytes; }
  const FileImage& SecBytes() const { return SupBytes; }
  int32_t& SecCount() { return SubCount; }
  int32_t SecCount() const { return SubCount; }
  bool Loaded() const { return SubCount >= 1; }
};

}  // namespace tivrano
