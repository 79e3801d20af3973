#pragma once
#include <QImage>
#include <QRect>
#include <QWidget>

#include <vector>

#include "imaging/blend.h"
#include "model/picture.h"

namespace tivrano {

// A QImage over the canvas's words (Format_ARGB32), no copy: valid while the canvas keeps its
// size and is not moved.
QImage CanvasImage(const ArgbImage& canvas);

// Picture1: shows the view's frame canvas over black, scaled to fit the box with its
// proportions kept, and keeps it until the next drawing. A frame that fits at its own size
// (720 wide in the box of the design) is shown pixel for pixel, enlarged only by whole
// factors; a larger one is scaled down smoothly (each shown pixel the average of the frame
// pixels it covers). Only the parts of the frame that changed are scaled again.
class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  // Another canvas, or all of it changed. The box reads the canvas at every paint: it must
  // outlive the box or be replaced first.
  void SetImage(const ArgbImage* canvas);
  // The part of the canvas (in its pixels) that changed since the last call.
  void ImageChanged(const PixelRect& part);
  // Where the frame lands in the box, in the box's pixels.
  QRect FrameRect() const;
  // 0 fits the frame into the box as above; 1 or 2 shows it at that whole factor from the
  // box's top left corner, what does not fit cut off.
  void SetZoom(int factor);
  int Zoom() const { return zoom_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One axis of the scale-down: for each shown pixel the frame pixels it covers and their
  // shares.
  struct Axis {
    std::vector<int> first;      // first frame pixel of shown pixel d
    std::vector<int> count;      // how many it covers
    std::vector<float> weights;  // count[d] shares for d, from offset[d]
    std::vector<int> offset;
    void Build(int from, int to);
  };
  // Scales the part of the canvas into scaled_ (whose size is the frame rectangle's).
  void Rescale(const QRect& part);
  QRect Shown(const QRect& part) const;  // the shown pixels a part of the canvas reaches

  QImage Canvas() const;  // over the canvas's words; null without a canvas

  const ArgbImage* canvas_ = nullptr;
  QImage scaled_;     // the canvas at its shown size, when that is not its own
  QRect pending_;     // canvas pixels changed since scaled_ was made
  QSize scaledFrom_;  // the canvas size scaled_ was made from
  bool stale_ = true;
  int zoom_ = 0;
  Axis xAxis_, yAxis_;
  std::vector<float> rows_;  // the horizontal pass of a rescale
};

}  // namespace tivrano
