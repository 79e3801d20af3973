#include "render/view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/text_helpers.h"
#include "rle/rle_decoder.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

constexpr uint32_t kCheckerDark = 0xFF3C3C3Cu;   // grey 60
constexpr uint32_t kCheckerLight = 0xFF787878u;  // grey 120
constexpr int kCheckerSquare = 16;

void PaintChecker(QImage& canvas) {
  // 16-pixel squares from the top-left corner, the canvas clipping the last ones.
  const int xEnd = canvas.width();
  const int yEnd = canvas.height();
  if (xEnd <= 0 || yEnd <= 0) return;
  std::vector<uint32_t> evenRow(static_cast<size_t>(xEnd)), oddRow(static_cast<size_t>(xEnd));
  for (int x = 0; x < xEnd; ++x) {
    const bool oddColumn = ((x / kCheckerSquare) & 1) != 0;
    evenRow[x] = oddColumn ? kCheckerLight : kCheckerDark;
    oddRow[x] = oddColumn ? kCheckerDark : kCheckerLight;
  }
  for (int y = 0; y < yEnd; ++y) {
    const bool oddRowIndex = ((y / kCheckerSquare) & 1) != 0;
    std::memcpy(canvas.scanLine(y), oddRowIndex ? oddRow.data() : evenRow.data(),
                sizeof(uint32_t) * static_cast<size_t>(xEnd));
  }
}

// The picture stretched over the frame on black; false when it cannot be read. A picture
// larger than the frame is scaled while it is read (QImageReader::setScaledSize), so that it
// is decoded once per choice at the frame's size, and one far beyond the reader's allocation
// limit still works (Qt's JPEG and PNG readers scale as they read).
bool PaintPicture(ViewContext& ctx, QImage& frame, const std::string& file) {
  QImage scaled;
  cBitmap picture;
  picture.Reporter = &ctx.gdip;
  const QImage* source = nullptr;
  QImageReader reader(QString::fromStdString(file));
  reader.setDecideFormatFromContent(true);
  const QSize full = reader.size();
  if (full.isValid() && (full.width() > frame.width() || full.height() > frame.height())) {
    reader.setScaledSize(frame.size());
    scaled = reader.read();
    if (scaled.isNull()) return false;
    scaled = scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    source = &scaled;
  } else {
    if (picture.LoadFromFile(file) != GpStatus::Ok) return false;
    source = picture.Handle();
  }
  cGraphics g;
  g.Reporter = &ctx.gdip;
  g.CreateFromHdc(&frame);
  g.ClearBlack();
  g.DrawImageRectRectI(source, 0, 0, frame.width(), frame.height(), 0, 0, source->width(),
                       source->height());
  return true;
}

void NotifyCanvas(ViewContext& ctx) {
  if (ctx.canvasChanged) ctx.canvasChanged();
}

}  // namespace

ViewContext::ViewContext()
    : palette(Palette::Startup()), canvas(kFrameWidth, 576, QImage::Format_ARGB32) {
  canvas.fill(0xFF000000u);
}

