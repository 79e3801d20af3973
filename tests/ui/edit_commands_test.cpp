// The Edit menu's Retime…, Move… and forced commands in the real window offscreen: each run
// through its menu action and dialog on the list's selection or on all, the stream and the
// list after it, undo giving back the loaded bytes exactly, and the saved VobSub pair read
// back by ffprobe (times) and by tivrano-cli list --json (places, forced flags).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

#include <map>

#include "stream/timecode.h"
#include "ui/edit_dialogs.h"
#include "ui/subtitle_list_model.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

// Runs the edits on a small generated stream whose times and places are round numbers, so the
// table rows can hold results worked out by hand. EditHarness loads the stream, keeps its bytes,
// selects rows by mouse and opens and accepts the dialogs; In() and ChooseSteps() fill them in. A
// typical test then goes through the edited store, undo back to the kept bytes, redo, and last the
// saved pair as other programs read it. The store counts in ticks, 90 to the millisecond.
constexpr int64_t kTicksPerMs = 90;

// Four subtitles from 1 s, 2 s apart, 20x4 at 100,400; the second forced, at 10,500. stopDelay sets
// how long each shows (90: 1 s).
std::vector<uint8_t> EditStream(uint16_t stopDelay = 90) {
  SpuDescription plain;
  plain.stopDelay = stopDelay;
  SpuDescription forced = plain;
  forced.forced = true;
  forced.x1 = 10;
  // The edges are inclusive: 10 to 29 is 20 columns, 500 to 503 is 4 rows.
  forced.x2 = 29;
  forced.y1 = 500;
  forced.y2 = 503;
  return Stream({plain, forced, plain, plain});
}

// Two parallel lists, one entry for each subtitle; both stay empty if ffprobe does not finish.
struct Times {
  QList<int> starts, ends;  // ms
};

// What ffprobe reads of a VobSub pair: each subtitle's start and end.
Times ProbedTimes(const std::string& idx) {
  QProcess p;
  // The compact format prints one frame on a line as key=value fields parted by |, which the
  // pattern below relies on.
  p.start("ffprobe", {"-v", "error", "-select_streams", "s:0", "-show_frames", "-of", "compact",
                      QString::fromStdString(idx)});
  Times t;
  if (!p.waitForFinished(60000)) return t;
  // A dot does not match a line break, so pts and end_display_time are taken from the same frame.
  const QRegularExpression re(R"(\|pts=(\d+)\|.*end_display_time=(\d+))");
  for (auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
    const auto m = it.next();
    const int start = int(m.captured(1).toLongLong() / 1000);  // microseconds
    t.starts << start;
    // end_display_time is in milliseconds and counts from the subtitle's start, not from the start
    // of the film.
    t.ends << start + m.captured(2).toInt();
  }
  return t;
}

// The subtitles as the command-line program lists them. A timeout, output that is no JSON and a
// missing packets key all come back as an empty array, so a caller's comparison of size or
// contents fails instead of reading on.
QJsonArray ListedPackets(const std::string& path) {
  QProcess p;
  p.start(TIVRANO_CLI, {"list", QString::fromStdString(path), "--json"});
  if (!p.waitForFinished(60000)) return {};
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object()["packets"].toArray();
}

bool HaveFfprobe() { return !QStandardPaths::findExecutable("ffprobe").isEmpty(); }

QString Shown(const QList<int>& ms) {
  QStringList s;
  for (int v : ms) s << QString::number(v);
  return s.join(',');
}

// Within slack ms (a time mapped by a rate or a sync falls between ticks); what differs is
// said.
QString Differs(const QList<int>& got, const QList<int>& want, int slack = 1) {
  // Lists of different length skip the loop, which keeps want[k] in range. An empty result means
  // they agree; a QCOMPARE with QString() then prints both lists when they do not.
  bool near = got.size() == want.size();
  for (qsizetype k = 0; near && k < got.size(); ++k) near = std::abs(got[k] - want[k]) <= slack;
  return near ? QString() : Shown(got) + " is not " + Shown(want);
}

