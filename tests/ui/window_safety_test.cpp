// The window keeps what the user has: a save asks before it replaces a file, and the states
// a session can lose work in, driven through the real window offscreen.
#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include "palette/palette_writer.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

// Each test builds its own Harness around a real window, queues the answers its scripted dialogs
// will need, drives buttons, actions or keys, and then reads the window or the files on disk.
// Answers must be queued before the click that asks for them, since the click runs the whole
// exchange before it returns. The tests of things that must not change take a snapshot first
// (picture, controls, stream bytes) and compare it afterwards. Slots ending in _data supply the
// rows that QFETCH reads in the slot of the same name.
class tst_WindowSafety : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void saveOverAnExistingFileAsks_data();
  void saveOverAnExistingFileAsks();
  void paletteChangesAreEdits_data();
  void paletteChangesAreEdits();
  void failedOpenLeavesEverything_data();
  void failedOpenLeavesEverything();
  void cancelledOffsetLoadsNoSecondary_data();
  void cancelledOffsetLoadsNoSecondary();
  void closeSecondary();
  void cancelledSecondaryDialogKeepsTheSecondary();
  void frameSizeRedrawsAtOnce_data();
  void frameSizeRedrawsAtOnce();
};

namespace {

// A file that cannot be opened reads as empty, just like a file of no bytes, so a non-empty result
// also proves that the file exists.
std::vector<uint8_t> Bytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return {b.begin(), b.end()};
}

// Counts over everything asked since the Harness was made, so the caller's expected number must
// include questions from earlier steps.
int CountAsked(const ScriptedInteraction& ui, const std::string& kind) {
  return static_cast<int>(std::count_if(ui.asked.begin(), ui.asked.end(),
                                        [&](const auto& a) { return a.kind == kind; }));
}

const QString kSecondSample = QStringLiteral(TIVRANO_SAMPLES_DIR "/tivrano-sample-second.sup");

// What the user sees of the window beside the picture: every box, option, enable and the title.
QStringList Controls(Harness& h) {
  // The state is flattened to strings so that two snapshots compare with one QCOMPARE, which names
  // the first entry that differs. Order matters: both snapshots must walk the same widgets in the
  // same order, which holds as long as none is created or destroyed in between.
  QStringList seen{h.shownTitle(), QString::number(h.w->Store().Count())};
  for (QLineEdit* e : h.w->findChildren<QLineEdit*>())
    seen << e->objectName() + "=" + e->text() + (e->isEnabled() ? "" : " off");
  for (QAbstractButton* b : h.w->findChildren<QAbstractButton*>())
    seen << b->objectName() + (b->isChecked() ? " on" : "") + (b->isEnabled() ? "" : " off");
  for (QComboBox* c : h.w->findChildren<QComboBox*>())
    seen << c->objectName() + "=" + QString::number(c->currentIndex());
  // The swatches are read as colours, so a palette change shows up in the snapshot even when no
  // box or button moved.
  for (int k = 0; k < 16; ++k) seen << h.swatch(k).name();
  seen << h.c<QLabel>("Label_SubCount")->text();
  return seen;
}

}  // namespace

void tst_WindowSafety::initTestCase() {
  // A QSKIP in initTestCase skips the whole test class, not just this slot.
  if (!QFile::exists(kSample)) QSKIP("bundled sample stream in samples/ is missing");
}

void tst_WindowSafety::saveOverAnExistingFileAsks_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("target");  // loaded: the stream's own file; other; new
  // On the "new" row the answer is queued but must stay unused, because no question may come.
  QTest::addColumn<bool>("replace");    // the answer to the question, where it comes
  QTest::newRow("Save SUP over the loaded file, No") << "Command_SaveSup"
                                                     << "loaded" << false;
  QTest::newRow("Save SUP over the loaded file, Yes") << "Command_SaveSup"
                                                      << "loaded" << true;
  QTest::newRow("Save SUP over another file, No") << "Command_SaveSup"
                                                  << "other.sup" << false;
  QTest::newRow("Save SUP over another file, Yes") << "Command_SaveSup"
                                                   << "other.sup" << true;
  QTest::newRow("Save SUP to a new name") << "Command_SaveSup"
                                          << "new" << true;
  QTest::newRow("Save Palette over a file, No") << "Command_SavePalette"
                                                << "other.pal" << false;
  QTest::newRow("Save Palette over a file, Yes") << "Command_SavePalette"
                                                 << "other.pal" << true;
}

