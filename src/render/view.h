#pragma once
// The subtitle view: one subtitle (or a merged pair) decoded, coloured through the palette
// and drawn at its position over the chosen frame (render/frame.h). ViewContext is the window's
// view state; the window and the command-line tool both own one and call these functions with it,
// then copy ViewContext::shown into their controls.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/blend.h"
#include "model/picture.h"
#include "model/subtitle_store.h"
#include "palette/color_match.h"
#include "palette/palette.h"
#include "platform/file_writer.h"
#include "render/export.h"
#include "render/frame.h"
#include "stream/control_parser.h"
#include "stream/sup_format.h"

namespace tivrano {

// Frame size and background, as the option buttons choose them.
struct FrameOptions {
  FrameSize size = FrameSize::SD576;  // Option_720x576, Option_720x480, Option_1280x720, ...
  bool pictureBackground = false;     // Option_File instead of Option_Checker
  std::string graphFile;              // Text_GraphFile
  int Width() const { return FrameWidthOf(size); }
  int Height() const { return FrameHeightOf(size); }
};

// Geometry of the subtitle last shown, for redraws.
struct ViewState {
  int16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int32_t topOffset = 0, bottomOffset = 0;
  std::string pngPath;  // empty unless the subtitle was exported when shown
};

// The texts and selections a show leaves for the window's controls.
struct ShownValues {
  std::array<int, 4> colorIndex{};         // ImageCombo1..4: palette entry per pixel value
  std::array<std::string, 4> opacityText;  // Combo1_0..3: "0".."F"
  std::string xPos, yPos, width, height;   // Text_XPos, Text_YPos, Text_Width, Text_Height
  std::string startTime;                   // Text_StartTime
  std::string duration;                    // Text_Dur ("???" without a stop time)
  bool forced = false;                     // the display starts with FSTA_DSP
};

// Width of the DVD frames.
constexpr int kFrameWidth = 720;

class ViewContext {
 public:
  ViewContext();

  Palette palette;                      // swatch colours Label1_0..15; starts as Palette::Startup()
  std::array<uint32_t, 4> SlotColor{};  // RGB word per pixel value
  std::array<uint32_t, 4> SlotARGB{};   // ARGB word per pixel value: the decoded picture's palette
  ViewState State;
  bool SuppressRedraw = false;
  bool SavePics = false;  // Check_SavePics
  FrameOptions frame;
  ArgbImage canvas;  // Picture1's kept picture, the frame's size
  // What DrawBackground keeps between draws: the painted background, and which part of the
  // canvas the views (or a drawer that said so, MarkCanvasDrawn) have drawn on since.
  struct BackgroundCache {
    ArgbImage image;
    FrameSize size = FrameSize::SD576;
    bool picture = false;
    std::string file;
    int64_t fileStamp = 0, fileSize = -1;
  } background;
  PixelRect canvasDrawn;
  PixelRect canvasChanges;  // written since last taken
  Picture decoded;          // the single view's decoded picture, reused
  ShownValues shown;        // what the last valid show leaves for the window's controls
  std::function<void()> canvasChanged;
  // What a show could not do (a list line of the export that could not be written), for the
  // window or the command-line tool to tell the user.
  std::function<void(const std::string&)> notify;  // the window repaints Picture1
};

// Shows one subtitle, its body and its parsed control information: fills SlotColor,
// SlotARGB and `shown`, exports it when SavePics is set and draws it. False (and only
// SuppressRedraw set) when the subtitle is not accepted or its display area has no pixels
// (x2 < x1 or y2 < y1).
bool ShowSubtitle(ViewContext&, ByteSpan body, const ControlInfo& info, int64_t start,
                  const std::string& streamName);

// Shows subtitle i of store whatever its kind: a DVD SPU through ShowSubtitle; a subtitle of
// another kind with its own picture and palette (decoded into ctx.decoded), exported when
// SavePics is set and drawn. False as ShowSubtitle is, or when i has nothing to show.
bool ShowStoreSubtitle(ViewContext&, const SubtitleStore& store, int32_t i,
                       const std::string& streamName);

// Background, then the picture decoded with SlotARGB at (x1, y1); saves it as PNG when
// geometry.pngPath is set and SavePics is ticked. An area without pixels draws the
// background only.
void DrawSubtitle(ViewContext&, ByteSpan body, const ViewState& geometry);

// Sizes the canvas to the frame and paints the checker over it or, with
// frame.pictureBackground, the picture stretched over the frame on black (black alone when
// it cannot be loaded). The background is painted (and the picture read) once per frame
// size, background and picture file state; later draws copy it back where the views
// drew since.
void DrawBackground(ViewContext&);

// Adds the list line to <base>_spu.xml (render/export.h), creates <base>_SubPng and returns
// the PNG path <base>_SubPng/hh+mm+ss+cc.png. A list that cannot be written gives the message
// "Error: Cannot open Spufile <list> !" through ctx.notify, and the path is still returned.
std::string ExportSubtitle(ViewContext&, const std::string& streamName, int64_t start,
                           uint16_t delay, int16_t x1, int16_t y1, bool forced = false);
// The same with the end as a time (render/export.h's ExportEndOf).
std::string ExportSubtitle(ViewContext&, const std::string& streamName, int64_t start,
                           std::optional<int64_t> end, int16_t x1, int16_t y1, bool forced);

// Pickers as the window holds them: palette entry per colour picker, opacity 0..15 per
// opacity picker. Does nothing unless i (the subtitle on view, -1 for none) is an entry of
// primary and every picker is in 0..15. Redraws regardless of SuppressRedraw: the picker handlers
// check it, the background options do not. A stream of another kind than DVD SUP keeps its own
// colours: subtitle i is drawn again as ShowStoreSubtitle drew it.
void RedrawFromPickers(ViewContext&, const SubtitleStore& primary, int32_t i,
                       const std::array<int, 4>& colorPickers,
                       const std::array<int, 4>& opacityPickers);

// ---- Building blocks shared with the merged view -------------------------------------------

// Steps shared by both views for an accepted subtitle: SlotColor from the palette entries of
// info.Colors, SlotARGB with info.Alphas, and shown.colorIndex / shown.opacityText.
void FillSlots(ViewContext&, const ControlInfo& info);

// Text_Dur for a delay: seconds as "#.00" (".56"), "???" for 0 and 0xFFFF (no stop time).
std::string DurationText(uint16_t delay);

// Decodes the picture of the area with ctx.SlotARGB as its palette into out (its buffers
// reused), placed at (x1, y1). False, out empty, when the area has no pixels.
bool DecodeToPicture(const ViewContext&, ByteSpan body, const ViewState& area, Picture& out);

// The part of the canvas written since the last call, for a repaint of that part alone.
PixelRect TakeCanvasChanges(ViewContext&);

// Records that part of the canvas was drawn on: it is repainted, and restored with the
// background at the next draw. The views' functions record what they draw; any other drawer
// on the canvas must call this too.
void MarkCanvasDrawn(ViewContext&, const PixelRect& part);

// Blends picture unscaled onto the canvas at (x, y), clipped at its edges, then canvasChanged.
void DrawOnCanvas(ViewContext&, const Picture& picture, int x, int y);

// Writes the picture's words as a PNG file of the export (the palette encoder, synced as every
// save), replacing a link at path rather than writing through it.
WriteOutcome SavePng(const Picture& picture, const std::string& path);

}  // namespace tivrano
