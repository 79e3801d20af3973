#include "render/merged_view.h"

#include "edit/rle_encoder_bitmap.h"
#include "palette/color_match.h"
#include "imaging/bitmap.h"
#include "imaging/graphics.h"
#include "stream/timecode.h"

namespace tivrano {

uint16_t MergedDisplayDelay(const ControlInfo& info, const SubtitleStore& primary, int32_t i) {
  int64_t delay = info.Delay;
  if (delay == 0) {
    if (i == primary.SubCount - 1 || !primary.HasEntry(i) ||
        i >= static_cast<int32_t>(primary.SubEnd.size())) {
      delay = kLastMergedDelay;
    } else {
      // Ticks to delay units, halves to the even neighbour.
      const int64_t ticks = TicksBetween(primary.SubStart[i], primary.SubEnd[i]);
      if (ticks <= 0) {
        delay = 0;
      } else {
        delay = ticks / kDelayUnitTicks;
        const int64_t rest = ticks % kDelayUnitTicks;
        if (rest * 2 > kDelayUnitTicks || (rest * 2 == kDelayUnitTicks && (delay & 1))) ++delay;
      }
    }
    // A derived delay is held in the signed 16-bit field at its largest value.
    if (delay > kMaxMergedDelay) delay = kMaxMergedDelay;
  }
  // The primary's own delay already fits the packet's delay field and goes through as it is
  // (0xFFFF from some encoders means "no end time" and must stay so).
  return static_cast<uint16_t>(delay);
}

int FallbackPixelOf(const std::array<uint8_t, 4>& opacities) {
  int lowest = 100;
  int pixel = 0;
  for (int v = 0; v < 4; ++v) {
    if (opacities[v] <= lowest) {
      lowest = opacities[v];
      pixel = v;
    }
  }
  return pixel;
}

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

std::array<uint8_t, 2> ParamBytes(ByteSpan body, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) + 1 >= body.size) return {0, 0};
  return {body[static_cast<size_t>(index)], body[static_cast<size_t>(index) + 1]};
}

// Both pictures decoded with SlotARGB; a picture whose area has no pixels is left out.
struct DecodedPair {
  cBitmap primary, secondary;
  bool hasPrimary = false, hasSecondary = false;
};

void DecodePair(ViewContext& ctx, DecodedPair& d, ByteSpan pBody, const ViewState& pa,
                ByteSpan sBody, const ViewState& sa) {
  d.hasPrimary = DecodeToBitmap(ctx, d.primary, pBody, pa.x1, pa.x2, pa.y1, pa.y2, pa.topOffset,
                                pa.bottomOffset);
  d.hasSecondary = DecodeToBitmap(ctx, d.secondary, sBody, sa.x1, sa.x2, sa.y1, sa.y2,
                                  sa.topOffset, sa.bottomOffset);
}

// The primary at its place, then the secondary moved by the offset, blended over it.
void DrawPair(cGraphics& g, DecodedPair& d, const ViewState& pa, const ViewState& sa, int16_t off) {
  g.ResetTransform();
  if (d.hasPrimary) {
    g.DrawImageRectI(d.primary.Handle(), pa.x1, pa.y1, d.primary.Width(), d.primary.Height());
  }
  g.TranslateTransform(0, static_cast<float>(off), MatrixOrderPrepend);
  if (d.hasSecondary) {
    g.DrawImageRectI(d.secondary.Handle(), sa.x1, sa.y1, d.secondary.Width(), d.secondary.Height());
  }
}

// The merged frame picture: a transparent bitmap of the frame's size with both pictures.
bool BuildFrame(ViewContext& ctx, cBitmap& frame, DecodedPair& d, const ViewState& pa,
                const ViewState& sa, int16_t off) {
  frame.Reporter = &ctx.gdip;
  if (frame.CreateFromScan0(FrameWidth(ctx), FrameHeight(ctx), 0, PixelFormat32bppARGB, nullptr) != Ok) {
    return false;
  }
  cGraphics g;
  g.Reporter = &ctx.gdip;
  if (g.GetGraphicsContext(frame.Handle()) != Ok) return false;
  DrawPair(g, d, pa, sa, off);
  return true;
}

}  // namespace

bool ComposeMerged(ViewContext& ctx, int64_t start, bool writerMode, ByteSpan primaryBody,
                   const ViewState& pa, ByteSpan secondaryBody, const ViewState& sa,
                   int16_t secYOffset, const std::string& pngPath, std::vector<uint8_t>* out,
                   EncodeResult* encoded) {
  if (!writerMode) DrawBackground(ctx);
  DecodedPair d;
  DecodePair(ctx, d, primaryBody, pa, secondaryBody, sa);

  if (!pngPath.empty() && ctx.SavePics) {
    cBitmap png;
    if (BuildFrame(ctx, png, d, pa, sa, secYOffset)) SavePng(ctx, png, pngPath);
  }

  if (writerMode) {
    if (out == nullptr) return false;
    cBitmap frame;
    if (!BuildFrame(ctx, frame, d, pa, sa, secYOffset)) return false;
    const EncodeResult r = EncodeSubtitlePacket(start, ctx.packet, ctx.encoder, frame, *out);
    if (encoded) *encoded = r;
    return r.ok;
  }

  cGraphics g;
  g.Reporter = &ctx.gdip;
  if (g.CreateFromHdc(&ctx.canvas) == Ok) DrawPair(g, d, pa, sa, secYOffset);
  g.Dispose();
  if (ctx.canvasChanged) ctx.canvasChanged();
  return true;
}

