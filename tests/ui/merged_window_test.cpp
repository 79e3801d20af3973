// Two streams in the window: the secondary load with its refusals and offset question, the
// merged view in navigation, and Save merged read back by the program and by spuunmux.
#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "edit/merged_writer.h"
#include "edit/partner.h"
#include "stream/control_parser.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

const QString kSecondSample = QStringLiteral(TIVRANO_SAMPLES_DIR "/tivrano-sample-second.sup");

// Packets at the given time stamps.
std::vector<uint8_t> StreamAt(const std::vector<std::pair<int64_t, SpuDescription>>& packets) {
  std::vector<uint8_t> out;
  for (const auto& [pts, shape] : packets) Append(out, BuildPacket(pts, BuildSpu(shape)));
  return out;
}

SpuDescription At(int x1, int y1) {
  SpuDescription s;
  s.x1 = x1;
  s.x2 = x1 + 19;
  s.y1 = y1;
  s.y2 = y1 + 3;
  return s;
}

// Three primary subtitles of one second at 1 s, 3 s and 5 s; one secondary subtitle from 3 s
// on without a stop time (the last secondary subtitle then lasts to the end), so the first
// primary has no partner.
std::vector<uint8_t> ThreePrimaries() {
  return StreamAt({{90000, At(100, 400)}, {270000, At(100, 400)}, {450000, At(100, 400)}});
}
std::vector<uint8_t> OneSecondary() {
  SpuDescription s = At(300, 450);
  s.stopDelay = 0;
  return StreamAt({{270000, s}});
}

// True when some pixel of r (clipped to the canvas) is not the checker's.
bool DrawnIn(const QImage& canvas, QRect r) {
  r &= canvas.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const int grey = (((x / 16) ^ (y / 16)) & 1) == 0 ? 60 : 120;
      if (canvas.pixelColor(x, y) != QColor(grey, grey, grey)) return true;
    }
  }
  return false;
}

const QRect kPrimaryArea(100, 400, 20, 4);
const QRect kSecondaryArea(300, 450, 20, 4);

struct MergedHarness : Harness {
  // Loads primary, then the secondary with the offset answer.
  void loadBoth(const std::vector<uint8_t>& primary, const std::vector<uint8_t>& secondary,
                const std::string& offsetAnswer) {
    start();
    loadSup(write("film.sup", primary));
    ui.openAnswers.push_back(write("second.sup", secondary));
    ui.inputAnswers.push_back(offsetAnswer);
    ui.messages.clear();
    click("Command_LoadSecond");
  }
  QImage canvas() { return CanvasImage(w->View().canvas).convertToFormat(QImage::Format_RGB32); }
};

}  // namespace

class tst_MergedWindow : public QObject {
  Q_OBJECT

 private slots:
  void refusals_data();
  void refusals();
  void loadSecondary_data();
  void loadSecondary();
  void navigationChoosesView();
  void onePrimarySubtitle();
  void emptySecondary();
  void saveMergedRefusals_data();
  void saveMergedRefusals();
  void saveMerged();
};

void tst_MergedWindow::refusals_data() {
  QTest::addColumn<QString>("primary");  // none, multi
  QTest::addColumn<QString>("message");
  QTest::newRow("no primary") << "none"
                              << "Error: No primary sup file loaded";
  QTest::newRow("two colours in a slot")
      << "multi"
      << "Error: Primary sup file uses multiple colors or multiple transparancies\r\n"
         "Loading secondary stream not possible.\r\n"
         "Remove the multiple colors and/or multiple transparancies in the primary sup file and "
         "retry";
}

void tst_MergedWindow::refusals() {
  QFETCH(QString, primary);
  QFETCH(QString, message);
  MergedHarness h;
  h.start();
  if (primary == "multi") {
    SpuDescription other = At(100, 400);
    other.color0 = 0x12;  // slot 2 uses entries 2 and 1
    h.loadSup(h.write("film.sup", StreamAt({{90000, At(100, 400)}, {270000, other}})));
  }
  h.ui.messages.clear();
  const size_t asked = h.ui.asked.size();
  h.click("Command_LoadSecond");
  QCOMPARE(h.ui.messages, std::vector<std::string>{message.toStdString()});
  QCOMPARE(h.ui.asked.size(), asked + 1);  // the message only: no dialog
  QCOMPARE((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1), -1);
}

void tst_MergedWindow::loadSecondary_data() {
  QTest::addColumn<QString>("answer");
  QTest::addColumn<int>("offset");
  QTest::newRow("default") << "-400" << -400;
  QTest::newRow("number then text") << "12abc" << 12;
  QTest::newRow("text") << "abc" << 0;
  // Cancel loads no secondary at all (tst_window_safety).
  QTest::newRow("beyond 16 bits") << "99999" << 32767;
}

