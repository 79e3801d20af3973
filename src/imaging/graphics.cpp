/*
 * Draws pictures onto a borrowed QImage, with a shift that each draw adds to its destination. An
 * attach call has to come first; until then clearing, drawing and shifting return
 * InvalidParameter. Both draw calls end in DrawImageRectRectI, which blends word by word through
 * BlendOver when size, shift and formats allow an exact result and hands other cases to QPainter.
 * The caller keeps the target alive, since only its address is held.
 */
#include "imaging/graphics.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tivrano {

namespace {

bool IsStraight32(QImage::Format f) {
  return f == QImage::Format_ARGB32 || f == QImage::Format_RGB32;
}

}  // namespace

// Works on alphas scaled by 255 to stay in whole numbers. Half-transparent red 0x80FF0000 over
// opaque blue 0xFF0000FF: sa = 128, inv = 127, oa255 = 32640 + 32385 = 65025, which gives alpha
// 255, red 128 and blue 127, so 0xFF80007F.
uint32_t BlendOver(uint32_t s, uint32_t d) {
  const uint32_t sa = s >> 24;
  if (sa == 255) return s;
  if (sa == 0) return d;
  const uint32_t da = d >> 24;
  if (da == 0) return s;
  const uint32_t inv = 255 - sa;
  // sa is at least 1 here, so oa255 is never 0 as a divisor; its maximum of 65025 keeps the sums
  // below within 32 bits.
  const uint32_t oa255 = sa * 255 + da * inv;  // output alpha * 255
  uint32_t out = ((oa255 + 127) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xFF;
    const uint32_t dc = (d >> shift) & 0xFF;
    const uint32_t num = sc * sa * 255 + dc * da * inv;
    out |= ((num + oa255 / 2) / oa255) << shift;
  }
  return out;
}

cGraphics::~cGraphics() { Dispose(); }

GpStatus cGraphics::SetStatus(GpStatus status) {
  return ReportStatus(status, curErr_, Reporter, "cGraphics");
}

// A refused target leaves the earlier one and its shift in place. An accepted one starts
// unshifted.
GpStatus cGraphics::Attach(QImage* target) {
  if (target == nullptr || target->isNull()) return SetStatus(GpStatus::InvalidParameter);
  const QImage::Format f = target->format();
  if (!IsStraight32(f) && f != QImage::Format_ARGB32_Premultiplied)
    return SetStatus(GpStatus::InvalidParameter);
  target_ = target;
  transform_.reset();
  return SetStatus(GpStatus::Ok);
}

GpStatus cGraphics::CreateFromHdc(QImage* hdc) { return Attach(hdc); }

GpStatus cGraphics::GetGraphicsContext(GpImage* image) { return Attach(image); }

GpStatus cGraphics::ClearBlack() {
  if (target_ == nullptr) return SetStatus(GpStatus::InvalidParameter);
  target_->fill(0xFF000000u);
  return SetStatus(GpStatus::Ok);
}

GpStatus cGraphics::Clear() {
  if (target_ == nullptr) return SetStatus(GpStatus::InvalidParameter);
  // The QColor overload converts to the target's format; the raw word 0x00FFFFFF would not be a
  // valid premultiplied pixel.
  target_->fill(QColor(255, 255, 255, 0));
  return SetStatus(GpStatus::Ok);
}

GpStatus cGraphics::DrawImageRectI(const GpImage* image, int32_t left, int32_t top, int32_t width,
                                   int32_t height) {
  if (image == nullptr || image->isNull()) return SetStatus(GpStatus::InvalidParameter);
  return DrawImageRectRectI(image, left, top, width, height, 0, 0, image->width(), image->height());
}

