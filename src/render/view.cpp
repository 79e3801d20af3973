/*
 * Draws a subtitle over a background on the canvas of a ViewContext and, while SavePics is set,
 * exports it as a PNG with a list line. A show fills the control texts and State, then restores
 * the background and blends the decoded picture over it. DVD subtitles are coloured through
 * SlotARGB, which FillSlots or the pickers must set before decoding; other kinds bring their own
 * colours. canvasDrawn remembers what the next DrawBackground has to restore, while canvasChanges
 * gathers the altered area until TakeCanvasChanges collects it.
 */
#include "render/view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "compose/subtitle_picture.h"
#include "imaging/picture_file.h"
#include "platform/text_helpers.h"
#include "rle/spu_picture.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

constexpr uint32_t kCheckerDark = 0xFF3C3C3Cu;   // grey 60
constexpr uint32_t kCheckerLight = 0xFF787878u;  // grey 120
constexpr int kCheckerSquare = 16;

void PaintChecker(ArgbImage& canvas) {
  // 16-pixel squares from the top-left corner, the canvas clipping the last ones.
  const int xEnd = canvas.width;
  const int yEnd = canvas.height;
  if (xEnd <= 0 || yEnd <= 0) return;
  // Only two row patterns exist, so they are built once and copied down the canvas.
  std::vector<uint32_t> evenRow(static_cast<size_t>(xEnd)), oddRow(static_cast<size_t>(xEnd));
  for (int x = 0; x < xEnd; ++x) {
    // The parity of the square's index picks the colour: x = 15 gives 0 (dark in an even row), x =
    // 16 gives 1 (light), x = 32 gives 2 (dark again).
    const bool oddColumn = ((x / kCheckerSquare) & 1) != 0;
    evenRow[x] = oddColumn ? kCheckerLight : kCheckerDark;
    oddRow[x] = oddColumn ? kCheckerDark : kCheckerLight;
  }
  for (int y = 0; y < yEnd; ++y) {
    const bool oddRowIndex = ((y / kCheckerSquare) & 1) != 0;
    std::memcpy(canvas.Row(y), oddRowIndex ? oddRow.data() : evenRow.data(),
                sizeof(uint32_t) * static_cast<size_t>(xEnd));
  }
}

// A show that draws a picture gets here twice, after the background and after the picture. The
// callback is optional.
void NotifyCanvas(ViewContext& ctx) {
  if (ctx.canvasChanged) ctx.canvasChanged();
}

}  // namespace

// The canvas starts opaque black; the first DrawBackground gives it the frame's size and
// background.
ViewContext::ViewContext() : palette(Palette::Startup()), canvas(kFrameWidth, 576, 0xFF000000u) {}

void FillSlots(ViewContext& ctx, const ControlInfo& info) {
  for (int v = 0; v < 4; ++v) {
    // The mask keeps the entry within 0..15, the same range RedrawFromPickers accepts for a
    // palette index.
    const int entry = info.Colors[v] & 0x0F;
    const uint8_t opacity = static_cast<uint8_t>(info.Alphas[v] & 0x0F);
    ctx.shown.colorIndex[v] = entry;
    ctx.SlotColor[v] = ctx.palette.Colors[entry];
    ctx.SlotARGB[v] = GetARGBColor(ctx.SlotColor[v], opacity);
    ctx.shown.opacityText[v] = std::string(1, HexDigitChar(opacity));
  }
}

std::string DurationText(uint16_t delay) {
  if (!HasStopTime(delay)) return "???";
  return SecondsText(DurationMs(delay));
}

