// The window's Exact timing check box: unticked at start; ticked, Load/Merge secondary SUP
// takes a primary whose slots use several colours and Save merged writes the exact merge.
#include <QCheckBox>
#include <QGroupBox>
#include <QtTest>

#include "edit/exact_merge_file.h"
#include "edit/merged_writer.h"
#include "palette/palette.h"
#include "render/view.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "support/screen.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

SpuDescription Colours(uint8_t color1) {
  SpuDescription s;
  s.color1 = color1;  // pixel values 1 and 0
  return s;
}

// Two primary subtitles whose pixel value 1 uses two palette entries, and one secondary.
std::vector<uint8_t> MultiColourPrimary() { return Stream({Colours(0x10), Colours(0x50)}); }
std::vector<uint8_t> OneSecondary() {
  SpuDescription s;
  s.y1 = 300;
  s.y2 = 303;
  std::vector<uint8_t> out;
  Append(out, BuildPacket(135000, BuildSpu(s)));
  return out;
}

// The exact merge of two files as the window is set up at start, with the given offset.
std::vector<uint8_t> ExpectedMerge(const std::string& primaryPath, const std::string& secondaryPath,
                                   int offset, const std::string& out) {
  ScriptedInteraction ui;
  SubtitleStore primary;
  SubtitleStore secondary;
  LoadHooks hooks;
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  LoadPrimaryStream(primaryPath, primary, ui, hooks);
  LoadSecondaryStream(secondaryPath, secondary, primary.subtitles.back().start, ui, {});
  ExactMergeOptions options;
  options.offset = offset;
  options.palette = Palette::Startup().Colors;
  WriteExactMergedFile(out, primary, secondary, options, {});
  return ReadBytes(out);
}

}  // namespace

class tst_ExactWindow : public QObject {
  Q_OBJECT

 private slots:
  void uncheckedInTheSecondFrame();
  void severalColoursAreTakenWhenTicked_data();
  void severalColoursAreTakenWhenTicked();
  void saveMergedWritesTheExactMerge();
  void mergedViewFollowsTheCheckBox();
};

void tst_ExactWindow::uncheckedInTheSecondFrame() {
  Harness h;
  h.start();
  auto* box = h.c<QCheckBox>("Check_ExactTiming");
  QCOMPARE(box->text(), QStringLiteral("Exact timing"));
  QVERIFY(!box->isChecked());
  QCOMPARE(box->parentWidget(), h.c<QGroupBox>("Frame3"));
  QCOMPARE(h.c<QGroupBox>("Frame3")->title(), QStringLiteral("2nd"));
  // Wholly visible inside its frame, clear of the view.
  QVERIFY(QRect(QPoint(0, 0), h.c<QGroupBox>("Frame3")->size()).contains(box->geometry()));
  QVERIFY(h.c<QGroupBox>("Frame3")->geometry().bottom() <
          h.c<QWidget>("Picture1")->geometry().top());
}

void tst_ExactWindow::severalColoursAreTakenWhenTicked_data() {
  QTest::addColumn<bool>("ticked");
  QTest::newRow("unticked refuses") << false;
  QTest::newRow("ticked loads") << true;
}

void tst_ExactWindow::severalColoursAreTakenWhenTicked() {
  QFETCH(bool, ticked);
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", MultiColourPrimary()));
  h.c<QCheckBox>("Check_ExactTiming")->setChecked(ticked);
  h.ui.messages.clear();
  h.ui.openAnswers.push_back(h.write("second.sup", OneSecondary()));
  h.ui.inputAnswers.push_back("0");
  h.click("Command_LoadSecond");
  QCOMPARE(h.messaged(std::string(kMsgPrimaryMulti)), !ticked);
  QCOMPARE((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1), ticked ? 1 : -1);
  if (!ticked) return;
  // Prev and Next still step through the primary subtitles.
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  h.click("Command_Next");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QVERIFY(!h.enabled("Command_Next"));
  h.click("Command_Prev");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
}

