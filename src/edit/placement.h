#pragma once
// Moving subtitles in their frame and cropping the frame. The bytes that hold a place are
// patched in the file image and nothing else: a DVD SPU's SET_DAREA (and SET_DSPXA where a
// crop cuts rows off the top), a PGS display set's object places and windows (and the frame of
// every composition for a crop). A VobSub stream is held as such SPUs too. The patched
// subtitles are parsed again. A picture never leaves the frame: one that would is kept at its
// edge (counted as clamped).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/subtitle_store.h"

namespace tivrano {

// The frame the subtitles are placed in (a DVD stream says none of its own: the caller's
// choice, 720x576 or 720x480).
struct PlacementFrame {
  int width = 0;
  int height = 0;
};

// Where a move puts each subtitle's display area.
struct MoveRequest {
  enum class Kind {
    By,           // by dx, dy
    To,           // its top left corner to x, y
    Center,       // centred across the frame; the row stays
    IntoPicture,  // into the picture of a letterboxed film of aspect ratio `ratio`: the
                  // picture is frame width / ratio high, centred in the frame
  };
  Kind kind = Kind::By;
  int dx = 0, dy = 0;
  int x = 0, y = 0;
  double ratio = 0;
};

// The frame cut to the rectangle x, y, width, height: it becomes width x height and every
// subtitle moves by -x, -y.
struct CropRequest {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

struct PlacementResult {
  bool ok = false;
  std::string error;    // why nothing was changed, naming the subtitle
  int32_t moved = 0;    // subtitles whose place changed
  int32_t clamped = 0;  // subtitles kept at the frame's edge short of the place asked
  int32_t cut = 0;      // crop: DVD subtitles that lost rows outside the new frame
};

// Moves the subtitles of `which` (indices into store; every counted one when empty) as the
// request says, within frame. Nothing changes when some subtitle cannot be placed (a picture
// larger than the frame, a bad ratio).
PlacementResult MoveSubtitles(SubtitleStore& store, const std::vector<int32_t>& which,
                              const MoveRequest& request, PlacementFrame frame);

// Crops frame to the request's rectangle (which must lie inside it). A DVD subtitle loses the
// rows outside the new frame; what still reaches past it (columns, a PGS object, which cannot
// be cut without recoding) is moved back in. A PGS stream's compositions get the new frame,
// as does store.frame.
PlacementResult CropFrame(SubtitleStore& store, const CropRequest& request, PlacementFrame frame);

// "2.35", "2.35:1" or "16:9": a film's aspect ratio, 1 to 100; nothing for anything else.
std::optional<double> ParseAspectRatio(const std::string& text);

}  // namespace tivrano