// A window on a generated stream, with the steps a user takes as methods. A test makes its own, so
// no edit carries over from one row to the next.
struct EditHarness : Harness {
  QTableView* table = nullptr;
  std::vector<uint8_t> loaded;  // the stream's bytes as loaded

  explicit EditHarness(const std::vector<uint8_t>& stream = EditStream()) {
    start();
    loadSup(write("edit.sup", stream));
    table = c<QTableView>(QStringLiteral("List_Subtitles"));
    loaded = w->Store().bytes.ToVector();
  }
  void select(const QList<int>& rows) {
    // Real clicks: the first replaces the selection and the rest toggle with Ctrl, so a row named
    // twice would end up unselected. The rows have to be in view for the click to hit them, and an
    // empty list leaves the selection as it is.
    for (qsizetype k = 0; k < rows.size(); ++k) {
      const QRect r = table->visualRect(table->model()->index(rows[k], SubtitleListModel::kStart));
      QTest::mouseClick(table->viewport(), Qt::LeftButton,
                        k == 0 ? Qt::NoModifier : Qt::ControlModifier, r.center());
    }
  }
  void trigger(const char* action) { c<QAction>(QString::fromLatin1(action))->trigger(); }
  template <typename D>
  D* open(const char* action) {
    trigger(action);
    // Looked up right after the trigger, so the command has to show its dialog and return; one
    // that ran its own event loop would hold the test in the line above. A dialog that did not
    // appear ends the whole run, as the caller has nothing to work on.
    D* d = w->findChild<D*>();
    if (d == nullptr || !d->isVisible()) qFatal("no dialog after %s", action);
    return d;
  }
  static QPushButton* ok(QDialog* d) {
    return d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  }
  // A click on a disabled OK does nothing, which is why the tests look at isEnabled first.
  static void accept(QDialog* d) { QTest::mouseClick(ok(d), Qt::LeftButton); }
  QList<int> starts() const {
    QList<int> ms;
    // The division drops the part of a millisecond: 1000 ms taken from 25 to 23.976 becomes 1042.7
    // ms and is read as 1042, within the slack of the expected 1043.
    for (const Subtitle& s : w->Store().subtitles) ms << int(s.start / kTicksPerMs);
    return ms;
  }
  QList<int> ends() const {
    QList<int> ms;
    for (const Subtitle& s : w->Store().subtitles) ms << int(s.end / kTicksPerMs);
    return ms;
  }
  QList<int> listedStarts() {
    QList<int> ms;
    // Goes by the text in the cells, so it tests what the user sees and not the store again. Each
    // start cell has to hold a time that ParseListTime can read, as its result is dereferenced
    // directly.
    for (int row = 0; row < table->model()->rowCount(); ++row)
      ms << int(
          *ParseListTime(table->model()->index(row, SubtitleListModel::kStart).data().toString()) /
          kTicksPerMs);
    return ms;
  }
  bool atLoadedBytes() const { return w->Store().bytes.ToVector() == loaded; }
  void undo() { trigger("Action_Undo"); }
  void redo() { trigger("Action_Redo"); }
  std::string saveVobSub() {
    const std::string idx = dir.File("saved.idx");
    ui.saveAnswers.push_back(idx);
    click(QStringLiteral("Command_SaveSup"));
    return idx;
  }
};

// Both the type and the name have to fit. A misspelt name ends the run with that name, where a
// null pointer would crash without one.
template <typename T>
T* In(QDialog* d, const char* name) {
  T* p = d->findChild<T*>(QString::fromLatin1(name));
  if (!p) qFatal("no control %s", name);
  return p;
}

