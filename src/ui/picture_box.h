#pragma once
#include <QImage>
#include <QWidget>

namespace tivrano {

// Picture1: shows the view's frame canvas over black, scaled to fit the box with its
// proportions kept, and keeps it until the next drawing. A frame that fits at its own size
// (720 wide in the box of the design) is shown pixel for pixel, enlarged only by whole
// factors; a larger one is scaled down smoothly.
class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  // The canvas changed (or is another one): it is scaled again at the next paint.
  void SetImage(const QImage* image) {
    image_ = image;
    stale_ = true;
    update();
  }
  // Where the frame lands in the box, in the box's pixels.
  QRect FrameRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const QImage* image_ = nullptr;
  QImage scaled_;  // the canvas at its shown size, when that is not its own
  bool stale_ = true;
};

}  // namespace tivrano
