#pragma once
// A decoded DVD picture as the compositor holds it: runs of (palette entry, opacity) pairs
// along each row, placed in the frame. Rows are coded straight from the runs; pixels are only
// spelled out where two pictures share a row. No Qt.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "compose/frame.h"
#include "model/picture.h"
#include "stream/control_parser.h"
#include "stream/sup_format.h"

namespace tivrano {

// A pixel as (palette entry << 4 | opacity); every transparent pixel is 0, whatever its entry.
using EntryPair = uint8_t;
constexpr EntryPair kTransparentPair = 0;

inline EntryPair PairOf(uint8_t entry, uint8_t opacity) {
  opacity &= 0xF;
  return opacity == 0 ? kTransparentPair : static_cast<EntryPair>(((entry & 0xF) << 4) | opacity);
}

// A run of one pair along a row.
struct PairRun {
  EntryPair pair;
  uint16_t length;
};

struct RunPicture {
  int x = 0, y = 0, w = 0, h = 0;  // place in the frame and size
  std::vector<PairRun> runs;       // row after row
  std::vector<uint32_t> rowRuns;   // h + 1 offsets into runs
  // Pixels per pixel value over the whole picture, and the pair each value shows.
  std::array<uint32_t, 4> uses{};
  std::array<EntryPair, 4> pairOf{};

  // The whole picture as a frame rectangle.
  Rect Bounds() const { return {x, y, x + w - 1, y + h - 1}; }

  // Calls fn(x, n, pair) for the runs of frame row frameRow between frame columns x1 and x2,
  // cut to them.
  template <typename Fn>
  void ForRow(int frameRow, int x1, int x2, const Fn& fn) const {
    const size_t r = static_cast<size_t>(frameRow - y);
    int c = x;
    for (uint32_t k = rowRuns[r]; k < rowRuns[r + 1] && c <= x2; ++k) {
      const PairRun& run = runs[k];
      const int a = std::max(c, x1), b = std::min(c + run.length - 1, x2);
      if (a <= b) fn(a, b - a + 1, run.pair);
      c += run.length;
    }
  }
};

// Decodes a subtitle's picture once into p (whose buffers are reused): its palette entries
// through entryMap, moved down by dy lines.
void DecodeRunPicture(ByteSpan body, const ControlInfo& info,
                      const std::array<uint8_t, 16>& entryMap, int dy, RunPicture& p);

// The model's decoded picture in run form, moved down by dy lines: pixel index v shows
// pairOfIndex[v] (an index past the table is transparent). The tallies go per index 0..3, as
// a decode's per pixel value: an index of 4 or more (a DVD picture's unset pixel) must show
// transparent or the pair of one of the first four, and is counted with that one.
void RunPictureOf(const Picture& picture, const std::vector<EntryPair>& pairOfIndex, int dy,
                  RunPicture& p);

// The part of p a composition keeps: cut to the frame when toFrame, else only to the
// coordinates a display area can hold (0..0xFFF).
Rect ClipToFrame(const RunPicture& p, bool toFrame, const Frame& frame);

// Visible pixels of p outside the frame.
int64_t OffFramePixels(const RunPicture& p, const Frame& frame);

}  // namespace tivrano