// The Retime dialog set as a row names its steps: "shift=+1.5", "fps=25:23.976",
// "sync=1@2,4@10", "min=1500", "overlaps", separated by spaces.
void ChooseSteps(QDialog* d, const QString& steps) {
  for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
    const QString name = step.section('=', 0, 0), value = step.section('=', 1);
    if (name == "shift") {
      In<QCheckBox>(d, "Check_Shift")->setChecked(true);
      In<QLineEdit>(d, "Text_Shift")->setText(value);
    } else if (name == "fps") {
      In<QCheckBox>(d, "Check_Fps")->setChecked(true);
      // In a combo that cannot be edited, setCurrentText changes nothing if no item has the text,
      // so a row has to spell a rate as the dialog lists it.
      In<QComboBox>(d, "Combo_FpsFrom")->setCurrentText(value.section(':', 0, 0));
      In<QComboBox>(d, "Combo_FpsTo")->setCurrentText(value.section(':', 1));
    } else if (name == "sync") {
      In<QCheckBox>(d, "Check_Sync")->setChecked(true);
      const QString first = value.section(',', 0, 0), second = value.section(',', 1);
      In<QSpinBox>(d, "Spin_SyncFirst")->setValue(first.section('@', 0, 0).toInt());
      In<QLineEdit>(d, "Text_SyncFirst")->setText(first.section('@', 1));
      In<QSpinBox>(d, "Spin_SyncSecond")->setValue(second.section('@', 0, 0).toInt());
      In<QLineEdit>(d, "Text_SyncSecond")->setText(second.section('@', 1));
    } else if (name == "min") {
      In<QCheckBox>(d, "Check_MinDuration")->setChecked(true);
      In<QSpinBox>(d, "Spin_MinDuration")->setValue(value.toInt());
    } else if (name == "overlaps") {
      In<QCheckBox>(d, "Check_FixOverlaps")->setChecked(true);
    } else {
      qFatal("unknown step %s", qPrintable(step));
    }
  }
}

}  // namespace

class tst_EditCommands : public QObject {
  Q_OBJECT

 private slots:
  void retime_data();
  void retime();
  void retimeDialogRefuses_data();
  void retimeDialogRefuses();
  void move_data();
  void move();
  void forcedSetAndCleared();
  void keepOrDeleteForced_data();
  void keepOrDeleteForced();
  void listMenuHoldsTheEdits();
};

void tst_EditCommands::retime_data() {
  QTest::addColumn<int>("stopDelay");
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<bool>("all");
  QTest::addColumn<QString>("steps");
  QTest::addColumn<QList<int>>("starts");  // ms afterwards
  QTest::addColumn<QList<int>>("ends");
  QTest::addColumn<QString>("refusal");
  // For the default delay of 90, a second on show; rows with another delay take only the starts
  // from here.
  const QList<int> loadedStarts{1000, 3000, 5000, 7000}, loadedEnds{2000, 4000, 6000, 8000};
  QTest::newRow("shift of the selection")
      << 90 << QList<int>{1, 2} << false << "shift=+1.5" << QList<int>{1000, 4500, 6500, 7000}
      << QList<int>{2000, 5500, 7500, 8000} << "";
  // Every time times 25 / (24000 / 1001).
  QTest::newRow("25 fps film played at 23.976, all")
      << 90 << QList<int>{0} << true << "fps=25:23.976" << QList<int>{1043, 3128, 5214, 7299}
      << QList<int>{2085, 4171, 6256, 8342} << "";
  // Subtitle 1 to 2 s and 4 to 10 s: t' = 2 s + (t - 1 s) * 8 / 6.
  QTest::newRow("sync through two points, all")
      << 90 << QList<int>{2} << true << "sync=1@2,4@10" << QList<int>{2000, 4667, 7333, 10000}
      << QList<int>{3333, 6000, 8667, 11333} << "";
  // A delay of 45 is half a second, so 1000 to 1500 is stretched to 1000 to 2500.
  QTest::newRow("minimum duration, all")
      << 45 << QList<int>{0} << true << "min=1500" << loadedStarts
      << QList<int>{2500, 4500, 6500, 8500} << "";
  // A delay of 270 is 3 s, so each of the first three runs a second past the next start and is cut
  // there; the last has no follower and keeps 10000.
  QTest::newRow("overlaps fixed, all") << 270 << QList<int>{0} << true << "overlaps" << loadedStarts
                                       << QList<int>{3000, 5000, 7000, 10000} << "";
  // The steps work together: the shift moves the second to 4500 to 5500, past the third's start at
  // 5000, and its end is then cut to 5000 although the third is not selected.
  QTest::newRow("shift then fixed overlaps of the selection")
      << 90 << QList<int>{0, 1} << false << "shift=+1.5 overlaps"
      << QList<int>{2500, 4500, 5000, 7000} << QList<int>{3500, 5000, 6000, 8000} << "";
  // 1000 less 1500 is below 0, and since a refusal applies to the whole edit, the other three stay
  // too.
  QTest::newRow("refused: the first would start before 0")
      << 90 << QList<int>{0} << true << "shift=-1.5" << loadedStarts << loadedEnds
      << "subtitle 1 would start at -";
}

