// Blu-ray PGS streams in the window, offscreen: loaded by Load SUP or dropped, stepped
// through on their own frame with their own palette (each view the command-line render's,
// which its peer test holds against ffmpeg), the forced label; the DVD colour slots disabled
// and saying why, the swatches showing the subtitle's own entries.

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QRadioButton>

#include "cli/cli.h"
#include "pgs_builder.h"
#include "ui/picture_box.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

const std::vector<PgsEntry>& kPalette = SamplePgsPalette();

// A forced subtitle, one of two objects, and a fade step of it.
std::vector<uint8_t> PgsStream(int w, int h) {
  PgsStreamBuilder b(w, h);
  b.Show(90000, {{PgsPlace(0, 0, 40, h - 120, true), BandedBitmap(300, 60, 1)}}, kPalette)
      .Clear(180000);
  b.Show(270000,
         {{PgsPlace(0, 0, 30, 20), BandedBitmap(200, 40, 2)},
          {PgsPlace(1, 1, 100, h - 90), BandedBitmap(420, 50, 3)}},
         kPalette);
  b.Composition(360000, 0x00, {PgsPlace(0, 0, 30, 20), PgsPlace(1, 1, 100, h - 90)}, 0, true)
      .Palette(360000, 0, 1, {{1, 200, 150, 100, 90}, {3, 100, 128, 128, 30}})
      .End(360000);
  b.Clear(450000);
  return b.Bytes();
}

QString CheckedSize(Harness& h) {
  for (const char* name :
       {"Option_720x576", "Option_720x480", "Option_1280x720", "Option_1920x1080"})
    if (h.c<QRadioButton>(name)->isChecked()) return name;
  return {};
}

bool Drop(Harness& h, const std::string& path) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h.w.get(), &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent dropped(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h.w.get(), &dropped);
  return dropped.isAccepted();
}

}  // namespace

class tst_PgsWindow : public QObject {
  Q_OBJECT

 private slots:
  void stepsThroughOnItsOwnFrame_data();
  void stepsThroughOnItsOwnFrame();
  void colourEditingIsDvdOnly();
  void panelShowsOwnPalette();
  void opensBdnXml();
};

void tst_PgsWindow::stepsThroughOnItsOwnFrame_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<QString>("option");
  QTest::addColumn<bool>("dropped");
  QTest::newRow("hd1080 opened") << 1920 << 1080 << "Option_1920x1080" << false;
  QTest::newRow("hd720 dropped") << 1280 << 720 << "Option_1280x720" << true;
  QTest::newRow("pal576 opened") << 720 << 576 << "Option_720x576" << false;
}

// Every step shows the command-line render of that subtitle, scaled into Picture1 whole; the
// forced label follows the object flag.
void tst_PgsWindow::stepsThroughOnItsOwnFrame() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(QString, option);
  QFETCH(bool, dropped);
  Harness h;
  h.start();
  const std::string path = h.write("s.sup", PgsStream(width, height));
  if (dropped) {
    QVERIFY(Drop(h, path));
  } else {
    h.loadSup(path);
  }
  QVERIFY(h.messaged("Found Subtitles: 3\r\nStream: Blu-ray PGS, frame " + std::to_string(width) +
                     "x" + std::to_string(height) + " at 23.976 fps\r\n" +
                     h.ui.messages.back().substr(h.ui.messages.back().find("Parse errors"))));
  QCOMPARE(h.w->Store().Count(), 3);
  QCOMPARE(CheckedSize(h), option);
  auto* forced = h.c<QLabel>("Label_Forced");
  const char* starts[] = {"00:00:01.00", "00:00:03.00", "00:00:04.00"};
  const char* durations[] = {"1.00", "1.00", "1.00"};
  for (int n = 1; n <= 3; ++n) {
    QTest::qWait(0);
    QCOMPARE(h.text("Text_SubNum"), QString::number(n));
    QCOMPARE(h.text("Text_StartTime"), QString(starts[n - 1]));
    QCOMPARE(h.text("Text_Dur"), QString(durations[n - 1]));
    QCOMPARE(forced->isVisible(), n == 1);
    const QImage canvas = CanvasImage(h.w->View().canvas);
    QCOMPARE(canvas.size(), QSize(width, height));
    const QString rendered = QString::fromStdString(h.dir.File("r.png"));
    QCOMPARE(cli::RunRender({QString::fromStdString(path), QString::number(n), "-o", rendered}), 0);
    QVERIFY2(canvas == QImage(rendered).convertToFormat(QImage::Format_ARGB32),
             qPrintable(QString("subtitle %1").arg(n)));
    auto* box = h.c<PictureBox>("Picture1");
    QCOMPARE(box->FrameRect().topLeft(), QPoint(0, 0));
    if (n < 3) h.click("Command_Next");
  }
  h.click("Command_Prev");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QVERIFY(!forced->isVisible());
}

