#pragma once
// The .idx text of a VobSub pair: frame size, palette, one block per language stream with
// its `timestamp: hh:mm:ss:mmm, filepos: HEX` lines. Lines this program does not use
// (org, scale, alpha, ...) are skipped; a line it uses and cannot read is an error, apart
// from a timestamp line, whose entry alone is skipped with a warning.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tivrano {

struct IdxEntry {
  int64_t timeMs = 0;   // the timestamp line
  int64_t filepos = 0;  // .sub offset of the pack where the subtitle starts
  int64_t delayMs = 0;  // sum of the stream's `delay:` lines above this entry
};

struct IdxStream {
  std::string lang;  // "en"; empty when the file names none
  int index = 0;     // sub-stream 0x20 + index of the .sub
  std::vector<IdxEntry> entries;
};

struct IdxFile {
  int width = 0, height = 0;  // 0: no size line
  bool hasPalette = false;
  std::array<uint32_t, 16> palette{};  // RGB words (red in bits 0-7)
  std::vector<IdxStream> streams;      // in file order
};

struct IdxParseResult {
  bool ok = false;
  IdxFile file;
  std::string error;                  // "line 12: ..." when !ok
  std::vector<std::string> warnings;  // "line 9: ...": lines skipped, as mkvmerge skips them
};

IdxParseResult ParseIdx(const std::string& text);

// Timestamp texts: "hh:mm:ss:mmm", a leading "-" for negative values.
std::string FormatIdxTime(int64_t ms);

// The .idx of a written pair: the header lines players expect, size, palette, one stream
// (a three-letter lang as its two-letter id). entries: (start in 90 kHz ticks, not negative;
// pack offset) per subtitle, in order; times are written to the nearest millisecond.
std::string BuildIdxText(int width, int height, const std::array<uint32_t, 16>& paletteRgb,
                         const std::string& lang,
                         const std::vector<std::pair<int64_t, int64_t>>& entries);

// The .idx's lines before the timestamps, and one timestamp line appended to text, as BuildIdxText
// writes them: for a writer that hands the lines to the file as they come.
std::string IdxHeaderText(int width, int height, const std::array<uint32_t, 16>& paletteRgb,
                          const std::string& lang);
void AppendIdxTimestamp(std::string& text, int64_t ticks, int64_t filepos);

}  // namespace tivrano