// Retime… with the steps of the row; the dialog's choice goes through the edit layer's
// retime, and a refusal shows its message with the subtitle named.
void tst_EditCommands::retime() {
  QFETCH(int, stopDelay);
  QFETCH(QList<int>, selected);
  QFETCH(bool, all);
  QFETCH(QString, steps);
  QFETCH(QList<int>, starts);
  QFETCH(QList<int>, ends);
  QFETCH(QString, refusal);
  EditHarness h(EditStream(uint16_t(stopDelay)));
  const QList<int> loadedStarts = h.starts(), loadedEnds = h.ends();
  h.select(selected);
  auto* d = h.open<RetimeDialog>("Action_Retime");
  if (all) In<QRadioButton>(d, "Option_RetimeAll")->setChecked(true);
  ChooseSteps(d, steps);
  QVERIFY2(EditHarness::ok(d)->isEnabled(), qPrintable(d->Problem()));
  EditHarness::accept(d);
  QVERIFY(!d->isVisible());
  if (!refusal.isEmpty()) {
    QVERIFY(!h.ui.messages.empty());
    QVERIFY2(h.ui.messages.back().find(refusal.toStdString()) != std::string::npos,
             h.ui.messages.back().c_str());
    QVERIFY(h.atLoadedBytes());
    QVERIFY(!h.w->isWindowModified());
    return;
  }
  QCOMPARE(Differs(h.starts(), starts), QString());
  // A stop is held as a delay of whole units (1/90 s here, 1024 ticks in a VobSub pair),
  // which a mapped one is rounded up to.
  QCOMPARE(Differs(h.ends(), ends, 12), QString());
  QCOMPARE(Differs(h.listedStarts(), starts), QString());
  QVERIFY(h.w->isWindowModified());
  // The subtitle on view shows its new time.
  const int shown = h.text("Text_SubNum").toInt() - 1;
  // Text_SubNum counts from 1 and the store from 0, hence the 1 taken off above.
  QCOMPARE(h.text("Text_StartTime"),
           QString::fromStdString(TimecodeText(h.w->Store()[shown].start)));

  h.undo();
  QVERIFY(h.atLoadedBytes());
  QCOMPARE(h.starts(), loadedStarts);
  QCOMPARE(h.ends(), loadedEnds);
  QCOMPARE(h.listedStarts(), loadedStarts);
  QVERIFY(!h.w->isWindowModified());
  h.redo();
  QCOMPARE(Differs(h.starts(), starts), QString());

  // The skip comes last, so without ffprobe the checks of the window have still been made for the
  // row.
  if (!HaveFfprobe()) QSKIP("ffprobe missing: the saved pair is not read back");
  const std::string idx = h.saveVobSub();
  const Times probed = ProbedTimes(idx);
  QCOMPARE(Differs(probed.starts, starts), QString());
  // Slack 12 covers one unit of the delay: 1/90 s is 11.1 ms and 1024 ticks are 11.4 ms.
  QCOMPARE(Differs(probed.ends, ends, 12), QString());
}

void tst_EditCommands::retimeDialogRefuses_data() {
  QTest::addColumn<QString>("steps");
  QTest::addColumn<QString>("problem");
  QTest::newRow("no step") << ""
                           << "Tick at least one step.";
  QTest::newRow("a shift that is no time") << "shift=soon"
                                           << "The shift is no time";
  QTest::newRow("one rate to itself") << "fps=25:25"
                                      << "The two frame rates are the same.";
  QTest::newRow("sync on one subtitle") << "sync=2@1,2@5"
                                        << "Sync needs two different";
  QTest::newRow("a sync time that is none") << "sync=1@1,4@later"
                                            << "A sync time is no time";
}

