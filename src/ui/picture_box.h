#pragma once
#include <QImage>
#include <QWidget>

namespace tivrano {

// Picture1: shows the view's frame canvas over black and keeps it until the next drawing.
class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  void SetImage(const QImage* image) { image_ = image; update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QImage* image_ = nullptr;
};

}  // namespace tivrano
