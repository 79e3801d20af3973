// Convert… in the window, offscreen: the dialog's choices, the preview of the subtitle on view
// before and after (the after picture at its converted size and place), and the written file
// read back by ffprobe: every start and end where the source has them, forced flags kept.

#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>

#include "pgs_builder.h"
#include "platform/file_helpers.h"
#include "ui/convert_dialog.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

struct Source {
  uint32_t start, end;  // 90 kHz ticks, off the 1000- and 1024-tick grids
  int x, y, width, height;
  bool forced;
};
const Source kSources[] = {{90007, 300011, 301, 851, 413, 97, false},
                           {450123, 700777, 600, 121, 620, 143, true},
                           {900001, 1250005, 77, 901, 1000, 88, false}};

std::vector<uint8_t> HdStream() {
  PgsStreamBuilder b(1920, 1080);
  int seed = 0;
  for (const Source& s : kSources) {
    b.Show(s.start, {{PgsPlace(0, 0, s.x, s.y, s.forced), BandedBitmap(s.width, s.height, ++seed)}},
           SamplePgsPalette());
    b.Clear(s.end);
  }
  return b.Bytes();
}

struct Probed {
  int64_t start = 0, end = 0;  // ticks; end 0 where ffprobe gives none
};

// ffprobe's frames of a subtitle file: the shown ones with their end (DVD: the stop delay;
// PGS: the clearing set after them).
std::vector<Probed> Probe(const QString& file, bool mpeg, bool forcedOnly = false) {
  QStringList args = {"-v", "error"};
  if (forcedOnly)
    args << "-forced_subs_only"
         << "1";
  args << "-show_frames"
       << "-of"
       << "compact";
  if (mpeg)
    args << "-f"
         << "mpeg";
  args << file;
  QProcess p;
  p.start("ffprobe", args);
  if (!p.waitForFinished(60000)) return {};
  std::vector<Probed> out;
  const QRegularExpression re("pts=(\\d+)\\|.*end_display_time=(\\d+)\\|num_rects=(\\d+)");
  for (auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
    const auto m = it.next();
    const int64_t ticks = (m.captured(1).toLongLong() * 9 + 50) / 100;
    if (m.captured(3).toInt() == 0) {  // a PGS clearing set ends the one before
      if (!out.empty() && out.back().end == 0) out.back().end = ticks;
      continue;
    }
    const int64_t endMs = m.captured(2).toLongLong();
    out.push_back({ticks, mpeg ? ticks + endMs * 90 : 0});
  }
  return out;
}

bool HaveFfprobe() { return !QStandardPaths::findExecutable("ffprobe").isEmpty(); }

ConvertDialog* OpenConvert(Harness& h) {
  h.w->ConvertAction()->trigger();
  return h.w->findChild<ConvertDialog*>();
}

}  // namespace

class tst_ConvertWindow : public QObject {
  Q_OBJECT
 private slots:
  void previewShowsTheConversionOfTheSubtitleOnView_data();
  void previewShowsTheConversionOfTheSubtitleOnView();
  void pgsToDvdWritesTheTimesAndForcedFlags();
  void dvdToPgsWritesEverySubtitleAtItsTime();
  void nothingIsWrittenWithoutAStreamOrAName();
};

void tst_ConvertWindow::previewShowsTheConversionOfTheSubtitleOnView_data() {
  QTest::addColumn<QString>("frame");
  QTest::addColumn<bool>("fullFrame");
  QTest::addColumn<bool>("thresholds");
  QTest::addColumn<int>("width");  // of the target frame
  QTest::addColumn<int>("height");
  QTest::newRow("576 lines") << "720x576 (576 lines)" << false << false << 720 << 576;
  QTest::newRow("480 lines, thresholds") << "720x480 (480 lines)" << false << true << 720 << 480;
  QTest::newRow("full frame") << "720x576 (576 lines)" << true << false << 720 << 576;
}

// From a 1920x1080 PGS stream to DVD: the after picture is the subtitle on view scaled by
// 720/1920 across and lines/1080 down (at most one line more above and below for the even
// lines), placed where the frame maps it; or the whole frame when asked.
void tst_ConvertWindow::previewShowsTheConversionOfTheSubtitleOnView() {
  QFETCH(QString, frame);
  QFETCH(bool, fullFrame);
  QFETCH(bool, thresholds);
  QFETCH(int, width);
  QFETCH(int, height);
  Harness h;
  h.start();
  h.loadSup(h.write("hd.sup", HdStream()));
  h.click("Command_Next");  // subtitle 2 on view
  ConvertDialog* d = OpenConvert(h);
  QVERIFY(d);
  QCOMPARE(h.c<QComboBox>("convertKind")->currentIndex(), 0);  // DVD, the other kind
  h.c<QComboBox>("convertFrame")->setCurrentText(frame);
  QCOMPARE(h.c<QComboBox>("convertFrame")->currentText(), frame);
  if (thresholds) h.c<QAbstractButton>("convertThreshold")->click();
  if (fullFrame) h.c<QAbstractButton>("convertFullFrame")->click();
  QCOMPARE(h.c<QSpinBox>("convertAlpha")->isEnabled(), thresholds);

  const Source& s = kSources[1];
  QCOMPARE(d->Shown(), 1);
  QCOMPARE(d->Before().width, s.width);
  QCOMPARE(d->Before().x, s.x);
  QCOMPARE(d->AfterFrame().width, width);
  QCOMPARE(d->AfterFrame().height, height);
  const Picture& after = d->After();
  if (fullFrame) {
    QCOMPARE(after.x, 0);
    QCOMPARE(after.width, width);
    QCOMPARE(after.height, height);
    return;
  }
  const double sx = width / 1920.0, sy = height / 1080.0;
  QVERIFY2(std::abs(after.width - s.width * sx) <= 1, qPrintable(QString::number(after.width)));
  QVERIFY2(after.height >= s.height * sy - 1 && after.height <= s.height * sy + 2,
           qPrintable(QString::number(after.height)));
  QVERIFY(std::abs(after.x - s.x * sx) <= 1);
  QVERIFY(after.y % 2 == 0 && std::abs(after.y - s.y * sy) <= 2);
  // Four colours at most, the fill and outline visible.
  QVERIFY(after.palette.size() <= 4);
  int visible = 0;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) visible += AlphaOf(after.WordAt(x, y)) > 0;
  QVERIFY(visible > after.width * after.height / 4);
  // The picture the dialog shows changes with the choice.
  QVERIFY(!h.c<QLabel>("convertAfter")->pixmap().isNull());
  d->reject();
}

