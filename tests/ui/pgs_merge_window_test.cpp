// The window's bilingual merge over a Blu-ray PGS primary, offscreen: Load/Merge secondary
// takes a PGS or a DVD secondary, the view shows each primary subtitle with its partner
// over it, each in its own colours, and Save merged writes the PGS merge, whose display sets
// the window, loading that file, draws as the merged view drew them. An HD-DVD primary is
// still refused.

#include <QFile>

#include <cstdlib>

#include "hddvd_builder.h"
#include "pgs_builder.h"
#include "support/screen.h"
#include "ui/picture_box.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

// Colours of the secondary's own, none of them the sample palette's.
const std::vector<PgsEntry> kSecondaryPalette = {{1, 210, 146, 16, 255},  {2, 63, 102, 200, 255},
                                                 {3, 106, 221, 202, 200}, {4, 170, 16, 166, 255},
                                                 {5, 128, 180, 60, 100},  {255, 16, 128, 128, 0}};

// Two subtitles near the bottom of a 1920x1080 frame, at 1.0-2.0 s and 3.0-4.0 s.
std::vector<uint8_t> PrimaryStream() {
  PgsStreamBuilder b(1920, 1080);
  b.Show(90000, {{PgsPlace(0, 0, 500, 960), BandedBitmap(700, 70, 1)}}, SamplePgsPalette())
      .Clear(180000);
  b.Show(270000, {{PgsPlace(0, 0, 640, 950), BandedBitmap(500, 80, 2)}}, SamplePgsPalette())
      .Clear(360000);
  return b.Bytes();
}

// Also near the bottom, at 1.0-2.0 s and 2.8-4.2 s: on when each primary subtitle starts.
std::vector<uint8_t> PgsSecondary() {
  PgsStreamBuilder b(1920, 1080);
  b.Show(90000, {{PgsPlace(0, 0, 600, 970), BandedBitmap(600, 60, 3, 11, 3)}}, kSecondaryPalette)
      .Clear(180000);
  b.Show(252000, {{PgsPlace(0, 0, 300, 980), BandedBitmap(900, 50, 4, 11, 3)}}, kSecondaryPalette)
      .Clear(378000);
  return b.Bytes();
}

// DVD SPUs of random runs of four pixel values at 1.0-2.0 s and 3.0-4.0 s.
std::vector<uint8_t> DvdSecondary() {
  std::vector<SpuDescription> descs;
  for (unsigned seed : {5u, 6u}) {
    SpuDescription d;
    d.x1 = 400 + static_cast<int>(seed) * 40;
    d.x2 = d.x1 + 599;
    d.y1 = 960;
    d.y2 = 999;
    d.color0 = 0x27;
    d.color1 = 0xA5;
    d.alpha0 = 0xFF;
    d.alpha1 = 0xF8;
    const Fields f = RandomFields(seed, 600, 40, {0, 1, 2, 3});
    d.top = f.top;
    d.bottom = f.bottom;
    descs.push_back(d);
  }
  return Stream(descs);
}

std::vector<uint8_t> HdDvdPrimary() {
  HdDvdSubtitle s;
  s.pts = 90000;
  s.SetArea(200, 950, 400, 40);
  s.SetEntry(1, {235, 128, 128}, 255);
  s.pixels.assign(static_cast<size_t>(s.width) * s.height, 1);
  return BuildHdDvdPacket(s).bytes;
}

// The pixels of a and b (of one size) whose channels differ by more than tolerance.
int Differing(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
           std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance;
    }
  return n;
}

}  // namespace

class tst_PgsMergeWindow : public QObject {
  Q_OBJECT

 private slots:
  void viewShowsWhatSaveMergedWrites_data();
  void viewShowsWhatSaveMergedWrites();
  void hdDvdPrimaryTakesNoSecondary();
};

// A DVD secondary's colours reach the file through the PGS palette's Y Cr Cb, which holds
// no exact match of every RGB colour: one step per channel apart.
void tst_PgsMergeWindow::viewShowsWhatSaveMergedWrites_data() {
  QTest::addColumn<bool>("dvdSecondary");
  QTest::addColumn<int>("tolerance");
  QTest::newRow("PGS secondary") << false << 0;
  QTest::newRow("DVD secondary") << true << 1;
}

// Each primary subtitle on view with its partner 400 lines up is, on the primary's frame,
// the display set that starts with it in the file Save merged wrote, as the window draws that
// file; with the secondary it differs from the primary alone.
void tst_PgsMergeWindow::viewShowsWhatSaveMergedWrites() {
  QFETCH(bool, dvdSecondary);
  QFETCH(int, tolerance);
  Harness h;
  h.start();
  h.loadSup(h.write("primary.sup", PrimaryStream()));
  QVector<QImage> alone;
  for (int n = 1; n <= 2; ++n) {
    alone << CanvasImage(h.w->View().canvas).copy();
    if (n == 1) h.click("Command_Next");
  }
  h.ui.openAnswers.push_back(h.write("second.sup", dvdSecondary ? DvdSecondary() : PgsSecondary()));
  h.ui.inputAnswers.push_back("-400");
  h.click("Command_LoadSecond");
  QVERIFY(!h.messaged("A secondary stream is merged with a DVD primary stream only"));
  QVERIFY(h.w->Secondary().has_value());
  QCOMPARE(h.w->Secondary()->store.Count(), 2);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));

  QVector<QImage> merged;
  QStringList starts;
  for (int n = 1; n <= 2; ++n) {
    QTest::qWait(0);
    const QImage canvas = CanvasImage(h.w->View().canvas).copy();
    QCOMPARE(canvas.size(), QSize(1920, 1080));
    QVERIFY2(canvas != alone[n - 1], qPrintable(QString("subtitle %1 shows alone").arg(n)));
    merged << canvas;
    starts << h.text("Text_StartTime");
    if (n == 1) h.click("Command_Next");
  }

  const std::string out = h.dir.File("merged.sup");
  h.ui.saveAnswers.push_back(out);
  h.click("Command_SaveSecond");
  QFile written(QString::fromStdString(out));
  QVERIFY(written.open(QIODevice::ReadOnly));
  QCOMPARE(written.read(2), QByteArray("PG"));

  Harness back;
  back.start();
  back.loadSup(out);
  QVERIFY(back.w->Store().Count() >= 2);
  int found = 0;
  for (int n = 1; n <= back.w->Store().Count(); ++n) {
    QTest::qWait(0);
    const int k = static_cast<int>(starts.indexOf(back.text("Text_StartTime")));
    if (k >= 0) {
      ++found;
      QVERIFY2(Differing(CanvasImage(back.w->View().canvas), merged[k], tolerance) == 0,
               qPrintable(QString("display set %1 against subtitle %2").arg(n).arg(k + 1)));
    }
    if (n < back.w->Store().Count()) back.click("Command_Next");
  }
  QCOMPARE(found, 2);
}

// The merge of the window writes DVD or Blu-ray PGS: an HD-DVD primary is refused before any
// file is asked for.
void tst_PgsMergeWindow::hdDvdPrimaryTakesNoSecondary() {
  Harness h;
  h.start();
  h.loadSup(h.write("hd.sup", HdDvdPrimary()));
  QCOMPARE(h.w->Store().Count(), 1);
  const size_t asked = h.ui.asked.size();
  h.click("Command_LoadSecond");
  QVERIFY(h.messaged("A secondary stream is merged with a DVD or Blu-ray PGS primary stream only"));
  QCOMPARE(h.ui.asked.size(), asked + 1);  // the message alone
}

QTEST_MAIN(tst_PgsMergeWindow)
#include "pgs_merge_window_test.moc"
