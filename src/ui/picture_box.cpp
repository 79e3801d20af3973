/*
 * Paints a frame canvas owned elsewhere, through a scaled copy when the frame is not shown at its
 * own size. SetImage, SetZoom and a resize mark the whole copy stale, while ImageChanged adds a
 * rectangle to pending_. Scaling waits for paintEvent, which rebuilds the copy or rescales the
 * pending part, then resets both marks. FrameRect decides where the frame goes, and Shown uses it
 * to map canvas pixels to box pixels.
 */
#include "ui/picture_box.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tivrano {

QImage CanvasImage(const ArgbImage& canvas) {
  if (canvas.Empty()) return {};
  return QImage(reinterpret_cast<const uchar*>(canvas.words.data()), canvas.width, canvas.height,
                canvas.width * 4, QImage::Format_ARGB32);
}

// Qt no longer erases the background before a paint, so paintEvent has to cover the whole exposed
// area itself, black borders included.
PictureBox::PictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QImage PictureBox::Canvas() const { return canvas_ == nullptr ? QImage() : CanvasImage(*canvas_); }

void PictureBox::SetImage(const ArgbImage* canvas) {
  canvas_ = canvas;
  stale_ = true;
  update();
}

void PictureBox::SetZoom(int factor) {
  zoom_ = std::max(0, factor);
  stale_ = true;
  update();
}

void PictureBox::ImageChanged(const PixelRect& changed) {
  if (canvas_ == nullptr || changed.Empty()) return;
  const QRect part(changed.x, changed.y, changed.width, changed.height);
  // The union is a bounding rectangle: changes in two opposite corners make everything between
  // them be scaled again at the next paint.
  pending_ |= part & QRect(0, 0, canvas_->width, canvas_->height);
  // The shown pixels that part reaches, and a pixel around them for rounding.
  update(Shown(part).adjusted(-1, -1, 1, 1));
}

QRect PictureBox::FrameRect() const {
  if (canvas_ == nullptr || canvas_->Empty()) return {};
  const int w = canvas_->width, h = canvas_->height;
  if (zoom_ > 0) return {0, 0, w * zoom_, h * zoom_};
  // The box is one pixel larger than the frame it was designed for (721 x 577).
  const double availW = std::max(1, width() - 1), availH = std::max(1, height() - 1);
  // The tighter axis decides. In a 721x577 box a 1920x1080 frame gets min(720/1920, 576/1080) =
  // 0.375 and is shown at 720x405; a 720x576 frame gets exactly 1.
  double scale = std::min(availW / w, availH / h);
  // Larger only by whole factors, so that a frame that fits stays pixel for pixel (a
  // 720-wide frame in a box somewhat larger than the design's is not blurred).
  if (scale >= 1.0) scale = std::floor(scale);
  if (scale == 1.0) return {0, 0, w, h};
  // A very flat or narrow frame could round to 0 pixels on one axis and count as empty, hence the
  // minimum of 1.
  return {0, 0, std::max(1, static_cast<int>(std::lround(w * scale))),
          std::max(1, static_cast<int>(std::lround(h * scale)))};
}

QRect PictureBox::Shown(const QRect& part) const {
  const QRect target = FrameRect();
  if (canvas_ == nullptr || target.isEmpty()) return {};
  const double sx = double(target.width()) / canvas_->width;
  const double sy = double(target.height()) / canvas_->height;
  // Rounded outwards so that partly covered pixels are included. At 0.375, canvas columns 10 to 19
  // span 3.75 to 7.5 and give shown columns 3 to 7.
  const int x0 = static_cast<int>(std::floor(part.left() * sx));
  const int y0 = static_cast<int>(std::floor(part.top() * sy));
  const int x1 = static_cast<int>(std::ceil((part.right() + 1) * sx));
  const int y1 = static_cast<int>(std::ceil((part.bottom() + 1) * sy));
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) & target;
}

void PictureBox::Axis::Build(int from, int to) {
  first.assign(static_cast<size_t>(to), 0);
  count.assign(static_cast<size_t>(to), 0);
  offset.assign(static_cast<size_t>(to), 0);
  weights.clear();
  const double step = double(from) / to;  // frame pixels per shown pixel, more than 1
  for (int d = 0; d < to; ++d) {
    // Shown pixel d covers the stretch a to b of the frame. From 1920 to 720 the step is 2.667:
    // pixel 0 takes frame pixels 0, 1 and 2 with shares 0.375, 0.375 and 0.25, which add up to 1.
    const double a = d * step, b = (d + 1) * step;
    const int lo = static_cast<int>(std::floor(a));
    // Rounding can push b just past the last frame pixel; the limit keeps reads inside the row.
    const int hi = std::min(from, static_cast<int>(std::ceil(b)));
    first[static_cast<size_t>(d)] = lo;
    count[static_cast<size_t>(d)] = hi - lo;
    offset[static_cast<size_t>(d)] = static_cast<int>(weights.size());
    for (int s = lo; s < hi; ++s) {
      const double cover = std::min<double>(s + 1, b) - std::max<double>(s, a);
      weights.push_back(static_cast<float>(cover / step));
    }
  }
}