std::vector<uint32_t> ComposeMergedFrame(ViewContext& ctx, ByteSpan primaryBody, const ViewState& pa,
                                         ByteSpan secondaryBody, const ViewState& sa,
                                         int16_t secYOffset) {
  DecodedPair d;
  DecodePair(ctx, d, primaryBody, pa, secondaryBody, sa);
  cBitmap frame;
  if (!BuildFrame(ctx, frame, d, pa, sa, secYOffset)) return {};
  return ReadPixels(frame);
}

bool ShowMergedSubtitle(ViewContext& ctx, const SubtitleStore& primary, int16_t secYOffset,
                        const MergedSubtitle& m, const std::string& streamName,
                        std::vector<uint8_t>* out, EncodeResult* encoded) {
  const bool writerMode = out != nullptr;
  ctx.SuppressRedraw = true;
  const ControlInfo p = WalkControlSequence(m.primaryBody, m.primaryCtrl);
  const ControlInfo s = WalkControlSequence(m.secondaryBody, m.secondaryCtrl);
  const uint16_t delay = MergedDisplayDelay(p, primary, m.index);
  // As in the single view: a primary without pixels cannot be shown either.
  if (!p.Accepted || !p.HasArea()) return false;

  FillSlots(ctx, p);
  if (writerMode) {
    ctx.encoder.SlotARGB = ctx.SlotARGB;
    ctx.encoder.SlotComponents = MakeSlotComponents(ctx.SlotColor, p.Alphas);
    ctx.encoder.FallbackPixel = FallbackPixelOf(p.Alphas);
    ctx.packet.StopDelay = static_cast<int16_t>(delay);
    ctx.packet.Color = ParamBytes(m.primaryBody, p.ColorParamIndex);
    ctx.packet.Contr = ParamBytes(m.primaryBody, p.AlphaParamIndex);
  }

  // The area every merged packet declares: the whole width, rows 2 .. height - 2.
  ctx.shown.xPos = "0";
  ctx.shown.yPos = "2";
  ctx.shown.width = std::to_string(FrameWidth(ctx));
  ctx.shown.height = std::to_string(FrameHeight(ctx) - 3);
  ctx.shown.startTime = TimecodeText(m.start);
  ctx.shown.duration = DurationText(delay);

  const ViewState pa = AreaOf(p);
  std::string pngPath;
  // A merged PNG holds the whole frame, so its list line places it at the frame's corner; a
  // primary drawn alone is saved as its own rectangle and listed at its own place.
  if (ctx.SavePics) {
    pngPath = s.Accepted ? ExportSubtitle(ctx, streamName, m.start, delay, 0, 0)
                         : ExportSubtitle(ctx, streamName, m.start, delay, p.X1, p.Y1);
  }
  ctx.State = pa;
  ctx.State.pngPath = pngPath;
  ctx.SuppressRedraw = false;

  if (!s.Accepted) {
    DrawSubtitle(ctx, m.primaryBody, ctx.State);
    return false;
  }
  const bool done = ComposeMerged(ctx, m.start, writerMode, m.primaryBody, pa, m.secondaryBody,
                                  AreaOf(s), secYOffset, pngPath, out, encoded);
  return writerMode ? done : true;
}

MergedWriteHooks MakeMergedWriteHooks(ViewContext& ctx, const SubtitleStore& primary,
                                      const SecondaryStore& secondary, const std::string& streamName,
                                      std::vector<int32_t>* blanked) {
  MergedWriteHooks hooks;
  hooks.writeMerged = [&ctx, &primary, &secondary, streamName, blanked](
                          int32_t i, int32_t k, std::vector<uint8_t>& out) {
    const std::vector<uint8_t> pBody = primary.Body(i);
    const std::vector<uint8_t> sBody = secondary.Body(k);
    MergedSubtitle m;
    m.index = i;
    m.primaryBody = pBody;
    m.primaryCtrl = primary.SubCtrlOffset[i];
    m.secondaryBody = sBody;
    m.secondaryCtrl = secondary.SubCtrlOffset[k];
    m.start = primary.SubStart[i];
    EncodeResult r;
    const bool ok = ShowMergedSubtitle(ctx, primary, secondary.SecYOffset, m, streamName, &out, &r);
    if (ok && r.rowsBlanked > 0 && blanked) blanked->push_back(i);
    return ok;
  };
  return hooks;
}

}  // namespace tivrano
