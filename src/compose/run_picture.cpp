#include "compose/run_picture.h"

#include "rle/rle_decoder.h"

namespace tivrano {

void DecodeRunPicture(ByteSpan body, const ControlInfo& info,
                      const std::array<uint8_t, 16>& entryMap, int dy, RunPicture& p) {
  thread_local SpuRuns decoded;
  DecodeSpuRuns(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                info.BottomFieldOffset, decoded);
  p.x = info.X1;
  p.y = info.Y1 + dy;
  p.w = decoded.width;
  p.h = decoded.height;
  std::array<EntryPair, 4>& lut = p.pairOf;
  for (int v = 0; v < 4; ++v) lut[v] = PairOf(entryMap[info.Colors[v] & 0xF], info.Alphas[v]);
  p.uses = {};
  p.runs.clear();
  p.runs.reserve(decoded.runs.size());
  p.rowRuns.assign(static_cast<size_t>(p.h) + 1, 0);
  for (int r = 0; r < p.h; ++r) {
    const size_t first = p.runs.size();
    for (uint32_t k = decoded.rowStart[r]; k < decoded.rowStart[r + 1]; ++k) {
      const EntryPair pair = lut[decoded.runs[k].value];
      const uint16_t n = decoded.runs[k].length;
      p.uses[decoded.runs[k].value] += n;
      // Two values may show the same pair (both transparent, say): one run.
      if (p.runs.size() > first && p.runs.back().pair == pair) {
        p.runs.back().length = static_cast<uint16_t>(p.runs.back().length + n);
      } else {
        p.runs.push_back({pair, n});
      }
    }
    p.rowRuns[static_cast<size_t>(r) + 1] = static_cast<uint32_t>(p.runs.size());
  }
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
