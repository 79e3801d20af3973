// The window's Load/Merge secondary taking a text file (SRT), offscreen: over a Blu-ray PGS
// primary the text is drawn on its frame, over a DVD primary as DVD subtitles; either way the
// merged view shows the primary subtitle with the translation's white letters where the
// offset puts them. A broken SRT file is named with its line and loads no secondary.

#include <QFile>

#include "pgs_builder.h"
#include "support/screen.h"
#include "ui/picture_box.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

// One subtitle near the bottom of a 1920x1080 frame at 1.0-2.0 s.
std::vector<uint8_t> PgsPrimary() {
  PgsStreamBuilder b(1920, 1080);
  b.Show(90000, {{PgsPlace(0, 0, 500, 960), BandedBitmap(700, 70, 1)}}, SamplePgsPalette())
      .Clear(180000);
  return b.Bytes();
}

// One DVD subtitle near the bottom of the 576-line frame at 1.0 s, shown 1.8 s.
std::vector<uint8_t> DvdPrimary() {
  SpuDescription d;
  d.x1 = 200, d.x2 = 519, d.y1 = 520, d.y2 = 559;
  d.stopDelay = 180;
  const Fields f = RandomFields(3, 320, 40, {0, 1, 2, 3});
  d.top = f.top;
  d.bottom = f.bottom;
  return Stream({d});
}

constexpr char kSrt[] = "1\n00:00:00,900 --> 00:00:02,100\nGood evening\n";

// The pixels of rows [top, bottom) of the canvas that are near white.
int WhiteIn(const QImage& canvas, int top, int bottom) {
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, canvas.height()); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const QRgb p = canvas.pixel(x, y);
      n += qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220;
    }
  return n;
}

}  // namespace

class tst_TextSecondaryWindow : public QObject {
  Q_OBJECT

 private slots:
  void textIsDrawnWhereTheOffsetPutsIt_data();
  void textIsDrawnWhereTheOffsetPutsIt();
  void brokenTextLoadsNoSecondary();
};

void tst_TextSecondaryWindow::textIsDrawnWhereTheOffsetPutsIt_data() {
  QTest::addColumn<bool>("dvd");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("offset");
  QTest::newRow("PGS primary") << false << 1080 << -400;
  QTest::newRow("DVD primary") << true << 576 << -200;
}

// The text's line lies in the lowest tenth of the frame (its bottom margin is 5 %); moved by
// the offset, its white letters show there and not in their own place.
void tst_TextSecondaryWindow::textIsDrawnWhereTheOffsetPutsIt() {
  QFETCH(bool, dvd);
  QFETCH(int, height);
  QFETCH(int, offset);
  Harness h;
  h.start();
  h.loadSup(h.write("primary.sup", dvd ? DvdPrimary() : PgsPrimary()));
  const QImage alone = CanvasImage(h.w->View().canvas).copy();
  h.ui.openAnswers.push_back(h.dir.WriteText("translation.srt", kSrt));
  h.ui.inputAnswers.push_back(std::to_string(offset));
  h.click("Command_LoadSecond");
  QVERIFY(h.w->Secondary().has_value());
  QCOMPARE(h.w->Secondary()->store.Count(), 1);
  QCOMPARE(h.w->Secondary()->store.IsDvd(), dvd);
  QTest::qWait(0);
  const QImage merged = CanvasImage(h.w->View().canvas).copy();
  QCOMPARE(merged.height(), height);
  const int band = height / 10;
  QVERIFY(WhiteIn(alone, height - band + offset, height + offset) == 0);
  QVERIFY2(WhiteIn(merged, height - band + offset, height + offset) > 100,
           qPrintable(QString::number(WhiteIn(merged, height - band + offset, height + offset))));
}

void tst_TextSecondaryWindow::brokenTextLoadsNoSecondary() {
  Harness h;
  h.start();
  h.loadSup(h.write("primary.sup", PgsPrimary()));
  const std::string broken = h.dir.WriteText("broken.srt", "1\n00:00:01,000 -> 00:00:02,000\nx\n");
  h.ui.openAnswers.push_back(broken);
  h.click("Command_LoadSecond");
  QVERIFY(!h.w->Secondary().has_value());
  QVERIFY(h.messaged("Error: " + broken +
                     ": line 2: a broken time line; expected a time line such as 00:00:01,000 "
                     "--> 00:00:02,500"));
  QCOMPARE(h.lastAsked("input").text, std::string());  // no offset asked
}

QTEST_MAIN(tst_TextSecondaryWindow)
#include "text_secondary_window_test.moc"
