// The picture box's view of the canvas words, and the swatch icons of the palette panels.
#include <QtTest>

#include "palette/color_match.h"
#include "ui/picker_panel.h"
#include "ui/picture_box.h"

using namespace tivrano;

class tst_PictureBox : public QObject {
  Q_OBJECT

 private slots:
  void canvasImageSharesTheWords();
  void swatchImage();
};

// The box paints the canvas's own words: no copy per paint, the same words as the view's.
void tst_PictureBox::canvasImageSharesTheWords() {
  ArgbImage canvas(3, 2, 0xFF3C3C3Cu);
  canvas.Row(1)[2] = 0x88FFFFFFu;
  const QImage image = CanvasImage(canvas);
  QCOMPARE(image.size(), QSize(3, 2));
  QCOMPARE(image.format(), QImage::Format_ARGB32);
  QCOMPARE(static_cast<const void*>(image.constBits()),
           static_cast<const void*>(canvas.words.data()));
  QCOMPARE(image.pixel(2, 1), 0x88FFFFFFu);
  QVERIFY(CanvasImage(ArgbImage()).isNull());
}

void tst_PictureBox::swatchImage() {
  const QImage img = MakeSwatchImage(RgbWord(252, 94, 252));
  QCOMPARE(img.size(), QSize(16, 16));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool ring = x == 0 || y == 0 || x == 15 || y == 15;
      const bool outline = !ring && (x == 1 || y == 1 || x == 14 || y == 14);
      const uint32_t want = ring ? 0u : outline ? 0xFF000000u : 0xFFFC5EFCu;
      QCOMPARE(QString::number(img.pixel(x, y), 16), QString::number(want, 16));
    }
}

QTEST_MAIN(tst_PictureBox)
#include "picture_box_test.moc"