void tst_MergedWindow::loadSecondary() {
  QFETCH(QString, answer);
  QFETCH(int, offset);
  MergedHarness h;
  h.loadBoth(ThreePrimaries(), OneSecondary(), answer.toStdString());
  QCOMPARE(h.lastAsked("input").text, std::string("Y-Offset for secondary stream"));
  QCOMPARE(int(h.w->Secondary()->yOffset), offset);
  QCOMPARE((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1), 1);
  QVERIFY(!h.ui.messages.empty());
  QVERIFY(QString::fromStdString(h.ui.messages.front()).startsWith("Found secondary Subtitles: 1"));
  QVERIFY(!h.messaged("Error converting subtitle!"));
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  QVERIFY(h.enabled("Command_Prev"));
  QVERIFY(h.enabled("Command_Next"));
  for (const char* name : {"Command_Reload", "Command_SetActual", "Command_SetAll",
                           "Command_LoadPalette", "Command_SavePalette", "Command_SaveSup",
                           "Combo1_0", "ImageCombo4", "Frame1", "Frame2", "Label1_7"}) {
    QVERIFY2(!h.enabled(name), name);
  }
  QVERIFY(h.enabled("Command_LoadSup"));
  QVERIFY(h.enabled("Command_SaveSecond"));
  // Both pictures, the secondary moved by the offset (out of the frame for 32767).
  const QImage canvas = h.canvas();
  QVERIFY(DrawnIn(canvas, kPrimaryArea));
  QCOMPARE(DrawnIn(canvas, kSecondaryArea.translated(0, offset)), offset < 100);
  if (offset != 0) QVERIFY(!DrawnIn(canvas, kSecondaryArea));
}

void tst_MergedWindow::navigationChoosesView() {
  MergedHarness h;
  h.loadBoth(ThreePrimaries(), OneSecondary(), "0");
  QVERIFY(DrawnIn(h.canvas(), kSecondaryArea));  // the first pair, without a partner search

  h.click("Command_Next");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QVERIFY(DrawnIn(h.canvas(), kSecondaryArea));

  // Number 1 has no partner: the single view, exactly as without a secondary stream.
  h.click("Command_Prev");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  MergedHarness single;
  single.start();
  single.loadSup(single.write("film.sup", ThreePrimaries()));
  QCOMPARE(h.canvas(), single.canvas());

  h.ui.inputAnswers.push_back("3");
  h.click("Command_GoTo");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("3"));
  QVERIFY(DrawnIn(h.canvas(), kSecondaryArea));

  // Load SUP ends the secondary stream and gives the editing controls back.
  h.loadSup(h.dir.File("film.sup"));
  QCOMPARE((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1), -1);
  for (const char* name : {"Command_Reload", "Command_SaveSup", "Combo1_0", "ImageCombo4", "Frame1",
                           "Label1_7", "Command_LoadPalette"}) {
    QVERIFY2(h.enabled(name), name);
  }
  h.click("Command_Next");
  QVERIFY(!DrawnIn(h.canvas(), kSecondaryArea));
}

void tst_MergedWindow::onePrimarySubtitle() {
  MergedHarness h;
  h.loadBoth(StreamAt({{90000, At(100, 400)}}), OneSecondary(), "0");
  QVERIFY(!h.enabled("Command_Next"));
  QVERIFY(h.enabled("Command_Prev"));
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
}

// A file too short to hold a packet loads as a stream of no subtitles. (A file that cannot be
// read at all leaves the former secondary stream in use: tst_window_states.)
void tst_MergedWindow::emptySecondary() {
  MergedHarness h;
  h.loadBoth(ThreePrimaries(), {'S', 'P', 0}, "-400");
  QCOMPARE((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1), 0);
  QVERIFY(!h.messaged("Error converting subtitle!"));
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  // Subtitle 1 alone: nothing of a former secondary stream is drawn with it.
  MergedHarness single;
  single.start();
  single.loadSup(single.write("film.sup", ThreePrimaries()));
  QCOMPARE(h.canvas(), single.canvas());
  h.click("Command_Next");  // the primary alone
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  h.ui.messages.clear();
  // Both saves name the loaded secondary as empty, not as missing.
  const std::vector<std::string> empty{EmptySecondaryMessage(h.w->Secondary()->fileName)};
  QVERIFY(QString::fromStdString(empty[0]).endsWith("second.sup is empty: it holds no subtitle"));
  h.click("Command_SaveSecond");
  QCOMPARE(h.ui.messages, empty);
  h.ui.messages.clear();
  h.w->findChild<QCheckBox*>("Check_ExactTiming")->setChecked(true);
  h.click("Command_SaveSecond");
  QCOMPARE(h.ui.messages, empty);
}