// What is no retime keeps OK disabled and says why.
void tst_EditCommands::retimeDialogRefuses() {
  QFETCH(QString, steps);
  QFETCH(QString, problem);
  EditHarness h;
  auto* d = h.open<RetimeDialog>("Action_Retime");
  ChooseSteps(d, steps);
  QVERIFY(!EditHarness::ok(d)->isEnabled());
  QVERIFY2(d->Problem().startsWith(problem), qPrintable(d->Problem()));
  QVERIFY(!d->Choice());
  // Frame rate and sync exclude each other: ticking one unticks the other.
  In<QCheckBox>(d, "Check_Sync")->setChecked(true);
  // Ticked last, so this one stays. It is a real change even in the row that began with a frame
  // rate, because ticking sync has just unticked it.
  In<QCheckBox>(d, "Check_Fps")->setChecked(true);
  QVERIFY(!In<QCheckBox>(d, "Check_Sync")->isChecked());
}

void tst_EditCommands::move_data() {
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<bool>("all");
  QTest::addColumn<QString>("way");        // the option's object name
  QTest::addColumn<QList<int>>("values");  // its spin boxes' values, or the ratio
  QTest::addColumn<QList<int>>("lefts");   // each subtitle's x1 afterwards
  QTest::addColumn<QList<int>>("tops");
  QTest::addColumn<int>("slack");  // pixels a place may be off (a ratio's rounding)
  QTest::addColumn<QString>("said");
  QTest::newRow("by 10,-20, the selection")
      << QList<int>{0, 2} << false << "Option_MoveBy" << QList<int>{10, -20}
      << QList<int>{110, 10, 110, 100} << QList<int>{380, 500, 380, 400} << 0 << "";
  QTest::newRow("to 300,100, all")
      << QList<int>{1} << true << "Option_MoveTo" << QList<int>{300, 100}
      << QList<int>{300, 300, 300, 300} << QList<int>{100, 100, 100, 100} << 0 << "";
  // 20 wide in 720: 350.
  QTest::newRow("centred, all") << QList<int>{0} << true << "Option_MoveCenter" << QList<int>{}
                                << QList<int>{350, 350, 350, 350} << QList<int>{400, 500, 400, 400}
                                << 0 << "";
  // A 2.35 film in 720x576 is 306 rows high, from row 135 to 441: the second, at 500-503,
  // comes up to end at its bottom.
  QTest::newRow("into the picture of a 2.35 film, all")
      << QList<int>{0} << true << "Option_MoveIntoPicture" << QList<int>{235}
      << QList<int>{100, 10, 100, 100} << QList<int>{400, 438, 400, 400} << 1 << "";
  // 720 and 576 would carry the subtitles out of the frame; they stop at 720 - 20 = 700 and 576 -
  // 4 = 572, and the message counts them.
  QTest::newRow("held at the frame's edge")
      << QList<int>{0} << true << "Option_MoveBy" << QList<int>{720, 576}
      << QList<int>{700, 700, 700, 700} << QList<int>{572, 572, 572, 572} << 0
      << "4 subtitles kept at the frame's edge";
  // The crop's corner is taken off each place: 100 - 8 = 92 and 500 - 100 = 400. Only row 0 is
  // selected, yet all four change, as the frame belongs to the whole stream.
  QTest::newRow("frame cropped to 712x460 at 8,100")
      << QList<int>{0} << false << "Option_Crop" << QList<int>{8, 100, 712, 460}
      << QList<int>{92, 2, 92, 92} << QList<int>{300, 400, 300, 300} << 0 << "";
}