// Expects scaled_ to have the size of FrameRect already and, for a scale-down, both axes built for
// the current sizes.
void PictureBox::Rescale(const QRect& part) {
  const QImage src = Canvas();
  const QRect shown = Shown(part);
  if (shown.isEmpty()) return;
  if (scaled_.width() > src.width()) {
    // Whole factors up: each shown pixel repeats one frame pixel.
    const int k = scaled_.width() / src.width();
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
      const auto* s =
          reinterpret_cast<const uint32_t*>(src.constScanLine(std::min(y / k, src.height() - 1)));
      auto* d = reinterpret_cast<uint32_t*>(scaled_.scanLine(y));
      for (int x = shown.left(); x <= shown.right(); ++x)
        d[x] = s[std::min(x / k, src.width() - 1)];
    }
    return;
  }
  // Down: every shown pixel is the average of what it covers, computed from its own frame
  // pixels only, so a part scaled again equals the same part of a whole new scale.
  const int firstRow = yAxis_.first[static_cast<size_t>(shown.top())];
  const int lastRow = yAxis_.first[static_cast<size_t>(shown.bottom())] +
                      yAxis_.count[static_cast<size_t>(shown.bottom())];
  const int cols = shown.width();
  // Four floats per pixel, low byte first; staying in floats between the passes avoids rounding
  // twice.
  rows_.assign(static_cast<size_t>(lastRow - firstRow) * static_cast<size_t>(cols) * 4, 0.0f);
  for (int sy = firstRow; sy < lastRow; ++sy) {
    const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(sy));
    float* out = rows_.data() + static_cast<size_t>(sy - firstRow) * static_cast<size_t>(cols) * 4;
    for (int dx = shown.left(); dx <= shown.right(); ++dx, out += 4) {
      const auto d = static_cast<size_t>(dx);
      const float* w = xAxis_.weights.data() + xAxis_.offset[d];
      float acc[4] = {0, 0, 0, 0};
      for (int i = 0; i < xAxis_.count[d]; ++i) {
        const uint32_t p = s[xAxis_.first[d] + i];
        acc[0] += w[i] * float(p & 0xFF);
        acc[1] += w[i] * float((p >> 8) & 0xFF);
        acc[2] += w[i] * float((p >> 16) & 0xFF);
        acc[3] += w[i] * float(p >> 24);
      }
      std::copy(acc, acc + 4, out);
    }
  }
  for (int dy = shown.top(); dy <= shown.bottom(); ++dy) {
    const auto d = static_cast<size_t>(dy);
    const float* w = yAxis_.weights.data() + yAxis_.offset[d];
    auto* line = reinterpret_cast<uint32_t*>(scaled_.scanLine(dy));
    for (int c = 0; c < cols; ++c) {
      float acc[4] = {0, 0, 0, 0};
      for (int i = 0; i < yAxis_.count[d]; ++i) {
        const float* in = rows_.data() + (static_cast<size_t>(yAxis_.first[d] + i - firstRow) *
                                              static_cast<size_t>(cols) +
                                          static_cast<size_t>(c)) *
                                             4;
        for (int ch = 0; ch < 4; ++ch) acc[ch] += w[i] * in[ch];
      }
      // Packs the channels in the order they were unpacked. Adding 0.5 before the cut rounds to
      // nearest, and the clamp catches sums that drift past 255.
      uint32_t word = 0;
      for (int ch = 0; ch < 4; ++ch)
        word |= static_cast<uint32_t>(std::clamp(static_cast<int>(acc[ch] + 0.5f), 0, 255))
                << (8 * ch);
      line[shown.left() + c] = word;
    }
  }
}

void PictureBox::resizeEvent(QResizeEvent*) { stale_ = true; }

void PictureBox::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QImage image = Canvas();
  if (image.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  const QRect target = FrameRect();
  const bool ownSize = target.size() == image.size();
  if (!ownSize) {
    // The size tests also catch a canvas that changed its dimensions behind the same pointer
    // without a SetImage call.
    if (stale_ || scaled_.size() != target.size() || scaledFrom_ != image.size()) {
      scaledFrom_ = image.size();
      scaled_ = QImage(target.size(), QImage::Format_ARGB32);
      if (target.width() < image.width()) {
        xAxis_.Build(image.width(), target.width());
        yAxis_.Build(image.height(), target.height());
      }
      // The new image has undefined pixels, so the whole canvas has to be scaled into it.
      pending_ = image.rect();
    }
    if (!pending_.isEmpty()) Rescale(pending_);
  }
  // Reset at own size too: the canvas is drawn directly there, so nothing is left to catch up on.
  pending_ = QRect();
  stale_ = false;
  const QImage& shown = ownSize ? image : scaled_;
  p.setCompositionMode(QPainter::CompositionMode_Source);  // the canvas is opaque: a copy
  const QRect area = event->rect() & target;
  if (!area.isEmpty()) p.drawImage(area.topLeft(), shown, area.translated(-target.topLeft()));
  // Black around the frame only: the frame itself is opaque.
  const QRegion around = QRegion(event->rect()).subtracted(QRegion(target));
  for (const QRect& r : around) p.fillRect(r, Qt::black);
}

}  // namespace tivrano
