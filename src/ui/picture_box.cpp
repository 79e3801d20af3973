#include "ui/picture_box.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tivrano {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect PictureBox::FrameRect() const {
  if (image_ == nullptr || image_->isNull()) return {};
  // The box is one pixel larger than the frame it was designed for (721 x 577).
  const double availW = std::max(1, width() - 1), availH = std::max(1, height() - 1);
  double scale = std::min(availW / image_->width(), availH / image_->height());
  // Larger only by whole factors, so that a frame that fits stays pixel for pixel (a
  // 720-wide frame in a box somewhat larger than the design's is not blurred).
  if (scale >= 1.0) scale = std::floor(scale);
  if (scale == 1.0) return {0, 0, image_->width(), image_->height()};
  return {0, 0, std::max(1, static_cast<int>(std::lround(image_->width() * scale))),
          std::max(1, static_cast<int>(std::lround(image_->height() * scale)))};
}

void PictureBox::resizeEvent(QResizeEvent*) { stale_ = true; }

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (image_ == nullptr || image_->isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  const QRect target = FrameRect();
  const bool ownSize = target.size() == image_->size();
  if (!ownSize && (stale_ || scaled_.size() != target.size())) {
    // Once per drawing, not per paint: an expose or a covered window only blits.
    scaled_ = image_->scaled(target.size(), Qt::IgnoreAspectRatio,
                             target.width() < image_->width() ? Qt::SmoothTransformation
                                                              : Qt::FastTransformation);
  }
  stale_ = false;
  const QImage& shown = ownSize ? *image_ : scaled_;
  p.setCompositionMode(QPainter::CompositionMode_Source);  // the canvas is opaque: a copy
  p.drawImage(target.topLeft(), shown);
  // Black around the frame only: the frame itself is opaque.
  const QRegion around = QRegion(rect()).subtracted(QRegion(target));
  for (const QRect& r : around) p.fillRect(r, Qt::black);
}

}  // namespace tivrano