// Move… as the row chooses: the places afterwards, never past the frame, in the list's
// and the view's values, undone byte for byte, and in the saved pair as the CLI lists it.
void tst_EditCommands::move() {
  QFETCH(QList<int>, selected);
  QFETCH(bool, all);
  QFETCH(QString, way);
  QFETCH(QList<int>, values);
  QFETCH(QList<int>, lefts);
  QFETCH(QList<int>, tops);
  QFETCH(int, slack);
  QFETCH(QString, said);
  EditHarness h;
  h.select(selected);
  auto* d = h.open<MoveDialog>("Action_Move");
  if (all) In<QRadioButton>(d, "Option_MoveAll")->setChecked(true);
  In<QRadioButton>(d, way.toLatin1().constData())->setChecked(true);
  // The names are in the order of the row's values. Centring is absent because it takes none, and
  // at() below is reached only for a way that count() found.
  const std::map<QString, std::vector<const char*>> spins{
      {"Option_MoveBy", {"Spin_MoveDx", "Spin_MoveDy"}},
      {"Option_MoveTo", {"Spin_MoveX", "Spin_MoveY"}},
      {"Option_Crop", {"Spin_CropX", "Spin_CropY", "Spin_CropWidth", "Spin_CropHeight"}}};
  // The row holds the ratio in hundredths to fit a list of int: 235 becomes the text 2.35.
  if (way == "Option_MoveIntoPicture")
    In<QComboBox>(d, "Combo_Ratio")->setCurrentText(QString::number(values[0] / 100.0));
  else if (spins.count(way))
    for (qsizetype k = 0; k < values.size(); ++k)
      In<QSpinBox>(d, spins.at(way)[size_t(k)])->setValue(values[k]);
  QVERIFY2(EditHarness::ok(d)->isEnabled(), qPrintable(d->Problem()));
  h.ui.messages.clear();
  EditHarness::accept(d);

  const SubtitleStore& store = h.w->Store();
  for (int i = 0; i < 4; ++i) {
    const ControlInfo& a = store[i].control;
    QVERIFY2(std::abs(a.X1 - lefts[i]) <= slack && std::abs(a.Y1 - tops[i]) <= slack,
             qPrintable(QString("subtitle %1 at %2,%3").arg(i + 1).arg(a.X1).arg(a.Y1)));
    // X2 and Y2 are the last column and row covered, so 719 and 575 are the highest allowed; the
    // held row reaches both with 700 + 19 and 572 + 3.
    QVERIFY(a.X1 >= 0 && a.Y1 >= 0 && a.X2 < 720 && a.Y2 < 576);
  }
  QCOMPARE(h.ui.messages.empty() ? QString() : QString::fromStdString(h.ui.messages.back()), said);
  const int shown = h.text("Text_SubNum").toInt() - 1;
  QCOMPARE(h.text("Text_XPos").toInt(), store[shown].control.X1);
  QCOMPARE(h.text("Text_YPos").toInt(), store[shown].control.Y1);
  QVERIFY(h.w->isWindowModified());
  h.undo();
  QVERIFY(h.atLoadedBytes());
  QCOMPARE(h.text("Text_YPos").toInt(), h.w->Store()[shown].control.Y1);
  h.redo();

  const QJsonArray listed = ListedPackets(h.saveVobSub());
  QCOMPARE(listed.size(), 4);
  for (int i = 0; i < 4; ++i) {
    const QJsonObject area = listed[i].toObject()["area"].toObject();
    // Compared with the store without slack: a rounded ratio has been settled there and must be
    // saved as it is.
    QCOMPARE(area["x1"].toInt(), store[i].control.X1);
    QCOMPARE(area["y1"].toInt(), store[i].control.Y1);
  }
}

// Set forced and Clear forced on the selection, each one undo step; the saved pair says
// which are forced.
void tst_EditCommands::forcedSetAndCleared() {
  EditHarness h;
  auto forced = [&h] {
    QList<bool> f;
    for (const Subtitle& s : h.w->Store().subtitles) f << s.forced;
    return f;
  };
  h.select({0, 2});
  h.trigger("Action_SetForced");
  // The extra parentheses keep the macro from taking the commas of the list as its own.
  QCOMPARE(forced(), (QList<bool>{true, true, true, false}));
  const QAbstractItemModel* rows = h.table->model();
  // Cells are compared with each other, so the test does not depend on how the list writes forced.
  QCOMPARE(rows->index(0, SubtitleListModel::kForced).data(),
           rows->index(1, SubtitleListModel::kForced).data());
  QVERIFY(rows->index(0, SubtitleListModel::kForced).data() !=
          rows->index(3, SubtitleListModel::kForced).data());
  h.undo();
  QVERIFY(h.atLoadedBytes());
  QCOMPARE(forced(), (QList<bool>{false, true, false, false}));
  h.redo();
  h.select({1});
  h.trigger("Action_ClearForced");
  QCOMPARE(forced(), (QList<bool>{true, false, true, false}));
  // Set on ones that have it already is no edit.
  h.select({0});
  h.trigger("Action_SetForced");
  // The last undo step is still the clear, so the second set has added none.
  QCOMPARE(h.c<QAction>("Action_Undo")->text(), QStringLiteral("&Undo Clear forced"));

  const QJsonArray listed = ListedPackets(h.saveVobSub());
  QCOMPARE(listed.size(), 4);
  QList<bool> saved;
  for (const QJsonValue& p : listed) saved << p.toObject()["forced"].toBool();
  QCOMPARE(saved, (QList<bool>{true, false, true, false}));
}