void tst_WindowSafety::saveOverAnExistingFileAsks() {
  QFETCH(QString, button);
  QFETCH(QString, target);
  QFETCH(bool, replace);
  Harness h;
  // Two rows write over the loaded stream, so the test works on a copy and leaves the bundled
  // sample alone.
  const std::string loaded = h.copySample("film.sup");
  h.loadSup(loaded);
  std::string path = loaded;
  if (target == "new") path = h.dir.File("new.sup");
  // Three bytes of filler make the target exist, with content that no real save would produce; a
  // refused save must leave exactly these.
  if (target.startsWith("other")) path = h.write(target.toStdString(), {'o', 'l', 'd'});
  // Has to be read before the click. For "new" there is no file yet and the result is empty.
  const std::vector<uint8_t> before = Bytes(path);
  const bool exists = target != "new";
  // The question names the file without its folder: for "/tmp/x/other.sup" it says "other.sup".
  const std::string name = path.substr(path.rfind('/') + 1);

  // Just one save answer is queued. After a No the dialog opens a second time, finds no answer and
  // counts as cancelled, which is what ends the exchange.
  h.ui.saveAnswers.push_back(path);
  h.ui.yesNoAnswers.push_back(replace ? MsgAnswer::Yes : MsgAnswer::No);
  h.click(button);

  // The flag is the expected value, so this checks both ways: the question must come for an
  // existing file and must not come for a new one.
  QCOMPARE(h.messaged(name + " already exists.\r\nDo you want to replace it?"), exists);
  if (exists && !replace) {
    // No goes back to the dialog, on the refused name; cancelled there, nothing is written.
    QCOMPARE(CountAsked(h.ui, "save"), 2);
    // The second dialog starts from the full path that was refused, not from an empty name.
    QCOMPARE(h.lastAsked("save").text, path);
    QVERIFY(Bytes(path) == before);
  } else {
    QCOMPARE(CountAsked(h.ui, "save"), 1);
    QVERIFY(!Bytes(path).empty());
    // Nothing was edited, so saving the stream under another name must give a byte-for-byte copy
    // of the loaded file.
    if (target == "other.sup") QCOMPARE(Bytes(path), Bytes(loaded));
    if (target == "other.pal") QVERIFY(Bytes(path) != before);
  }
}

void tst_WindowSafety::paletteChangesAreEdits_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("Load Palette") << "load";
  QTest::newRow("a swatch's colour") << "swatch";
}

void tst_WindowSafety::paletteChangesAreEdits() {
  QFETCH(QString, change);
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  h.w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(h.w.get()));  // for the window's shortcuts
  const Palette before = h.w->View().palette;
  const QImage shownBefore = h.picture();
  Palette chosen = before;
  // A loaded palette replaces all the colours with the same red, while the swatch row changes one
  // entry. Both reach the same checks below, so those look at entry 1, which both change.
  for (uint32_t& c : chosen.Colors) c = RgbWord(250, 10, 10);
  if (change == "load") {
    h.ui.openAnswers.push_back(h.dir.WriteText("red.pal", PalFileText(chosen)));
    h.click("Command_LoadPalette");
  } else {
    h.ui.colorAnswers.push_back(RgbWord(250, 10, 10));
    // The click opens the colour question, which takes the answer queued just above.
    QTest::mouseClick(h.c<QLabel>("Label1_1"), Qt::LeftButton);
  }
  const Palette after = h.w->View().palette;
  QVERIFY(after != before);
  // The star marks unsaved changes. It must appear for a palette change just as it must go again
  // after the undo below.
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup* - Tivrano"));
  QVERIFY(h.picture() != shownBefore);

  // One helper for both shortcuts: Ctrl+Z undoes, and Ctrl+Shift+Z does the redo.
  auto key = [&](Qt::KeyboardModifiers m) { QTest::keyClick(h.w.get(), Qt::Key_Z, m); };
  key(Qt::ControlModifier);
  // Undo is checked in the data, the swatch, the title and the picture, because each could be left
  // behind on its own.
  QCOMPARE(h.w->View().palette.Colors, before.Colors);
  QCOMPARE(h.swatch(1), Rgb(before.Colors[1]));
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup - Tivrano"));
  QCOMPARE(h.picture(), shownBefore);
  QVERIFY(h.c<QAction>("Action_Redo")->isEnabled());
  key(Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(h.w->View().palette.Colors, after.Colors);
  QCOMPARE(h.swatch(1), Rgb(after.Colors[1]));

  // Closing asks, as for any other edit; Cancel keeps the window.
  h.ui.saveQuestionAnswers.push_back(MsgAnswer::Cancel);
  // close() returns false when the window refuses to close. The redo above has put the edit back,
  // so there is again something to save.
  QVERIFY(!h.w->close());
  QVERIFY(h.messaged("Save changes to film.sup?"));
}

