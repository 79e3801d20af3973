/*
 * Turns the areas that accepted subtitles declare into a frame choice and a warning, without
 * decoding a picture. StreamExtent folds a store into one right and one bottom edge, and
 * ChooseFrame tests that pair against the frames. MeasureOffFrame counts the pictures that cross
 * an edge of a given frame, and OffFrameWarning puts the count into words. Both walks go through
 * ForEachPicture, so they skip the same subtitles.
 */
#include "render/frame.h"

#include <algorithm>

#include "stream/control_parser.h"

namespace tivrano {

namespace {

// Calls f(info) for every accepted subtitle with pixels in [from, to).
template <typename F>
void ForEachPicture(const SubtitleStore& store, int32_t from, int32_t to, F f) {
  // The default to of INT32_MAX ends at the store's own counts, and a negative from starts at 0.
  const int32_t end = std::min({to, store.Count(), store.Entries()});
  for (int32_t i = std::max(from, 0); i < end; ++i) {
    const ControlInfo& info = store[i].control;
    if (info.Accepted && info.HasArea()) f(info);
  }
}

}  // namespace

std::optional<FrameSize> FrameSizeFromLines(std::string_view lines) {
  for (FrameSize s : kFrameSizes)
    if (lines == std::to_string(FrameHeightOf(s))) return s;
  return std::nullopt;
}

std::string FrameSizeText(FrameSize s) {
  return std::to_string(FrameWidthOf(s)) + "x" + std::to_string(FrameHeightOf(s));
}

void AreaExtent::Add(const AreaExtent& other) {
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

AreaExtent StreamExtent(const SubtitleStore& store, int32_t yShift) {
  AreaExtent e;
  ForEachPicture(store, 0, INT32_MAX, [&](const ControlInfo& info) {
    // X2 and Y2 are inclusive, so X2 = 719 gives right = 720, which just fits a frame 720 wide.
    e.right = std::max<int32_t>(e.right, int32_t{info.X2} + 1);
    e.bottom = std::max<int32_t>(e.bottom, int32_t{info.Y2} + 1 + yShift);
  });
  return e;
}

bool Holds(FrameSize s, const AreaExtent& extent) {
  return extent.right <= FrameWidthOf(s) && extent.bottom <= FrameHeightOf(s);
}

FrameSize ChooseFrame(const AreaExtent& extent) {
  // 720 x 480 is never chosen: a stream that fits it fits 720 x 576 too, and only the user
  // knows an NTSC stream from a PAL one.
  for (FrameSize s : {FrameSize::SD576, FrameSize::HD720})
    if (Holds(s, extent)) return s;
  return FrameSize::HD1080;
}

void OffFrame::Add(FrameSize s, int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
  // The largest overshoot of the four edges, not their sum: in 720x576, x1 = -3 and x2 = 729 give
  // 3 and 10, so 10 counts. An area inside the frame gives 0 or less at each edge.
  const int32_t over = std::max({-x1, -y1, x2 + 1 - FrameWidthOf(s), y2 + 1 - FrameHeightOf(s)});
  if (over <= 0) return;
  ++subtitles;
  pixels = std::max(pixels, over);
}

void OffFrame::Add(const OffFrame& other) {
  subtitles += other.subtitles;
  pixels = std::max(pixels, other.pixels);
}

OffFrame MeasureOffFrame(const SubtitleStore& store, FrameSize s, int32_t from, int32_t to,
                         int32_t yShift) {
  OffFrame off;
  ForEachPicture(store, from, to, [&](const ControlInfo& info) {
    off.Add(s, info.X1, info.X2, info.Y1 + yShift, info.Y2 + yShift);
  });
  return off;
}

std::string OffFrameWarning(const OffFrame& off, FrameSize s) {
  if (off.subtitles == 0) return {};
  return "Warning: " + std::to_string(off.subtitles) +
         (off.subtitles == 1 ? " subtitle reaches" : " subtitles reach") + " outside the " +
         FrameSizeText(s) + " frame, by up to " + std::to_string(off.pixels) +
         (off.pixels == 1 ? " pixel" : " pixels");
}

}  // namespace tivrano