void tst_EditCommands::keepOrDeleteForced_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("noneForced");    // the forced one cleared first
  QTest::addColumn<QList<int>>("starts");  // ms of those left
  QTest::addColumn<QString>("said");
  QTest::newRow("keep forced only") << "Action_KeepForcedOnly" << false << QList<int>{3000} << "";
  QTest::newRow("delete forced") << "Action_DeleteForced" << false << QList<int>{1000, 5000, 7000}
                                 << "";
  QTest::newRow("keep forced only, none forced")
      << "Action_KeepForcedOnly" << true << QList<int>{1000, 3000, 5000, 7000}
      << "No subtitle is forced.";
}

void tst_EditCommands::keepOrDeleteForced() {
  QFETCH(QString, action);
  QFETCH(bool, noneForced);
  QFETCH(QList<int>, starts);
  QFETCH(QString, said);
  EditHarness h;
  if (noneForced) {
    h.select({1});
    h.trigger("Action_ClearForced");
  }
  const std::vector<uint8_t> before = h.w->Store().bytes.ToVector();
  h.ui.messages.clear();
  // The test selects nothing for the command itself; it goes by the forced flag over the whole
  // stream.
  h.trigger(action.toLatin1().constData());
  QCOMPARE(h.starts(), starts);
  QCOMPARE(h.listedStarts(), starts);
  QCOMPARE(h.ui.messages.empty() ? QString() : QString::fromStdString(h.ui.messages.back()), said);
  // Nothing was deleted, so an undo here would take back the earlier clear instead.
  if (!said.isEmpty()) return;
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  h.undo();
  QCOMPARE(h.w->Store().bytes.ToVector(), before);
  QCOMPARE(h.listedStarts(), (QList<int>{1000, 3000, 5000, 7000}));
  h.redo();

  const QJsonArray listed = ListedPackets(h.saveVobSub());
  QList<int> saved;
  for (const QJsonValue& p : listed) saved << p.toObject()["start"].toObject()["ms"].toInt();
  QCOMPARE(saved, starts);
}

// The list's own menu holds the edits of its selection, each enabled as the Edit menu's.
void tst_EditCommands::listMenuHoldsTheEdits() {
  Harness empty;
  empty.start();
  for (const char* name : {"Action_Retime", "Action_Move", "Action_SetForced", "Action_ClearForced",
                           "Action_KeepForcedOnly", "Action_DeleteForced"})
    QVERIFY2(!empty.c<QAction>(QString::fromLatin1(name))->isEnabled(), name);
  EditHarness h;
  QCOMPARE(h.table->contextMenuPolicy(), Qt::ActionsContextMenu);
  QStringList names;
  // The order counts, as the lists are compared whole. The two commands that go by the forced flag
  // of the whole stream are left out of this menu.
  for (const QAction* a : h.table->actions())
    if (!a->isSeparator()) names << a->objectName();
  QCOMPARE(names,
           (QStringList{"Action_Retime", "Action_Move", "Action_SetForced", "Action_ClearForced",
                        "Action_ToggleForced", "Action_DeleteSelection"}));
  for (const QAction* a : h.table->actions()) QVERIFY(a->isEnabled());
}

// The .moc include below is needed because the Q_OBJECT class is declared in a source, not in a
// header.
QTEST_MAIN(tst_EditCommands)
#include "edit_commands_test.moc"