// A rejected subtitle returns before the texts, State and canvas are touched; only SuppressRedraw
// has changed by then.
bool ShowSubtitle(ViewContext& ctx, ByteSpan body, const ControlInfo& info, int64_t start,
                  const std::string& streamName) {
  ctx.SuppressRedraw = true;
  // An area without pixels has no picture to show or export: such a subtitle counts as not
  // convertible, like one that fails the acceptance test.
  if (!info.Accepted || !info.HasArea()) return false;

  FillSlots(ctx, info);
  ctx.shown.xPos = std::to_string(info.X1);
  ctx.shown.yPos = std::to_string(info.Y1);
  ctx.shown.width = std::to_string(info.Width());
  ctx.shown.height = std::to_string(info.Height());
  ctx.shown.startTime = TimecodeText(start);
  ctx.shown.duration = DurationText(info.Delay);
  ctx.shown.forced = info.Forced;

  // State outlives this call and RedrawFromPickers draws from it again. A path left from the
  // previous subtitle would let a later redraw with SavePics set write this picture into that
  // subtitle's file.
  ctx.State.pngPath.clear();
  if (ctx.SavePics)
    ctx.State.pngPath =
        ExportSubtitle(ctx, streamName, start, info.Delay, info.X1, info.Y1, info.Forced);
  ctx.State.x1 = info.X1;
  ctx.State.x2 = info.X2;
  ctx.State.y1 = info.Y1;
  ctx.State.y2 = info.Y2;
  ctx.State.topOffset = info.TopFieldOffset;
  ctx.State.bottomOffset = info.BottomFieldOffset;
  ctx.SuppressRedraw = false;
  DrawSubtitle(ctx, body, ctx.State);
  return true;
}

namespace {

// A picture with its own palette (a PGS composition): the controls' texts, the export, the draw.
bool ShowOwnPicture(ViewContext& ctx, const SubtitleStore& store, int32_t i,
                    const std::string& streamName) {
  // ctx.decoded must already hold subtitle i; ShowStoreSubtitle decodes it just before the call.
  const Subtitle& s = store[i];
  const ControlInfo& info = s.control;
  ctx.shown.xPos = std::to_string(info.X1);
  ctx.shown.yPos = std::to_string(info.Y1);
  ctx.shown.width = std::to_string(info.Width());
  ctx.shown.height = std::to_string(info.Height());
  ctx.shown.startTime = TimecodeText(s.start);
  ctx.shown.duration = s.stop && *s.stop >= s.start
                           ? SecondsText(static_cast<int32_t>(
                                 std::min<int64_t>((*s.stop - s.start) / 90, INT32_MAX)))
                           : "???";
  ctx.shown.forced = info.Forced;
  ctx.State.pngPath.clear();
  if (ctx.SavePics)
    ctx.State.pngPath = ExportSubtitle(ctx, streamName, s.start, ExportEndOf(store, i), info.X1,
                                       info.Y1, info.Forced);
  ctx.State.x1 = info.X1;
  ctx.State.x2 = info.X2;
  ctx.State.y1 = info.Y1;
  ctx.State.y2 = info.Y2;
  // The picture is already decoded, so there are no field offsets to keep; zero clears those of an
  // earlier DVD subtitle.
  ctx.State.topOffset = ctx.State.bottomOffset = 0;
  ctx.SuppressRedraw = false;
  DrawBackground(ctx);
  if (!ctx.State.pngPath.empty()) SavePng(ctx.decoded, ctx.State.pngPath);
  DrawOnCanvas(ctx, ctx.decoded, ctx.decoded.x, ctx.decoded.y);
  return true;
}

}  // namespace

// DVD subtitles are decoded late, in DrawSubtitle, because their colours come from the slots.
// Other kinds are decoded here first, so a failure returns false with the texts and the canvas
// still those of the previous subtitle.
bool ShowStoreSubtitle(ViewContext& ctx, const SubtitleStore& store, int32_t i,
                       const std::string& streamName) {
  if (!store.HasEntry(i)) return false;
  const Subtitle& s = store[i];
  if (store.IsDvd()) return ShowSubtitle(ctx, store.Body(i), s.control, s.start, streamName);
  ctx.SuppressRedraw = true;
  if (!s.control.Accepted || !DecodeSubtitlePicture(store, i, ctx.palette, ctx.decoded))
    return false;
  return ShowOwnPicture(ctx, store, i, streamName);
}

bool DecodeToPicture(const ViewContext& ctx, ByteSpan body, const ViewState& area, Picture& out) {
  return DecodeSpuPicture(body, area.x1, area.x2, area.y1, area.y2, area.topOffset,
                          area.bottomOffset, ctx.SlotARGB, out);
}

