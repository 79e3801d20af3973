#pragma once
// cGraphics: a drawing surface over the view's canvas (CreateFromHdc) or over a bitmap
// (GetGraphicsContext). Unscaled draws at whole-pixel offsets blend in straight (not
// premultiplied) ARGB, so a picture drawn onto a transparent bitmap keeps its words exactly:
// the encoder compares them with the slot colours. Scaled draws go through QPainter.

#include <QImage>
#include <QTransform>

#include <cstdint>
#include <memory>

#include "imaging/bitmap.h"
#include "imaging/gdip.h"

namespace tivrano {

// Matrix order of transform calls.
constexpr int32_t MatrixOrderPrepend = 0;
constexpr int32_t MatrixOrderAppend = 1;

// Source-over in straight ARGB, the blend of every unscaled whole-pixel draw. A transparent
// source leaves the target as it was; an opaque one (or one over a transparent target)
// replaces it word for word.
uint32_t BlendOver(uint32_t source, uint32_t target);

class cGraphics {
 public:
  cGraphics() = default;
  ~cGraphics();  // Dispose
  cGraphics(const cGraphics&) = delete;
  cGraphics& operator=(const cGraphics&) = delete;

  cGDIP* Reporter = nullptr;

  // The "device context" is the canvas image of the view; it must outlive the surface and
  // be a 32-bit image.
  GpStatus CreateFromHdc(QImage* hdc);
  GpStatus GetGraphicsContext(GpImage* image);

  GpStatus ClearBlack();  // opaque black
  GpStatus Clear();       // alpha 0, white
  // Draws image at (left, top), scaled to width x height when those differ from its size.
  GpStatus DrawImageRectI(const GpImage* image, int32_t left, int32_t top, int32_t width,
                          int32_t height);
  // Draws the source rectangle of image (pixel units) into the destination rectangle.
  GpStatus DrawImageRectRectI(const GpImage* image, int32_t dstX, int32_t dstY, int32_t dstWidth,
                              int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                              int32_t srcHeight);
  GpStatus ResetTransform();
  GpStatus TranslateTransform(float dx, float dy, int32_t order = MatrixOrderPrepend);

  const void* Handle() const { return target_; }
  GpStatus CurErr() const { return curErr_; }

  void Dispose();

 private:
  GpStatus SetStatus(GpStatus status);
  GpStatus Attach(QImage* target);

  QImage* target_ = nullptr;
  QTransform transform_;
  GpStatus curErr_ = GpStatus::Ok;
};

}  // namespace tivrano
