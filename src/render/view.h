#pragma once
// The subtitle view: one subtitle (or a merged pair) decoded, coloured through the palette
// and drawn at its position over the chosen frame (render/frame.h). ViewContext is the window's
// view state; the window and the command-line tool both own one and call these functions with it,
// then copy ViewContext::shown into their controls.

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/gdip.h"
#include "imaging/graphics.h"
#include "model/subtitle_store.h"
#include "palette/color_match.h"
#include "palette/palette.h"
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

  cGDIP gdip;       // the window's imaging object (created first, destroyed last)
  Palette palette;  // swatch colours Label1_0..15; starts as Palette::Startup()
  std::array<uint32_t, 4> SlotColor{};  // RGB word per pixel value
  std::array<uint32_t, 4> SlotARGB{};   // ARGB word per pixel value: the decoder's table
  ViewState State;
  bool SuppressRedraw = false;
  bool SavePics = false;  // Check_SavePics
  FrameOptions frame;
  QImage canvas;  // Picture1's kept picture, the frame's size, Format_ARGB32
  // What DrawBackground keeps between draws: the painted background, and which part of the
  // canvas the single view has drawn on since (canvasKey is the canvas's cache key then; any
  // other writer changes it, and the whole canvas is restored).
  struct BackgroundCache {
    QImage image;
    FrameSize size = FrameSize::SD576;
    bool picture = false;
    std::string file;
    int64_t fileStamp = 0, fileSize = -1;
  } background;
  QRect canvasDrawn;
  qint64 canvasKey = 0;
  QRect canvasChanges;  // written by DrawBackground and the single view since last taken
  std::vector<uint32_t> decodeBuffer;  // the single view's decoded picture, reused
  ShownValues shown;                   // what the last valid show leaves for the window's controls
  std::function<void()> canvasChanged;
  // What a show could not do (a list line of the export that could not be written), for the
  // window or the command-line tool to tell the user.
  std::function<void(const std::string&)> notify;  // the window repaints Picture1
};

// Shows one subtitle: walks its control sequence, fills SlotColor, SlotARGB and `shown`,
// exports it when SavePics is set and draws it. False (and only SuppressRedraw set) when the
// subtitle is not accepted or its display area has no pixels (x2 < x1 or y2 < y1).
bool ShowSubtitle(ViewContext&, ByteSpan body, int32_t controlOffset, int64_t start,
                  const std::string& streamName);

// Background, then the picture decoded with SlotARGB at (x1, y1); saves it as PNG when
// geometry.pngPath is set and SavePics is ticked. An area without pixels draws the
// background only.
void DrawSubtitle(ViewContext&, ByteSpan body, const ViewState& geometry);

// Sizes the canvas to the frame and paints the checker over it or, with
// frame.pictureBackground, the picture stretched over the frame on black (black alone when
// it cannot be loaded). The background is painted (and the picture read) once per frame
// size, background and picture file state; later draws copy it back where the single view
// drew since.
void DrawBackground(ViewContext&);

// Adds the list line to <base>_spu.xml (render/export.h), creates <base>_SubPng and returns
// the PNG path <base>_SubPng/hh+mm+ss+cc.png. A list that cannot be written gives the message
// "Error: Cannot open Spufile <list> !" through ctx.notify, and the path is still returned.
std::string ExportSubtitle(ViewContext&, const std::string& streamName, int64_t start,
                           uint16_t delay, int16_t x1, int16_t y1, bool forced = false);

// Pickers as the window holds them: palette entry per colour picker, opacity 0..15 per
// opacity picker. Does nothing unless i (the subtitle on view, -1 for none) is an entry of
// primary and every picker is in 0..15. Redraws regardless of SuppressRedraw: the picker handlers
// check it, the background options do not.
void RedrawFromPickers(ViewContext&, const SubtitleStore& primary, int32_t i,
                       const std::array<int, 4>& colorPickers,
                       const std::array<int, 4>& opacityPickers);

// 16x16 swatch: black outline (1,1)-(14,14), fill (2,2)-(13,13) in rgb (an RGB word), the
// outer ring transparent.
QImage MakeSwatchImage(uint32_t rgb);

// ---- Building blocks shared with the merged view -------------------------------------------

// Steps shared by both views for an accepted subtitle: SlotColor from the palette entries of
// info.Colors, SlotARGB with info.Alphas, and shown.colorIndex / shown.opacityText.
void FillSlots(ViewContext&, const ControlInfo& info);

// Text_Dur for a delay: seconds as "#.00" (".56"), "???" for 0 and 0xFFFF (no stop time).
std::string DurationText(uint16_t delay);

// Decodes the picture of the area into bmp (which must be fresh): CreateFromScan0 of
// width x height in 32-bit ARGB, locked for writing from a zero-filled buffer of ours, decode
// with ctx.SlotARGB, unlock. bmp reports to ctx.gdip. False, bmp untouched, when the area has no
// pixels.
bool DecodeToBitmap(ViewContext&, cBitmap& bmp, ByteSpan body, int16_t x1, int16_t x2, int16_t y1,
                    int16_t y2, int32_t topOffset, int32_t bottomOffset);

// The part of the canvas written since the last call (the whole canvas when a writer other
// than DrawBackground and the single view wrote to it), for a repaint of that part alone.
QRect TakeCanvasChanges(ViewContext&);

// Blends bmp unscaled onto the canvas at (x, y), clipped at its edges, then canvasChanged.
void DrawOnCanvas(ViewContext&, const cBitmap& bmp, int x, int y);

// A transparent 32-bit ARGB bitmap of the canvas's current size (the merged frame picture).
GpStatus CreateFrameBitmap(ViewContext&, cBitmap& frame);

// Saves bmp as PNG at path through the encoder table; the imaging status (also raised).
GpStatus SavePng(ViewContext&, cBitmap& bmp, const std::string& path);

}  // namespace tivrano