PixelRect TakeCanvasChanges(ViewContext& ctx) {
  const PixelRect changes = ctx.canvasChanges;
  ctx.canvasChanges = PixelRect();
  return changes;
}

// Records part for two readers: the next DrawBackground, which wipes canvasDrawn, and the taker of
// canvasChanges. Clipping to the canvas matters because DrawBackground copies rows by this
// rectangle and would otherwise run past the pixels.
void MarkCanvasDrawn(ViewContext& ctx, const PixelRect& part) {
  const PixelRect drawn = part.Intersected(WholeOf(ctx.canvas));
  ctx.canvasDrawn = ctx.canvasDrawn.United(drawn);
  ctx.canvasChanges = ctx.canvasChanges.United(drawn);
}

void DrawOnCanvas(ViewContext& ctx, const Picture& picture, int x, int y) {
  MarkCanvasDrawn(ctx, BlendPicture(picture, x, y, ctx.canvas));
  NotifyCanvas(ctx);
}

WriteOutcome SavePng(const Picture& picture, const std::string& path) {
  return WriteExportedPicture(path, picture);
}

// The background is restored first, so a body that cannot be decoded leaves an empty background,
// not the previous subtitle, and writes no file.
void DrawSubtitle(ViewContext& ctx, ByteSpan body, const ViewState& geometry) {
  DrawBackground(ctx);
  if (!DecodeToPicture(ctx, body, geometry, ctx.decoded)) return;
  // The file holds the subtitle's own rectangle with its transparency, not the frame.
  if (!geometry.pngPath.empty() && ctx.SavePics) SavePng(ctx.decoded, geometry.pngPath);
  DrawOnCanvas(ctx, ctx.decoded, geometry.x1, geometry.y1);
}

namespace {

// The picture file's time and size, so that one changed on disk is read again; 0 and -1 for
// none.
void StampOf(const std::string& file, int64_t& stamp, int64_t& size) {
  struct stat st {};
  // On failure the caller's starting values of 0 and -1 stand, so a file that appears later
  // differs from them and is read.
  if (::stat(file.c_str(), &st) != 0) return;
  // Whole milliseconds: 5 s and 250000000 ns give 5250.
  stamp = int64_t{st.st_mtim.tv_sec} * 1000 + st.st_mtim.tv_nsec / 1000000;
  size = st.st_size;
}

// Paints the background of the frame into the cache; false when that changed nothing.
bool RefreshBackground(ViewContext& ctx) {
  ViewContext::BackgroundCache& bg = ctx.background;
  int64_t stamp = 0, size = -1;
  if (ctx.frame.pictureBackground) StampOf(ctx.frame.graphFile, stamp, size);
  // The file's name, time and size count only for a picture background; the checker depends on the
  // frame size alone. An empty image means nothing has been painted yet.
  const bool same =
      !bg.image.Empty() && bg.size == ctx.frame.size && bg.picture == ctx.frame.pictureBackground &&
      (!bg.picture ||
       (bg.file == ctx.frame.graphFile && bg.fileStamp == stamp && bg.fileSize == size));
  if (same) return false;
  bg.image = ArgbImage(ctx.frame.Width(), ctx.frame.Height());
  bg.size = ctx.frame.size;
  bg.picture = ctx.frame.pictureBackground;
  bg.file = ctx.frame.graphFile;
  bg.fileStamp = stamp;
  bg.fileSize = size;
  if (!bg.picture) {
    PaintChecker(bg.image);
  } else if (!PaintBackgroundPicture(ctx.frame.graphFile, bg.image)) {
    // Said once: the cache keeps this choice until the picture or the frame changes.
    PaintChecker(bg.image);
    if (ctx.notify) ctx.notify("Cannot read the background picture " + ctx.frame.graphFile);
  }
  return true;
}

}  // namespace