GpStatus cGraphics::DrawImageRectRectI(const GpImage* image, int32_t dstX, int32_t dstY,
                                       int32_t dstWidth, int32_t dstHeight, int32_t srcX,
                                       int32_t srcY, int32_t srcWidth, int32_t srcHeight) {
  if (target_ == nullptr || image == nullptr || image->isNull() || dstWidth < 0 || dstHeight < 0 ||
      srcWidth <= 0 || srcHeight <= 0)
    return SetStatus(GpStatus::InvalidParameter);
  if (dstWidth == 0 || dstHeight == 0) return SetStatus(GpStatus::Ok);

  const bool unscaled = dstWidth == srcWidth && dstHeight == srcHeight;
  const bool wholeShift = transform_.type() <= QTransform::TxTranslate &&
                          transform_.dx() == std::floor(transform_.dx()) &&
                          transform_.dy() == std::floor(transform_.dy()) &&
                          std::abs(transform_.dx()) < 1e6 && std::abs(transform_.dy()) < 1e6;
  const bool inside = srcX >= 0 && srcY >= 0 && srcX <= image->width() - srcWidth &&
                      srcY <= image->height() - srcHeight;
  if (unscaled && wholeShift && inside && IsStraight32(image->format()) &&
      IsStraight32(target_->format())) {
    // Exact straight-alpha blend, clipped at the target's edges.
    const int64_t x0 = int64_t{dstX} + static_cast<int64_t>(transform_.dx());
    const int64_t y0 = int64_t{dstY} + static_cast<int64_t>(transform_.dy());
    // With x0 = -3, a width of 10 and a target 5 wide, x runs from 0 to 4 and reading starts 3
    // pixels into the source rectangle. A draw wholly outside gives an empty range and still
    // returns Ok.
    const int64_t cx0 = std::max<int64_t>(x0, 0);
    const int64_t cy0 = std::max<int64_t>(y0, 0);
    const int64_t cx1 = std::min<int64_t>(x0 + dstWidth, target_->width());
    const int64_t cy1 = std::min<int64_t>(y0 + dstHeight, target_->height());
    const bool srcOpaque = image->format() == QImage::Format_RGB32;
    const bool dstOpaque = target_->format() == QImage::Format_RGB32;
    for (int64_t y = cy0; y < cy1; ++y) {
      const auto* s = reinterpret_cast<const uint32_t*>(
          image->constScanLine(static_cast<int>(srcY + (y - y0))));
      auto* d = reinterpret_cast<uint32_t*>(target_->scanLine(static_cast<int>(y)));
      for (int64_t x = cx0; x < cx1; ++x) {
        uint32_t sp = s[srcX + (x - x0)];
        // The top byte of an RGB32 word carries no alpha, so it is set to opaque before the blend
        // reads it.
        if (srcOpaque) sp |= 0xFF000000u;
        uint32_t dp = d[x];
        if (dstOpaque) dp |= 0xFF000000u;
        d[x] = BlendOver(sp, dp);
      }
    }
    return SetStatus(GpStatus::Ok);
  }

  // Scaled (bilinear, as the library's default interpolation) or transformed drawing.
  QPainter painter(target_);
  if (!painter.isActive()) return SetStatus(GpStatus::GenericError);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setTransform(transform_);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(QRectF(dstX, dstY, dstWidth, dstHeight), *image,
                    QRectF(srcX, srcY, srcWidth, srcHeight));
  return SetStatus(GpStatus::Ok);
}

GpStatus cGraphics::ResetTransform() {
  if (target_ == nullptr) return SetStatus(GpStatus::InvalidParameter);
  transform_.reset();
  return SetStatus(GpStatus::Ok);
}

GpStatus cGraphics::TranslateTransform(float dx, float dy, int32_t order) {
  if (target_ == nullptr || (order != MatrixOrderPrepend && order != MatrixOrderAppend) ||
      !std::isfinite(dx) || !std::isfinite(dy))
    return SetStatus(GpStatus::InvalidParameter);
  // QTransform applies the left factor first, so prepending puts the new shift ahead of the
  // existing ones. A fractional total such as 0.5 sends later draws to QPainter; another 0.5 makes
  // it whole and allows the exact path again.
  if (order == MatrixOrderPrepend) {
    transform_ = QTransform::fromTranslate(dx, dy) * transform_;
  } else {
    transform_ = transform_ * QTransform::fromTranslate(dx, dy);
  }
  return SetStatus(GpStatus::Ok);
}

void cGraphics::Dispose() {
  target_ = nullptr;
  transform_.reset();
}

}  // namespace tivrano