// The four colour slots and the swatches colour DVD SPUs: for a PGS stream they are disabled
// and say why, and a DVD stream loaded after it has them back (its merge with a secondary is
// pgs_merge_window_test's).
void tst_PgsWindow::colourEditingIsDvdOnly() {
  Harness h;
  h.start();
  h.loadSup(h.write("s.sup", PgsStream(1920, 1080)));
  const QString why = QStringLiteral("Colour editing applies to DVD streams only");
  for (const QString& name :
       {QStringLiteral("ImageCombo1"), QStringLiteral("Combo1_0"), QStringLiteral("Label1_0")}) {
    QVERIFY2(!h.enabled(name), qPrintable(name));
    QVERIFY2(h.c<QWidget>(name)->toolTip().endsWith(why), qPrintable(name));
  }
  QVERIFY(!h.enabled("Command_SetActual"));
  QVERIFY(!h.enabled("Command_SetAll"));
  QVERIFY(h.enabled("Command_Next"));
  // A picker moved anyway leaves the picture in its own colours.
  const QImage before = CanvasImage(h.w->View().canvas);
  h.select("Combo1_0", 3);
  QCOMPARE(CanvasImage(h.w->View().canvas), before);

  h.loadSup(h.copySample("dvd.sup"));
  for (const QString& name : {QStringLiteral("ImageCombo1"), QStringLiteral("Label1_0")})
    QVERIFY2(h.enabled(name), qPrintable(name));
  QVERIFY(h.c<QWidget>("ImageCombo1")->toolTip().isEmpty());
  QCOMPARE(h.c<QWidget>("Label1_0")->toolTip(), QStringLiteral("Click color to edit"));
  QVERIFY(h.enabled("Command_SetActual"));
}

namespace {

// What the colour panel shows: per swatch its colour, tooltip and visibility, then the
// pickers' texts.
QStringList PanelState(Harness& h) {
  QStringList state;
  for (int k = 0; k < 16; ++k) {
    auto* swatch = h.c<QWidget>(QStringLiteral("Label1_%1").arg(k));
    state << swatch->palette().color(QPalette::Window).name() + " " + swatch->toolTip() +
                 (swatch->isVisibleTo(h.w.get()) ? "" : " hidden");
  }
  for (int k = 0; k < 4; ++k)
    state << h.c<QComboBox>(QStringLiteral("ImageCombo%1").arg(k + 1))->currentText() + " " +
                 h.c<QComboBox>(QStringLiteral("Combo1_%1").arg(k))->currentText();
  return state;
}

}  // namespace

