#include "render/merged_view.h"

#include <algorithm>

#include "compose/subtitle_picture.h"
#include "imaging/blend.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

// The view area's size, as the background sizes the canvas.
int FrameWidth(const ViewContext& ctx) { return ctx.frame.Width(); }
int FrameHeight(const ViewContext& ctx) { return ctx.frame.Height(); }

ViewState AreaOf(const ControlInfo& info) {
  ViewState s;
  s.x1 = info.X1;
  s.x2 = info.X2;
  s.y1 = info.Y1;
  s.y2 = info.Y2;
  s.topOffset = info.TopFieldOffset;
  s.bottomOffset = info.BottomFieldOffset;
  return s;
}

// Both pictures decoded with SlotARGB; a picture whose area has no pixels is empty.
struct DecodedPair {
  Picture primary, secondary;
};

void DecodePair(const ViewContext& ctx, DecodedPair& d, ByteSpan pBody, const ViewState& pa,
                ByteSpan sBody, const ViewState& sa) {
  DecodeToPicture(ctx, pBody, pa, d.primary);
  DecodeToPicture(ctx, sBody, sa, d.secondary);
}

// The primary at its place, then the secondary moved by the offset, blended over it; the
// part of target drawn on.
PixelRect DrawPair(ArgbImage& target, const DecodedPair& d, const ViewState& pa,
                   const ViewState& sa, int16_t off) {
  const PixelRect p = BlendPicture(d.primary, pa.x1, pa.y1, target);
  return p.United(BlendPicture(d.secondary, sa.x1, sa.y1 + off, target));
}

// The merged frame picture: a transparent frame of the view's size with both pictures.
ArgbImage BuildFrame(const ViewContext& ctx, const DecodedPair& d, const ViewState& pa,
                     const ViewState& sa, int16_t off) {
  ArgbImage frame(FrameWidth(ctx), FrameHeight(ctx));
  DrawPair(frame, d, pa, sa, off);
  return frame;
}

}  // namespace

void ComposeMerged(ViewContext& ctx, ByteSpan primaryBody, const ViewState& pa,
                   ByteSpan secondaryBody, const ViewState& sa, int16_t secYOffset,
                   const std::string& pngPath) {
  DrawBackground(ctx);
  DecodedPair d;
  DecodePair(ctx, d, primaryBody, pa, secondaryBody, sa);
  if (!pngPath.empty() && ctx.SavePics)
    WriteExportedPicture(pngPath, BuildFrame(ctx, d, pa, sa, secYOffset));
  MarkCanvasDrawn(ctx, DrawPair(ctx.canvas, d, pa, sa, secYOffset));
  if (ctx.canvasChanged) ctx.canvasChanged();
}

std::vector<uint32_t> ComposeMergedFrame(ViewContext& ctx, ByteSpan primaryBody,
                                         const ViewState& pa, ByteSpan secondaryBody,
                                         const ViewState& sa, int16_t secYOffset) {
  DecodedPair d;
  DecodePair(ctx, d, primaryBody, pa, secondaryBody, sa);
  return BuildFrame(ctx, d, pa, sa, secYOffset).words;
}