void DrawBackground(ViewContext& ctx) {
  // A reference, not a copy: RefreshBackground repaints the cache in place, and the size test and
  // the row copies below need the new image.
  const ViewContext::BackgroundCache& bg = ctx.background;
  PixelRect restore = ctx.canvasDrawn;
  const bool changed = RefreshBackground(ctx);
  if (changed || ctx.canvas.width != bg.image.width || ctx.canvas.height != bg.image.height) {
    // Another frame or another background: all of it.
    if (ctx.canvas.width != bg.image.width || ctx.canvas.height != bg.image.height)
      ctx.canvas = ArgbImage(bg.image.width, bg.image.height);
    restore = WholeOf(ctx.canvas);
  }
  // Only the rectangle drawn on since the last restore is copied, unless all of it changed: x =
  // 100, width = 200 and height = 50 take 50 copies of 200 words each.
  for (int y = restore.y; y < restore.Bottom(); ++y) {
    std::memcpy(ctx.canvas.Row(y) + restore.x, bg.image.Row(y) + restore.x,
                sizeof(ArgbWord) * static_cast<size_t>(restore.width));
  }
  // The canvas is plain background again, so nothing is left to restore, but the restored area
  // still counts as changed for the next TakeCanvasChanges.
  ctx.canvasDrawn = PixelRect();
  ctx.canvasChanges = ctx.canvasChanges.United(restore);
  NotifyCanvas(ctx);
}
std::string ExportSubtitle(ViewContext& ctx, const std::string& streamName, int64_t start,
                           uint16_t delay, int16_t x1, int16_t y1, bool forced) {
  // A delay without a stop becomes an empty end, and the list line is then written without one.
  return ExportSubtitle(ctx, streamName, start, DelayEnd(start, delay), x1, y1, forced);
}

std::string ExportSubtitle(ViewContext& ctx, const std::string& streamName, int64_t start,
                           std::optional<int64_t> end, int16_t x1, int16_t y1, bool forced) {
  const std::string folder = ExportFolder(streamName);
  const std::string listName = ExportListFile(streamName);
  const std::string pngPath = folder + "/" + TimecodeFileName(start) + ".png";

  // The line goes in before the closing tags, ahead of its picture.
  const WriteOutcome listed =
      AddListLine(listName, ExportListLine(start, end, pngPath, x1, y1, forced));
  // A list that cannot be written is only reported; the folder is still made and the path
  // returned, so the caller can go on to save the picture.
  if (!listed && ctx.notify) ctx.notify(ListErrorMessage(listName));
  ::mkdir(folder.c_str(), 0777);  // an existing folder is fine
  // Only names the file: the caller writes the picture there after this returns.
  return pngPath;
}

// Recolours the subtitle on view. The geometry comes from State, so i must be the subtitle shown
// last.
void RedrawFromPickers(ViewContext& ctx, const SubtitleStore& primary, int32_t i,
                       const std::array<int, 4>& colorPickers,
                       const std::array<int, 4>& opacityPickers) {
  if (!primary.HasEntry(i)) return;  // nothing on view
  if (!primary.IsDvd()) {
    // Its own colours, whatever the pickers say: drawn again as it was shown.
    DrawBackground(ctx);
    if (DecodeSubtitlePicture(primary, i, ctx.palette, ctx.decoded))
      DrawOnCanvas(ctx, ctx.decoded, ctx.decoded.x, ctx.decoded.y);
    return;
  }
  // All eight values are checked before a slot is changed, so one picker outside 0..15 leaves
  // colours and canvas as they were.
  for (int k = 0; k < 4; ++k)
    if (colorPickers[k] < 0 || colorPickers[k] > 15 || opacityPickers[k] < 0 ||
        opacityPickers[k] > 15)
      return;
  const ByteSpan body = primary.Body(i);
  for (int k = 0; k < 4; ++k) ctx.SlotColor[k] = ctx.palette.Colors[colorPickers[k]];
  for (int v = 0; v < 4; ++v)
    ctx.SlotARGB[v] = GetARGBColor(ctx.SlotColor[v], static_cast<uint8_t>(opacityPickers[v]));
  // State still carries the PNG path, so with SavePics set the exported file is written again in
  // the picked colours, without a second list line.
  DrawSubtitle(ctx, body, ctx.State);
}

}  // namespace tivrano