void tst_WindowSafety::failedOpenLeavesEverything_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("a text file") << "notes.sup";
  QTest::newRow("a missing file") << "gone.sup";
  QTest::newRow("a folder") << "folder.sup";
}

// Subtitle 3 of a stream on view, a palette loaded: an open that reads nothing gives back the
// same picture, stream and controls, and the edits stay undoable.
void tst_WindowSafety::failedOpenLeavesEverything() {
  // The file name selects the case: notes.sup is written as plain text, folder.sup is made as a
  // directory, and gone.sup is never created.
  QFETCH(QString, file);
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  // An unsaved edit and a move to subtitle 3 take the window away from its fresh state. Without
  // them, a failed open that reset the palette or jumped to the first subtitle would go unnoticed.
  h.ui.colorAnswers.push_back(RgbWord(250, 10, 10));
  QTest::mouseClick(h.c<QLabel>("Label1_1"), Qt::LeftButton);
  h.click("Command_Next");
  h.click("Command_Next");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("3"));
  const QImage picture = h.picture();
  const QStringList controls = Controls(h);
  const std::vector<uint8_t> bytes = h.w->Store().bytes.ToVector();

  std::string path = h.dir.File(file.toStdString());
  if (file == "notes.sup") h.dir.WriteText("notes.sup", "not a subtitle stream\n");
  if (file == "folder.sup") QVERIFY(QDir().mkdir(QString::fromStdString(path)));
  // Cleared so that the check after the load sees messages from the failed open alone, not those
  // of the first load.
  h.ui.messages.clear();
  h.loadSup(path);

  QVERIFY(!h.ui.messages.empty());  // said why
  QCOMPARE(Controls(h), controls);
  QCOMPARE(h.picture(), picture);
  QVERIFY(h.w->Store().bytes.ToVector() == bytes);
  QVERIFY(h.w->HasUnsavedEdits());
  // Moving on from 3 to 4 shows that the old stream is still the one being navigated, not merely
  // still painted.
  h.click("Command_Next");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("4"));
}

void tst_WindowSafety::cancelledOffsetLoadsNoSecondary_data() {
  QTest::addColumn<bool>("secondaryBefore");
  QTest::newRow("no secondary yet") << false;
  QTest::newRow("over a loaded secondary") << true;
}

void tst_WindowSafety::cancelledOffsetLoadsNoSecondary() {
  QFETCH(bool, secondaryBefore);
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  const std::string second = h.dir.File("second.sup");
  QFile::copy(kSecondSample, QString::fromStdString(second));
  // The first load is completed with offset -300, so the cancelled one below has an existing
  // secondary it could damage.
  if (secondaryBefore) {
    h.ui.openAnswers.push_back(second);
    h.ui.inputAnswers.push_back("-300");
    h.click("Command_LoadSecond");
    QVERIFY(h.w->Secondary().has_value());
  }
  // Moved off the first subtitle before the snapshot, so a jump back to the start would show.
  h.click("Command_Next");
  const QImage picture = h.picture();
  const QStringList controls = Controls(h);

  h.ui.openAnswers.push_back(second);
  h.ui.inputAnswers.push_back("");  // Cancel in Set Offset
  h.click("Command_LoadSecond");

  // Proves that the flow got past the file dialog and was stopped at the offset question.
  QCOMPARE(h.lastAsked("input").text, std::string("Y-Offset for secondary stream"));
  // A failing QCOMPARE returns from the test, so the dereference below is reached only when the
  // secondary is there.
  QCOMPARE(h.w->Secondary().has_value(), secondaryBefore);
  if (secondaryBefore) QCOMPARE(int(h.w->Secondary()->yOffset), -300);
  QCOMPARE(Controls(h), controls);
  QCOMPARE(h.picture(), picture);
}