void tst_ExactWindow::saveMergedWritesTheExactMerge() {
  Harness h;
  h.start();
  const std::string primary = h.write("film.sup", MultiColourPrimary());
  const std::string secondary = h.write("second.sup", OneSecondary());
  h.loadSup(primary);
  h.c<QCheckBox>("Check_ExactTiming")->setChecked(true);
  h.ui.openAnswers.push_back(secondary);
  h.ui.inputAnswers.push_back("-40");
  h.click("Command_LoadSecond");

  QStringList captions;
  connect(h.w.get(), &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
  const std::string out = h.dir.File("merged.sup");
  h.write("merged.sup", {1, 2, 3});  // replaced, once the question said yes
  h.ui.messages.clear();
  h.ui.saveAnswers.push_back(out);
  h.click("Command_SaveSecond");
  QCOMPARE(h.lastAsked("save").text, h.dir.File("film_new.sup"));
  QCOMPARE(h.ui.messages,
           std::vector<std::string>{"merged.sup already exists.\r\nDo you want to replace it?"});
  QVERIFY(captions.contains("film.sup[*] - Tivrano  working on subtitle # 0"));
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup - Tivrano"));
  const std::vector<uint8_t> written = ReadBytes(out);
  QCOMPARE(written, ExpectedMerge(primary, secondary, -40, h.dir.File("expected.sup")));
  // The first primary alone, with the secondary, the secondary alone, the second primary.
  QCOMPARE(StreamTimes(written).size(), size_t{4});

  // Unticked, Save merged is the paired merge again.
  h.c<QCheckBox>("Check_ExactTiming")->setChecked(false);
  h.ui.saveAnswers.push_back(h.dir.File("paired.sup"));
  h.click("Command_SaveSecond");
  QCOMPARE(StreamTimes(ReadBytes(h.dir.File("paired.sup"))).size(), size_t{2});  // one per primary
}

// A primary from 1 s to 1.9 s and a secondary from 1.5 s: paired, the view draws both over
// the frame's packet area; ticked, it shows the packet the exact merge writes for 1 s to
// 1.5 s, the primary alone in its own area.
void tst_ExactWindow::mergedViewFollowsTheCheckBox() {
  Harness h;
  h.start();
  const std::string primary = h.write("film.sup", Stream({SpuDescription{}}));
  const std::string secondary = h.write("second.sup", OneSecondary());
  h.loadSup(primary);
  h.ui.openAnswers.push_back(secondary);
  h.ui.inputAnswers.push_back("0");
  h.click("Command_LoadSecond");
  auto area = [&] {
    return QStringList{h.text("Text_XPos"),   h.text("Text_YPos"),      h.text("Text_Width"),
                       h.text("Text_Height"), h.text("Text_StartTime"), h.text("Text_Dur")};
  };
  const QStringList paired = area();
  QCOMPARE(paired.mid(0, 4), (QStringList{"0", "2", "720", "573"}));

  h.c<QCheckBox>("Check_ExactTiming")->setChecked(true);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  const QStringList exact = area();
  QCOMPARE(exact.mid(0, 4), (QStringList{"100", "400", "20", "4"}));
  QCOMPARE(exact[4], paired[4]);
  QCOMPARE(exact[5], QString::fromStdString(DurationText(45)));  // half a second

  // What the view shows is what Save merged writes first.
  h.ui.saveAnswers.push_back(h.dir.File("merged.sup"));
  h.click("Command_SaveSecond");
  const std::vector<uint8_t> written = ReadBytes(h.dir.File("merged.sup"));
  QCOMPARE(written, ExpectedMerge(primary, secondary, 0, h.dir.File("expected.sup")));
  const ControlInfo first = WalkControlSequence(
      ByteSpan(written.data() + kBodyFileOffset, written.size() - kBodyFileOffset),
      (written[12] << 8) | written[13]);
  QCOMPARE(first.X1, int16_t{100});
  QCOMPARE(first.Delay, uint16_t{45});

  h.c<QCheckBox>("Check_ExactTiming")->setChecked(false);
  QCOMPARE(area(), paired);
}

QTEST_MAIN(tst_ExactWindow)
#include "exact_window_test.moc"
