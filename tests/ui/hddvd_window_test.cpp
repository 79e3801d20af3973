// HD-DVD SUP streams in the window, offscreen: loaded by Load SUP, stepped through on the
// 1920x1080 frame with their own palette (each view the command-line render's, which its test
// holds against the known pictures), the forced label; the DVD colour slots disabled.

#include <QApplication>
#include <QRadioButton>

#include "cli/cli.h"
#include "hddvd_builder.h"
#include "support/spu_builder.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

HdDvdSubtitle Bands(int x, int y, int w, int h, bool forced) {
  HdDvdSubtitle s;
  s.SetEntry(1, {235, 128, 128}, 255);
  s.SetEntry(2, {16, 128, 128}, 255);
  s.SetEntry(3, {81, 240, 90}, 160);
  s.SetEntry(77, {145, 54, 34}, 255);
  s.SetArea(x, y, w, h);
  s.forced = forced;
  const uint8_t order[] = {0, 1, 2, 3, 77};
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) s.pixels.push_back(order[(c / 7 + r / 3) % 5]);
  return s;
}

std::vector<uint8_t> HdDvdStream() {
  HdDvdSubtitle a = Bands(200, 950, 500, 60, true), b = Bands(40, 30, 300, 40, false);
  a.pts = 90000;
  a.stopDelay = 88;  // 90112 ticks: 1.00 s
  b.pts = 270000;
  b.stopDelay = 88;
  std::vector<uint8_t> bytes = BuildHdDvdPacket(a).bytes;
  Append(bytes, BuildHdDvdPacket(b).bytes);
  return bytes;
}

}  // namespace

class tst_HdDvdWindow : public QObject {
  Q_OBJECT

 private slots:
  void stepsThroughOnTheFullHdFrame();
};

// Every step shows the command-line render of that subtitle; the forced label follows the
// packet's forced start; the colour slots are a DVD stream's alone.
void tst_HdDvdWindow::stepsThroughOnTheFullHdFrame() {
  Harness h;
  h.start();
  const std::string path = h.write("s.sup", HdDvdStream());
  h.loadSup(path);
  QVERIFY(h.messaged("Found Subtitles: 2\r\nStream: HD-DVD SUP, frame 1920x1080\r\n" +
                     h.ui.messages.back().substr(h.ui.messages.back().find("Parse errors"))));
  QCOMPARE(h.w->Store().Count(), 2);
  QVERIFY(h.c<QRadioButton>("Option_1920x1080")->isChecked());
  auto* forced = h.c<QLabel>("Label_Forced");
  const char* starts[] = {"00:00:01.00", "00:00:03.00"};
  for (int n = 1; n <= 2; ++n) {
    QTest::qWait(0);
    QCOMPARE(h.text("Text_SubNum"), QString::number(n));
    QCOMPARE(h.text("Text_StartTime"), QString(starts[n - 1]));
    QCOMPARE(h.text("Text_Dur"), QStringLiteral("1.00"));
    QCOMPARE(forced->isVisible(), n == 1);
    const QImage canvas = CanvasImage(h.w->View().canvas);
    QCOMPARE(canvas.size(), QSize(1920, 1080));
    const QString rendered = QString::fromStdString(h.dir.File("r.png"));
    QCOMPARE(cli::RunRender({QString::fromStdString(path), QString::number(n), "-o", rendered}), 0);
    QVERIFY2(canvas == QImage(rendered).convertToFormat(QImage::Format_ARGB32),
             qPrintable(QString("subtitle %1").arg(n)));
    if (n < 2) h.click("Command_Next");
  }
  QVERIFY(!h.enabled("ImageCombo1"));
  QCOMPARE(h.c<QWidget>("ImageCombo1")->toolTip(),
           QStringLiteral("Colour editing applies to DVD streams only"));
  QVERIFY(!h.enabled("Command_SetAll"));
}

QTEST_MAIN(tst_HdDvdWindow)
#include "hddvd_window_test.moc"