// A PGS subtitle's swatches are the entries its picture uses with their opacity, as the
// stream gives them (white and black are Y 235 and 16 at neutral chroma), following a fade;
// its pickers show nothing of the DVD stream. A DVD stream loaded again has its panel back.
void tst_PgsWindow::panelShowsOwnPalette() {
  Harness h;
  h.start();
  const std::string dvd = h.copySample("dvd.sup");
  h.loadSup(dvd);
  const QStringList dvdPanel = PanelState(h);
  QCOMPARE(dvdPanel.size(), 20);

  h.loadSup(h.write("s.sup", PgsStream(1920, 1080)));
  const QString why = QStringLiteral("\nColour editing applies to DVD streams only");
  const QStringList pgsPanel = PanelState(h);
  QCOMPARE(pgsPanel.mid(0, 2), QStringList({"#ffffff index 1: #FFFFFF, opacity 255" + why,
                                            "#000000 index 2: #000000, opacity 255" + why}));
  const char* rest[] = {"index 3: #", "index 4: #", "index 5: #", "index 255: #000000, opacity 0"};
  for (int k = 2; k < 6; ++k)
    QVERIFY2(pgsPanel[k].mid(8).startsWith(rest[k - 2]), qPrintable(pgsPanel[k]));
  QVERIFY2(pgsPanel[2].endsWith("opacity 200" + why), qPrintable(pgsPanel[2]));
  QVERIFY2(pgsPanel[4].endsWith("opacity 64" + why), qPrintable(pgsPanel[4]));
  for (int k = 6; k < 16; ++k) QVERIFY2(pgsPanel[k].endsWith(" hidden"), qPrintable(pgsPanel[k]));
  for (int k = 16; k < 20; ++k) QCOMPARE(pgsPanel[k], QStringLiteral(" "));

  // The fade step shows the palette as it stands then.
  h.click("Command_Next");
  h.click("Command_Next");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("3"));
  const QStringList faded = PanelState(h);
  QVERIFY2(faded[0].endsWith("index 1: #" + faded[0].mid(1, 6).toUpper() + ", opacity 90" + why),
           qPrintable(faded[0]));
  QVERIFY2(faded[2].contains("index 3: #") && faded[2].endsWith("opacity 30" + why),
           qPrintable(faded[2]));

  h.loadSup(dvd);
  QCOMPARE(PanelState(h), dvdPanel);
}

// BDN XML opens as the PGS stream its pictures make, dropped as a stream: the report gives its
// frame and rate, and the view shows each PNG (written by Qt) at its place in its colours.
void tst_PgsWindow::opensBdnXml() {
  Harness h;
  h.start();
  QImage png(40, 10, QImage::Format_ARGB32);
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x)
      png.setPixel(x, y, x < 2 ? 0u : (y % 2 ? 0xFF000000u : 0x80000000u) | 0x00E0A020u);
  png.setPixel(5, 5, 0xFFFFFFFFu);
  QVERIFY(png.save(QString::fromStdString(h.dir.File("t_0001.png"))));
  const std::string list = h.dir.WriteText(
      "t.xml",
      "<?xml version=\"1.0\"?>\n<BDN Version=\"0.93\"><Description>"
      "<Format VideoFormat=\"720p\" FrameRate=\"25\" DropFrame=\"False\"/></Description>"
      "<Events><Event InTC=\"00:00:02:00\" OutTC=\"00:00:03:12\" Forced=\"True\">"
      "<Graphic Width=\"40\" Height=\"10\" X=\"300\" Y=\"600\">t_0001.png</Graphic></Event>"
      "</Events></BDN>\n");
  QVERIFY(Drop(h, list));
  QVERIFY2(
      !h.ui.messages.empty() &&
          h.ui.messages.back().rfind(
              "Found Subtitles: 1\r\nStream: Blu-ray PGS, frame 1280x720 at 25 fps\r\n", 0) == 0,
      h.ui.messages.empty() ? "" : h.ui.messages.back().c_str());
  QCOMPARE(CheckedSize(h), QStringLiteral("Option_1280x720"));
  QCOMPARE(h.text("Text_StartTime"), QStringLiteral("00:00:02.00"));
  QCOMPARE(h.text("Text_Dur"), QStringLiteral("1.48"));
  QVERIFY(h.c<QLabel>("Label_Forced")->isVisible());
  const QImage canvas = CanvasImage(h.w->View().canvas);
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) {
      const QRgb want = png.pixel(x, y);
      if (qAlpha(want) != 255) continue;  // the translucent ones are blended
      QCOMPARE(canvas.pixel(300 + x, 600 + y), want);
    }
}

QTEST_MAIN(tst_PgsWindow)
#include "pgs_window_test.moc"