// Close secondary: the primary alone again, as before the secondary came, and editable.
void tst_WindowSafety::closeSecondary() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  const QImage alone = h.picture();
  const QStringList controls = Controls(h);
  auto* close = h.c<QAction>("Action_CloseSecondary");
  // Checked at three points: off without a secondary, on with one, off again after closing.
  QVERIFY(!close->isEnabled());
  h.ui.openAnswers.push_back(kSecondSample.toStdString());
  h.ui.inputAnswers.push_back("-300");
  h.click("Command_LoadSecond");
  QVERIFY(close->isEnabled());
  // Editing is off while two streams are merged; the later comparison of the controls checks that
  // it comes back.
  QVERIFY(!h.enabled("Command_SetActual"));
  QVERIFY(h.picture() != alone);

  close->trigger();
  QVERIFY(!h.w->Secondary().has_value());
  QVERIFY(!close->isEnabled());
  QCOMPARE(h.picture(), alone);
  // Everything as before the secondary came but Prev, which its load had turned on.
  auto withoutPrev = [](QStringList l) {
    // The lookahead drops entries that begin with "Command_Prev" and keeps the rest: "Command_Prev
    // off" goes, "Command_Next" stays. It is applied to both snapshots, so the lists stay aligned.
    return l.filter(QRegularExpression(QStringLiteral("^(?!Command_Prev)")));
  };
  QCOMPARE(withoutPrev(Controls(h)), withoutPrev(controls));
  // Emptied so that the count below covers this one click.
  h.ui.messages.clear();
  h.click("Command_SaveSecond");
  QCOMPARE(h.ui.messages.size(), size_t{1});  // refused: there is no secondary to merge
}

// Cancel in the Open secondary dialog leaves the loaded secondary merged as it was.
void tst_WindowSafety::cancelledSecondaryDialogKeepsTheSecondary() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  h.ui.openAnswers.push_back(kSecondSample.toStdString());
  h.ui.inputAnswers.push_back("-300");
  h.click("Command_LoadSecond");
  h.click("Command_Next");
  h.click("Command_Next");
  const QImage merged = h.picture();
  const QStringList controls = Controls(h);
  // A copy of the bytes, not a reference, so a later change to the store cannot alter the expected
  // value.
  const std::vector<uint8_t> secondary = h.w->Secondary()->store.bytes.ToVector();

  h.click("Command_LoadSecond");  // no answer queued: the dialog is cancelled

  QVERIFY(h.w->Secondary().has_value());
  QCOMPARE(int(h.w->Secondary()->yOffset), -300);
  QVERIFY(h.w->Secondary()->store.bytes.ToVector() == secondary);
  QCOMPARE(Controls(h), controls);
  QCOMPARE(h.picture(), merged);
  QVERIFY(h.c<QAction>("Action_CloseSecondary")->isEnabled());
}

void tst_WindowSafety::frameSizeRedrawsAtOnce_data() {
  // The strings are joined into object names: "720x576" gives Option_720x576 and, for the menu,
  // Action_Frame_720x576.
  QTest::addColumn<QString>("from");
  QTest::addColumn<QString>("to");
  QTest::newRow("576 to 1080") << "720x576"
                               << "1920x1080";
  QTest::newRow("1080 to 576") << "1920x1080"
                               << "720x576";
  QTest::newRow("576 to 480") << "720x576"
                              << "720x480";
  QTest::newRow("720 to 480") << "1280x720"
                              << "720x480";
}

// The new frame is drawn as it is chosen, exactly as a stream opened on that frame shows the
// same subtitle: nothing of the old frame's picture or size stays on the view.
void tst_WindowSafety::frameSizeRedrawsAtOnce() {
  QFETCH(QString, from);
  QFETCH(QString, to);
  // The frame is chosen before the stream is loaded, so the load itself already draws on that
  // frame. Two Next clicks then lead to the third subtitle.
  auto showThird = [](Harness& h, const QString& frame) {
    h.start();
    h.click("Option_" + frame);
    h.loadSup(h.copySample("film.sup"));
    h.click("Command_Next");
    h.click("Command_Next");
  };
  // This window never had the old frame, so its picture is the reference for the one that
  // switches.
  Harness fresh;
  showThird(fresh, to);
  const QImage expected = fresh.picture();

  Harness h;
  showThird(h, from);
  const QImage before = h.picture();
  h.click("Option_" + to);
  QCOMPARE(h.w->View().canvas.width, fresh.w->View().canvas.width);
  QCOMPARE(h.w->View().canvas.height, fresh.w->View().canvas.height);
  // Without this, two frames that happened to look alike would let the next check pass although
  // nothing was redrawn.
  QVERIFY(h.picture() != before);
  QCOMPARE(h.picture(), expected);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("3"));
  // Back through the View menu: the old frame again, as it was.
  h.c<QAction>("Action_Frame_" + from)->trigger();
  QCOMPARE(h.picture(), before);
}

QTEST_MAIN(tst_WindowSafety)
#include "window_safety_test.moc"
