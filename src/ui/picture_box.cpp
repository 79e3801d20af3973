#include "ui/picture_box.h"

#include <QPainter>

namespace tivrano {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (image_ && !image_->isNull()) p.drawImage(0, 0, *image_);
}

}  // namespace tivrano
