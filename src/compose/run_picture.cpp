#include "compose/run_picture.h"

#include "rle/line_runs.h"

namespace tivrano {

void DecodeRunPicture(ByteSpan body, const ControlInfo& info,
                      const std::array<uint8_t, 16>& entryMap, int dy, RunPicture& p) {
  const int width = static_cast<int16_t>(info.X2 - info.X1 + 1);
  const int height = static_cast<int16_t>(info.Y2 - info.Y1 + 1);
  const bool empty = width <= 0 || height <= 0;
  p.x = info.X1;
  p.y = info.Y1 + dy;
  p.w = empty ? 0 : width;
  p.h = empty ? 0 : height;
  for (int v = 0; v < 4; ++v) p.pairOf[v] = PairOf(entryMap[info.Colors[v] & 0xF], info.Alphas[v]);
  const std::array<EntryPair, 4> lut = p.pairOf;
  std::array<uint32_t, 4> uses{};
  p.runs.clear();
  p.rowRuns.clear();
  p.rowRuns.reserve(static_cast<size_t>(p.h) + 1);
  // A row goes first into memory of this thread's, through a pointer of its own: stores into
  // the picture's vector would make the compiler read its end back after every byte stored.
  // A row holds at most one run per pixel.
  thread_local std::vector<PairRun> row;
  if (row.size() < static_cast<size_t>(p.w)) row.resize(static_cast<size_t>(p.w));
  // Straight from the codes into runs of pairs: two values may show the same pair (both
  // transparent, say), and runs of one pair that meet are one run.
  DecodeFieldLines(body, p.h, info.TopFieldOffset, info.BottomFieldOffset, [&](int, int32_t& pos) {
    PairRun* const first = row.data();
    PairRun* next = first;
    DecodeLineRuns(body, pos, width, [&](int, int n, int v) {
      const EntryPair pair = lut[v];
      uses[v] += n;
      if (next != first && next[-1].pair == pair) {
        next[-1].length = static_cast<uint16_t>(next[-1].length + n);
        return;
      }
      // Field by field: a run built aside would be stored in two parts and read back whole,
      // which the processor cannot forward.
      next->pair = pair;
      next->length = static_cast<uint16_t>(n);
      ++next;
    });
    p.rowRuns.push_back(static_cast<uint32_t>(p.runs.size()));
    p.runs.insert(p.runs.end(), first, next);
  });
  // Rows the codes do not reach show value 0, as a zero-filled picture would.
  while (p.rowRuns.size() < static_cast<size_t>(p.h)) {
    p.rowRuns.push_back(static_cast<uint32_t>(p.runs.size()));
    p.runs.push_back({lut[0], static_cast<uint16_t>(width)});
    uses[0] += static_cast<uint32_t>(width);
  }
  p.rowRuns.push_back(static_cast<uint32_t>(p.runs.size()));
  p.uses = uses;
}

void RunPictureOf(const Picture& picture, const std::vector<EntryPair>& pairOfIndex, int dy,
                  RunPicture& p) {
  p.x = picture.x;
  p.y = picture.y + dy;
  p.w = picture.Empty() ? 0 : picture.width;
  p.h = picture.Empty() ? 0 : picture.height;
  p.uses = {};
  for (int v = 0; v < 4; ++v)
    p.pairOf[v] = static_cast<size_t>(v) < pairOfIndex.size() ? pairOfIndex[v] : kTransparentPair;
  auto pairAt = [&](uint8_t index) {
    return index < pairOfIndex.size() ? pairOfIndex[index] : kTransparentPair;
  };
  p.runs.clear();
  p.rowRuns.assign(static_cast<size_t>(p.h) + 1, 0);
  for (int r = 0; r < p.h; ++r) {
    const uint8_t* row = picture.Row(r);
    const size_t first = p.runs.size();
    for (int c = 0; c < p.w; ++c) {
      const EntryPair pair = pairAt(row[c]);
      if (row[c] < 4) {
        ++p.uses[row[c]];
      } else if (pair != kTransparentPair) {
        for (int v = 0; v < 4; ++v)
          if (p.pairOf[v] == pair) {
            ++p.uses[v];
            break;
          }
      }
      // Runs are at most 0xFFFF long: a longer one goes on in a second.
      if (p.runs.size() > first && p.runs.back().pair == pair && p.runs.back().length < 0xFFFF)
        ++p.runs.back().length;
      else
        p.runs.push_back({pair, 1});
    }
    p.rowRuns[static_cast<size_t>(r) + 1] = static_cast<uint32_t>(p.runs.size());
  }
}

Rect ClipToFrame(const RunPicture& p, bool toFrame, const Frame& frame) {
  Rect r = p.Bounds();
  const int maxX = toFrame ? frame.width - 1 : 0xFFF, maxY = toFrame ? frame.height - 1 : 0xFFF;
  r.x1 = std::max(r.x1, 0);
  r.y1 = std::max(r.y1, 0);
  r.x2 = std::min(r.x2, maxX);
  r.y2 = std::min(r.y2, maxY);
  return r;
}

int64_t OffFramePixels(const RunPicture& p, const Frame& frame) {
  const int right = p.x + p.w - 1;
  int64_t n = 0;
  auto visible = [&n](int, int count, EntryPair pair) {
    if (pair != kTransparentPair) n += count;
  };
  for (int y = p.y; y < p.y + p.h; ++y) {
    if (y < 0 || y >= frame.height) {
      p.ForRow(y, p.x, right, visible);
      continue;
    }
    if (p.x < 0) p.ForRow(y, p.x, -1, visible);
    if (right >= frame.width) p.ForRow(y, std::max(p.x, frame.width), right, visible);
  }
  return n;
}

}  // namespace tivrano