bool ShowMergedSubtitle(ViewContext& ctx, const SubtitleStore& primary, int16_t secYOffset,
                        const MergedSubtitle& m, const std::string& streamName) {
  ctx.SuppressRedraw = true;
  const ControlInfo& p = m.primaryControl;
  const ControlInfo& s = m.secondaryControl;
  const uint16_t delay = MergedDisplayDelay(p, primary, m.index);
  // As in the single view: a primary without pixels cannot be shown either.
  if (!p.Accepted || !p.HasArea()) return false;

  FillSlots(ctx, p);
  // The area every merged packet declares: the whole width, rows 2 .. height - 2.
  ctx.shown.xPos = "0";
  ctx.shown.yPos = "2";
  ctx.shown.width = std::to_string(FrameWidth(ctx));
  ctx.shown.height = std::to_string(FrameHeight(ctx) - 3);
  ctx.shown.startTime = TimecodeText(m.start);
  ctx.shown.duration = DurationText(delay);
  ctx.shown.forced = p.Forced;  // the merged packet is forced as its primary is

  const ViewState pa = AreaOf(p);
  std::string pngPath;
  // A merged PNG holds the whole frame, so its list line places it at the frame's corner; a
  // primary drawn alone is saved as its own rectangle and listed at its own place.
  if (ctx.SavePics) {
    pngPath = s.Accepted ? ExportSubtitle(ctx, streamName, m.start, delay, 0, 0, p.Forced)
                         : ExportSubtitle(ctx, streamName, m.start, delay, p.X1, p.Y1, p.Forced);
  }
  ctx.State = pa;
  ctx.State.pngPath = pngPath;
  ctx.SuppressRedraw = false;

  if (!s.Accepted) {
    DrawSubtitle(ctx, m.primaryBody, ctx.State);
    return false;
  }
  ComposeMerged(ctx, m.primaryBody, pa, m.secondaryBody, AreaOf(s), secYOffset, pngPath);
  return true;
}

MergedComposer MakeMergedComposer(const ViewContext& ctx, const SubtitleStore& primary,
                                  const SecondaryStream& secondary) {
  const Palette palette = ctx.palette;
  const int width = FrameWidth(ctx);
  const int height = FrameHeight(ctx);
  return [palette, width, height, &primary, &secondary](int32_t i, int32_t k, MergedFrame& frame) {
    return ComposeMergedPair(palette, primary, secondary, i, k, width, height, frame);
  };
}

void ExportMergedPair(ViewContext& ctx, const SubtitleStore& primary,
                      const SecondaryStream& secondary, int32_t i, int32_t k,
                      const std::string& streamName) {
  if (!primary.HasEntry(i) || !secondary.store.HasEntry(k)) return;
  const std::vector<uint8_t> pBody = primary.Body(i), sBody = secondary.store.Body(k);
  const ControlInfo& p = primary[i].control;
  const ControlInfo& s = secondary.store[k].control;
  if (!p.Accepted || !p.HasArea() || !s.Accepted) return;
  const int64_t start = primary[i].start;
  const std::string png =
      ExportSubtitle(ctx, streamName, start, MergedDisplayDelay(p, primary, i), 0, 0, p.Forced);
  // Drawn with the primary's colours; the view keeps those of the subtitle it shows.
  const auto slotColor = ctx.SlotColor;
  const auto slotARGB = ctx.SlotARGB;
  const ShownValues shown = ctx.shown;
  FillSlots(ctx, p);
  DecodedPair d;
  const ViewState pa = AreaOf(p), sa = AreaOf(s);
  DecodePair(ctx, d, pBody, pa, sBody, sa);
  WriteExportedPicture(png, BuildFrame(ctx, d, pa, sa, secondary.yOffset));
  ctx.SlotColor = slotColor;
  ctx.SlotARGB = slotARGB;
  ctx.shown = shown;
}

std::function<void(int32_t i, int32_t k)> MakeMergedExporter(ViewContext& ctx,
                                                             const SubtitleStore& primary,
                                                             const SecondaryStream& secondary,
                                                             const std::string& streamName) {
  if (!ctx.SavePics) return {};
  return [&ctx, &primary, &secondary, streamName](int32_t i, int32_t k) {
    ExportMergedPair(ctx, primary, secondary, i, k, streamName);
  };
}

bool ShowPgsMergedSubtitle(ViewContext& ctx, const SubtitleStore& primary, int32_t i,
                           const SubtitleStore& secondary, int32_t k, int secYOffset,
                           const Palette& secondaryPalette, const std::string& streamName) {
  if (!ShowStoreSubtitle(ctx, primary, i, streamName)) return false;
  Picture picture;
  if (!secondary.HasEntry(k) || !secondary[k].control.Accepted ||
      !DecodeSubtitlePicture(secondary, k, secondaryPalette, picture))
    return false;
  DrawOnCanvas(ctx, picture, picture.x, picture.y + secYOffset);
  return true;
}

}  // namespace tivrano
