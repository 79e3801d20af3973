#pragma once
// The video frames a stream is drawn over: the two DVD frames 720 wide and the two HD
// frames, and the choice of one for a loaded stream. Plain C++: the window, the views and
// the command-line tool share it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/subtitle_store.h"

namespace tivrano {

// In the order of the window's Size options.
enum class FrameSize { SD576, SD480, HD720, HD1080 };

inline constexpr std::array<FrameSize, 4> kFrameSizes = {FrameSize::SD576, FrameSize::SD480,
                                                         FrameSize::HD720, FrameSize::HD1080};

constexpr int FrameWidthOf(FrameSize s) {
  switch (s) {
    case FrameSize::HD720: return 1280;
    case FrameSize::HD1080: return 1920;
    default: return 720;
  }
}
constexpr int FrameHeightOf(FrameSize s) {
  switch (s) {
    case FrameSize::SD480: return 480;
    case FrameSize::HD720: return 720;
    case FrameSize::HD1080: return 1080;
    default: return 576;
  }
}

// "576", "480", "720" or "1080" (the frame's lines); nullopt for anything else.
std::optional<FrameSize> FrameSizeFromLines(std::string_view lines);

// "1920x1080".
std::string FrameSizeText(FrameSize s);

// How far the pictures of a stream reach: one past the rightmost column and the lowest row
// of any accepted subtitle with pixels (0, 0 when there is none).
struct AreaExtent {
  int32_t right = 0;
  int32_t bottom = 0;
  void Add(const AreaExtent& other);
};

// The pictures moved down by yShift lines (a secondary stream in the merged view).
AreaExtent StreamExtent(const SubtitleStore& store, int32_t yShift = 0);

bool Holds(FrameSize s, const AreaExtent& extent);

// The frame for a stream: 720 x 576 when every picture fits it, else the smallest HD frame
// that holds them all, 1920 x 1080 when none does.
FrameSize ChooseFrame(const AreaExtent& extent);

// Pictures that reach outside a frame: how many, and by how many pixels at most.
struct OffFrame {
  int32_t subtitles = 0;
  int32_t pixels = 0;  // the largest overshoot past an edge
  // One picture of the area x1..x2, y1..y2 (inclusive).
  void Add(FrameSize s, int32_t x1, int32_t x2, int32_t y1, int32_t y2);
  void Add(const OffFrame& other);
};

// Over the accepted subtitles with pixels of store with indices from..to-1 (every one by
// default), moved down by yShift lines.
OffFrame MeasureOffFrame(const SubtitleStore& store, FrameSize s, int32_t from = 0,
                         int32_t to = INT32_MAX, int32_t yShift = 0);

// "Warning: 2 subtitles reach outside the 720x576 frame, by up to 40 pixels"; "" when none.
std::string OffFrameWarning(const OffFrame& off, FrameSize s);

}  // namespace tivrano
