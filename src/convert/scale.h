#pragma once
// Pictures moved between a Blu-ray frame (1920x1080, 1280x720: square pixels, 16:9) and a DVD
// frame (720x576, 720x480), either way: where a subtitle lands and its pixels resampled to the
// new size. Resampling works in premultiplied alpha, so the colour of transparent pixels never
// bleeds into the edge of the text (the dark halo of straight-alpha averaging). No Qt.

#include "model/picture.h"

namespace tivrano {

// How the 16:9 picture sits on a DVD frame's 720 wide pixels. A Blu-ray frame is always the
// whole 16:9 picture; a frame of the same kind on both sides maps whole to whole.
enum class DvdAspect {
  Anamorphic,  // 16:9: the whole frame is the picture, squeezed on x
  Letterbox,   // 4:3: the picture is the middle three quarters of the lines, bars above and below
};

struct FrameDimensions {
  int width = 0;
  int height = 0;
};

struct PlaceRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The linear map of one frame's picture area onto another's, per axis: x' = x * scaleX +
// offsetX. The target frame's size bounds every place it maps.
struct FrameMapping {
  double scaleX = 1.0;
  double scaleY = 1.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  FrameDimensions target;
};

// A DVD frame is one 720 pixels wide; any other is a Blu-ray frame.
bool IsDvdFrame(FrameDimensions frame);
// The part of the frame that shows the 16:9 picture (the band between the bars of a letterbox).
PlaceRect PictureArea(FrameDimensions frame, DvdAspect aspect);
FrameMapping MapFrame(FrameDimensions from, FrameDimensions to, DvdAspect aspect);

// Where a subtitle placed at `place` in the source frame goes in the target frame: corners
// scaled with the frame, at least one pixel each way, then kept inside the frame (moved in
// from an edge; cut to the frame where it is larger than the frame).
PlaceRect MapPlace(const PlaceRect& place, const FrameMapping& mapping);

// The picture resampled to width x height: area averaging on an axis that shrinks,
// Catmull-Rom on an axis that grows (overshoot clamped), a copy where the size stays. Input
// and output are straight ARGB; a Picture's palette is expanded first. An empty image where
// there is nothing to scale or a side is outside 1..kMaxScaledSide.
constexpr int kMaxScaledSide = 8192;  // past any frame a subtitle is drawn on
ArgbImage ScalePicture(const ArgbImage& source, int width, int height);
ArgbImage ScalePicture(const Picture& source, int width, int height);

}  // namespace tivrano