void FillSlots(ViewContext& ctx, const ControlInfo& info) {
  for (int v = 0; v < 4; ++v) {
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

bool ShowSubtitle(ViewContext& ctx, ByteSpan body, int32_t controlOffset, int64_t start,
                  const std::string& streamName) {
  ctx.SuppressRedraw = true;
  const ControlInfo info = WalkControlSequence(body, controlOffset);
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

bool DecodeToBitmap(ViewContext& ctx, cBitmap& bmp, ByteSpan body, int16_t x1, int16_t x2,
                    int16_t y1, int16_t y2, int32_t topOffset, int32_t bottomOffset) {
  const auto width = static_cast<int16_t>(x2 - x1 + 1);
  const auto height = static_cast<int16_t>(y2 - y1 + 1);
  if (x2 < x1 || y2 < y1 || width <= 0 || height <= 0) return false;
  bmp.Reporter = &ctx.gdip;
  if (bmp.CreateFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr) != GpStatus::Ok)
    return false;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  BitmapData data = CallerBuffer(pixels.data(), width, height);
  const RECTL rect{0, 0, width, height};
  bmp.LockBits(rect, ImageLockModeWrite | ImageLockModeUserInputBuf, PixelFormat32bppARGB, data);
  DecodeSpuBitmapInto(body, x1, x2, y1, y2, topOffset, bottomOffset, ctx.SlotARGB, pixels.data());
  bmp.UnlockBits(data);
  return true;
}

namespace {

// Blends image unscaled onto the canvas at (x, y) and remembers the part drawn on.
void BlendOntoCanvas(ViewContext& ctx, const GpImage* image, int x, int y) {
  const bool tracked = ctx.canvas.cacheKey() == ctx.canvasKey;
  cGraphics g;
  g.Reporter = &ctx.gdip;
  g.CreateFromHdc(&ctx.canvas);
  g.DrawImageRectI(image, x, y, image->width(), image->height());
  g.Dispose();
  if (tracked) {
    const QRect drawn = QRect(x, y, image->width(), image->height()) & ctx.canvas.rect();
    ctx.canvasDrawn |= drawn;
    ctx.canvasChanges |= drawn;
    ctx.canvasKey = ctx.canvas.cacheKey();
  }
  NotifyCanvas(ctx);
}

}  // namespace

QRect TakeCanvasChanges(ViewContext& ctx) {
  const QRect changes =
      ctx.canvas.cacheKey() == ctx.canvasKey ? ctx.canvasChanges : ctx.canvas.rect();
  ctx.canvasChanges = QRect();
  return changes;
}

void DrawOnCanvas(ViewContext& ctx, const cBitmap& bmp, int x, int y) {
  if (bmp.Handle() == nullptr) return;
  BlendOntoCanvas(ctx, bmp.Handle(), x, y);
}

GpStatus CreateFrameBitmap(ViewContext& ctx, cBitmap& frame) {
  frame.Reporter = &ctx.gdip;
  return frame.CreateFromScan0(ctx.canvas.width(), ctx.canvas.height(), 0, PixelFormat32bppARGB,
                               nullptr);
}

GpStatus SavePng(ViewContext& ctx, cBitmap& bmp, const std::string& path) {
  bmp.Reporter = &ctx.gdip;
  const int32_t encoder = bmp.ExtensionExists("*.png");
  return bmp.SaveToFile(path, bmp.EncoderClsid(encoder), nullptr);
}

void DrawSubtitle(ViewContext& ctx, ByteSpan body, const ViewState& geometry) {
  DrawBackground(ctx);
  if (geometry.pngPath.empty() || !ctx.SavePics) {
    // Only shown: decoded into the reused buffer and blended from there.
    const int width = geometry.x2 - geometry.x1 + 1;
    const int height = geometry.y2 - geometry.y1 + 1;
    if (geometry.x2 < geometry.x1 || geometry.y2 < geometry.y1 || width <= 0 || height <= 0) return;
    const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
    ctx.decodeBuffer.assign(words, 0u);
    DecodeSpuBitmapInto(body, geometry.x1, geometry.x2, geometry.y1, geometry.y2,
                        geometry.topOffset, geometry.bottomOffset, ctx.SlotARGB,
                        ctx.decodeBuffer.data());
    const QImage picture(reinterpret_cast<const uchar*>(ctx.decodeBuffer.data()), width, height,
                         width * 4, QImage::Format_ARGB32);
    BlendOntoCanvas(ctx, &picture, geometry.x1, geometry.y1);
    return;
  }
  cBitmap bmp;
  if (!DecodeToBitmap(ctx, bmp, body, geometry.x1, geometry.x2, geometry.y1, geometry.y2,
                      geometry.topOffset, geometry.bottomOffset))
    return;
  // The file holds the subtitle's own rectangle with its transparency, not the frame.
  if (!geometry.pngPath.empty() && ctx.SavePics) SavePng(ctx, bmp, geometry.pngPath);
  DrawOnCanvas(ctx, bmp, geometry.x1, geometry.y1);
}

void DrawBackground(ViewContext& ctx) {
  const int frameWidth = ctx.frame.Width();
  const int frameHeight = ctx.frame.Height();
  ViewContext::BackgroundCache& bg = ctx.background;
  int64_t stamp = 0, size = -1;
  if (ctx.frame.pictureBackground) {
    // A picture changed on disk is read again.
    const QFileInfo info(QString::fromStdString(ctx.frame.graphFile));
    if (info.exists()) {
      stamp = info.lastModified().toMSecsSinceEpoch();
      size = info.size();
    }
  }
  const bool same = !bg.image.isNull() && bg.size == ctx.frame.size &&
                    bg.picture == ctx.frame.pictureBackground &&
                    (!bg.picture || (bg.file == ctx.frame.graphFile && bg.fileStamp == stamp &&
                                     bg.fileSize == size));
  if (!same) {
    bg.image = QImage(frameWidth, frameHeight, QImage::Format_ARGB32);
    bg.size = ctx.frame.size;
    bg.picture = ctx.frame.pictureBackground;
    bg.file = ctx.frame.graphFile;
    bg.fileStamp = stamp;
    bg.fileSize = size;
    if (!bg.picture) {
      PaintChecker(bg.image);
    } else if (!PaintPicture(ctx, bg.image, ctx.frame.graphFile)) {
      // Said once: the cache keeps this choice until the picture or the frame changes.
      PaintChecker(bg.image);
      if (ctx.notify) ctx.notify("Cannot read the background picture " + ctx.frame.graphFile);
    }
  }

  QRect restore = ctx.canvasDrawn;
  if (!same || ctx.canvas.size() != bg.image.size() ||
      ctx.canvas.format() != QImage::Format_ARGB32 || ctx.canvas.cacheKey() != ctx.canvasKey) {
    // Another frame, another background, or drawn on by someone else: all of it.
    if (ctx.canvas.size() != bg.image.size() || ctx.canvas.format() != QImage::Format_ARGB32)
      ctx.canvas = QImage(frameWidth, frameHeight, QImage::Format_ARGB32);
    restore = ctx.canvas.rect();
  }
  const size_t rowBytes = sizeof(uint32_t) * static_cast<size_t>(restore.width());
  for (int y = restore.top(); y <= restore.bottom() && !restore.isEmpty(); ++y) {
    std::memcpy(ctx.canvas.scanLine(y) + sizeof(uint32_t) * static_cast<size_t>(restore.left()),
                bg.image.constScanLine(y) + sizeof(uint32_t) * static_cast<size_t>(restore.left()),
                rowBytes);
  }
  ctx.canvasDrawn = QRect();
  ctx.canvasChanges |= restore;
  ctx.canvasKey = ctx.canvas.cacheKey();
  NotifyCanvas(ctx);
}

std::string ExportSubtitle(ViewContext& ctx, const std::string& streamName, int64_t start,
                           uint16_t delay, int16_t x1, int16_t y1, bool forced) {
  const std::string folder = ExportFolder(streamName);
  const std::string listName = ExportListFile(streamName);
  const std::string pngPath = folder + "/" + TimecodeFileName(start) + ".png";

  // The line goes in before the closing tags, ahead of its picture.
  const WriteOutcome listed =
      AddListLine(listName, ExportListLine(start, delay, pngPath, x1, y1, forced));
  if (!listed && ctx.notify) ctx.notify(ListErrorMessage(listName));
  QDir().mkdir(QString::fromStdString(folder));  // an existing folder is fine
  return pngPath;
}

void RedrawFromPickers(ViewContext& ctx, const SubtitleStore& primary, int32_t i,
                       const std::array<int, 4>& colorPickers,
                       const std::array<int, 4>& opacityPickers) {
  if (!primary.HasEntry(i)) return;  // nothing on view
  for (int k = 0; k < 4; ++k)
    if (colorPickers[k] < 0 || colorPickers[k] > 15 || opacityPickers[k] < 0 ||
        opacityPickers[k] > 15)
      return;
  const ByteSpan body = primary.Body(i);
  for (int k = 0; k < 4; ++k) ctx.SlotColor[k] = ctx.palette.Colors[colorPickers[k]];
  for (int v = 0; v < 4; ++v)
    ctx.SlotARGB[v] = GetARGBColor(ctx.SlotColor[v], static_cast<uint8_t>(opacityPickers[v]));
  DrawSubtitle(ctx, body, ctx.State);
}

QImage MakeSwatchImage(uint32_t rgb) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(0u);
  const uint32_t fill = GetARGBColor(rgb, 15);
  for (int y = 1; y <= 14; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 1; x <= 14; ++x) {
      const bool outline = x == 1 || x == 14 || y == 1 || y == 14;
      row[x] = outline ? 0xFF000000u : fill;
    }
  }
  return img;
}

}  // namespace tivrano