void tst_ConvertWindow::pgsToDvdWritesTheTimesAndForcedFlags() {
  if (!HaveFfprobe()) QSKIP("ffprobe is not installed");
  Harness h;
  h.start();
  h.loadSup(h.write("hd.sup", HdStream()));
  QVERIFY(OpenConvert(h));
  const std::string idx = h.dir.File("dvd.idx");
  h.ui.saveAnswers.push_back(idx);
  h.click("convertOk");
  QCOMPARE(h.ui.filters.back(), std::string("SUP Files (*.SUP)|VobSub (*.idx)"));
  QCOMPARE(h.ui.busyDepth, 0);
  QVERIFY2(h.ui.messages.size() == 1, h.ui.messages.back().c_str());  // the load report only
  QVERIFY(FileExists(h.dir.File("dvd.sub")));

  const QString sub = QString::fromStdString(h.dir.File("dvd.sub"));
  const std::vector<Probed> shown = Probe(sub, true);
  QCOMPARE(shown.size(), std::size(kSources));
  for (size_t k = 0; k < shown.size(); ++k) {
    QVERIFY(std::abs(shown[k].start - int64_t{kSources[k].start}) <= 90);  // within 1 ms
    QVERIFY(std::abs(shown[k].end - int64_t{kSources[k].end}) <= 1024 + 90);
  }
  const std::vector<Probed> forced = Probe(sub, true, true);
  QCOMPARE(forced.size(), size_t{1});
  QVERIFY(std::abs(forced[0].start - int64_t{kSources[1].start}) <= 90);

  // A .sup has no room for the palette: it goes beside it.
  QVERIFY(OpenConvert(h));
  h.ui.saveAnswers.push_back(h.dir.File("dvd.sup"));
  h.click("convertOk");
  const auto sup = ReadWholeFile(h.dir.File("dvd.sup"));
  QVERIFY(sup && sup->size() > 2 && (*sup)[0] == 'S' && (*sup)[1] == 'P');
  QVERIFY(FileExists(h.dir.File("dvd.pal")));
}

// The sample DVD stream to PGS at 1080 lines: each subtitle shown at its own start and cleared
// at its end, and the after picture the DVD one scaled by 1920/720 and 1080/576.
void tst_ConvertWindow::dvdToPgsWritesEverySubtitleAtItsTime() {
  if (!HaveFfprobe()) QSKIP("ffprobe is not installed");
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  const SubtitleStore& dvd = h.w->Store();
  ConvertDialog* d = OpenConvert(h);
  QVERIFY(d);
  QCOMPARE(h.c<QComboBox>("convertKind")->currentIndex(), 1);
  QVERIFY(!h.enabled("convertFullFrame"));
  QCOMPARE(d->AfterFrame().width, 1920);
  QVERIFY(std::abs(d->After().width - d->Before().width * 1920.0 / 720) <= 2);
  QVERIFY(std::abs(d->After().height - d->Before().height * 1080.0 / 576) <= 2);
  const std::string out = h.dir.File("hd.sup");
  h.ui.saveAnswers.push_back(out);
  h.click("convertOk");
  QCOMPARE(h.ui.filters.back(), std::string("Blu-ray PGS (*.sup)"));
  const std::vector<Probed> shown = Probe(QString::fromStdString(out), false);
  QCOMPARE(static_cast<int32_t>(shown.size()), dvd.Count());
  for (int32_t i = 0; i < dvd.Count(); ++i) {
    QVERIFY(std::abs(shown[size_t(i)].start - dvd[i].start) <= 1);
    if (dvd[i].end > dvd[i].start) QVERIFY(std::abs(shown[size_t(i)].end - dvd[i].end) <= 1);
  }
}

void tst_ConvertWindow::nothingIsWrittenWithoutAStreamOrAName() {
  Harness h;
  h.start();
  QVERIFY(h.c<QMenu>("Menu_File")->actions().contains(h.w->ConvertAction()));
  QVERIFY(!OpenConvert(h));
  QVERIFY(h.messaged("Error: No primary sup file loaded"));
  h.loadSup(h.write("hd.sup", HdStream()));
  // Cancelled in the dialog: no name is asked.
  ConvertDialog* d = OpenConvert(h);
  QVERIFY(d);
  const size_t asked = h.ui.asked.size();
  h.click("convertCancel");
  QCOMPARE(h.ui.asked.size(), asked);
  // Cancelled in the save dialog: nothing converted, nothing said.
  QVERIFY(OpenConvert(h));
  h.click("convertOk");
  QCOMPARE(h.lastAsked("save").kind, std::string("save"));
  QCOMPARE(h.ui.asked.size(), asked + 1);
  QCOMPARE(h.ui.busyDepth, 0);
}

QTEST_MAIN(tst_ConvertWindow)
#include "convert_window_test.moc"