void tst_MergedWindow::saveMergedRefusals_data() {
  QTest::addColumn<bool>("withPrimary");
  QTest::addColumn<QString>("message");
  QTest::newRow("no primary") << false << kMsgNoPrimary;
  QTest::newRow("no secondary") << true << kMsgNoSecondary;
}

void tst_MergedWindow::saveMergedRefusals() {
  QFETCH(bool, withPrimary);
  QFETCH(QString, message);
  MergedHarness h;
  h.start();
  if (withPrimary) h.loadSup(h.write("film.sup", ThreePrimaries()));
  h.ui.messages.clear();
  h.click("Command_SaveSecond");
  QCOMPARE(h.ui.messages, std::vector<std::string>{message.toStdString()});
  QVERIFY(h.lastAsked("save").kind.empty());
}

void tst_MergedWindow::saveMerged() {
  if (!QFile::exists(kSample) || !QFile::exists(kSecondSample)) QSKIP("bundled samples missing");
  MergedHarness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  h.ui.openAnswers.push_back(kSecondSample.toStdString());
  h.ui.inputAnswers.push_back("-400");
  h.click("Command_LoadSecond");
  const QImage mergedFirst = h.canvas();

  const char* boxes[] = {"Text_SubNum", "Text_XPos",      "Text_YPos", "Text_Width",
                         "Text_Height", "Text_StartTime", "Text_Dur"};
  QStringList before;
  for (const char* box : boxes) before << h.text(box);

  QStringList captions;
  connect(h.w.get(), &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
  const std::string out = h.dir.File("merged.sup");
  h.ui.saveAnswers.push_back(out);
  h.click("Command_SaveSecond");
  QCOMPARE(h.lastAsked("save").text, h.dir.File("film_new.sup"));
  QVERIFY(captions.contains("film.sup[*] - Tivrano  working on subtitle # 0"));
  QCOMPARE(captions.last(), QStringLiteral("film.sup[*] - Tivrano"));
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup - Tivrano"));
  // The view, the number box and the value boxes still show subtitle 1 together.
  QStringList after;
  for (const char* box : boxes) after << h.text(box);
  QCOMPARE(after, before);
  QCOMPARE(h.canvas(), mergedFirst);

  // Every primary subtitle, in order, with its own time stamp: merged where it has a partner.
  auto starts = [](const SubtitleStore& s) {
    std::vector<int64_t> all;
    for (const Subtitle& sub : s.subtitles) all.push_back(sub.start);
    return all;
  };
  const std::vector<int64_t> expected = starts(h.w->Store());
  MergedHarness back;
  back.start();
  back.loadSup(out);
  QCOMPARE(back.w->Store().Count(), int32_t(expected.size()));
  QCOMPARE(starts(back.w->Store()), expected);
  QCOMPARE(back.w->Store().stats.ParseErrors, 0);
  // Read back by the program, the first packet is the merged picture the window showed.
  QCOMPARE(back.canvas(), mergedFirst);

  // An independent reader decodes every packet.
  const QString wrap = QStringLiteral(TIVRANO_SOURCE_DIR "/scripts/peers/sup2vobsub");
  if (QStandardPaths::findExecutable("spuunmux").isEmpty() ||
      QStandardPaths::findExecutable("python3").isEmpty() || !QFile::exists(wrap)) {
    QSKIP("spuunmux, python3 or scripts/peers/sup2vobsub missing: independent check skipped");
  }
  const QString base = QString::fromStdString(h.dir.File("vs"));
  const QString rgb = QString::fromStdString(h.dir.File("pal.rgb"));
  QCOMPARE(QProcess::execute("python3", {wrap, QString::fromStdString(out), base, "--rgb", rgb}),
           0);
  QVERIFY(QDir(QString::fromStdString(h.dir.path())).mkdir("un"));
  QProcess unmux;
  unmux.start("spuunmux",
              {"-p", rgb, "-o", QString::fromStdString(h.dir.File("un/sub")), base + ".sub"});
  QVERIFY(unmux.waitForFinished(60000));
  QCOMPARE(unmux.exitCode(), 0);
  const QStringList pngs =
      QDir(QString::fromStdString(h.dir.File("un"))).entryList({"*.png"}, QDir::Files);
  QCOMPARE(pngs.size(), int(expected.size()));
}

QTEST_MAIN(tst_MergedWindow)
#include "merged_window_test.moc"
