// Edits in the window, offscreen: undo and redo of Set for actual and Set for all, the "*"
// in the title, the question before unsaved edits are lost, and the colour usage afterwards.
#include <QTableView>
#include <QtTest>

#include "palette/palette_writer.h"

#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

// Makes edits through the window's own controls and follows them by the stream's bytes, the star
// in the title and the drawn picture. EditHarness keeps the copied file's bytes, so undo can be
// checked byte for byte and the file shown to be untouched. recolour() only sets the pickers; a
// Set command then writes to the stream. Undo and redo go in as key presses, which need an active
// window. The last test changes the subtitle on view between edit, undo and redo, as the view has
// to return to the edited one.
class tst_Edits : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void undoRedo_data();
  void undoRedo();
  void undoWaitsWhileMerged();
  void unsavedQuestion_data();
  void unsavedQuestion();
  void setAllThenSecondary();
  void undoGoesToTheEditedSubtitle_data();
  void undoGoesToTheEditedSubtitle();
};

namespace {

struct EditHarness : Harness {
  std::string film;
  std::vector<uint8_t> original;
  EditHarness() {
    start();
    film = copySample("film.sup");
    // Read from the file before loading, and used twice: as the target of an undo, and to show
    // that film.sup itself was not written.
    original = ReadBytes(film);
    loadSup(film);
    w->activateWindow();
    // Shortcuts work only in the active window; without this wait Ctrl+Z could be lost and look
    // like an undo that failed.
    if (!QTest::qWaitForWindowActive(w.get())) qFatal("window not active");
  }
  void key(int k, Qt::KeyboardModifiers mods) { QTest::keyClick(w.get(), Qt::Key(k), mods); }
  void undo() { key(Qt::Key_Z, Qt::ControlModifier); }
  void redo() { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
  std::vector<uint8_t> bytes() { return w->Store().bytes.ToVector(); }
  // A colour and an opacity that differ from what the sample uses.
  void recolour() {
    select("ImageCombo3", 5);
    select("Combo1_1", 9);
  }
};

// Two subtitles whose slot 2 uses palette entries 3 and 1: a secondary load is refused.
std::vector<uint8_t> TwoColouredSlot() {
  SpuDescription other;
  other.color0 = 0x31;
  std::vector<uint8_t> out;
  // Starts at 90000 and 270000 ticks, 1 s and 3 s.
  Append(out, BuildPacket(90000, BuildSpu(SpuDescription{})));
  Append(out, BuildPacket(270000, BuildSpu(other)));
  return out;
}

}  // namespace

void tst_Edits::initTestCase() {
  // A skip here skips the test functions too.
  if (!QFile::exists(kSample)) QSKIP("bundled sample stream samples/tivrano-sample.sup is missing");
}

void tst_Edits::undoRedo_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("Set for actual") << "Command_SetActual";
  QTest::newRow("Set for all") << "Command_SetAll";
}

void tst_Edits::undoRedo() {
  QFETCH(QString, command);
  EditHarness h;
  // Moves off the first subtitle, so the redraw after undo is checked on another one.
  h.click("Command_Next");
  const QImage shown = h.picture();
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup - Tivrano"));
  h.recolour();
  const QImage preview = h.picture();
  // If the pickers changed nothing on view, the picture checks below would pass for no reason.
  QVERIFY(preview != shown);
  h.click(command);
  const std::vector<uint8_t> edited = h.bytes();
  QVERIFY(edited != h.original);
  // The edit rewrites values in place; the stream keeps its length.
  QCOMPARE(edited.size(), h.original.size());
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup* - Tivrano"));
  QVERIFY(h.w->HasUnsavedEdits());

  h.undo();
  QVERIFY(h.bytes() == h.original);  // every byte as loaded
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup - Tivrano"));
  QCOMPARE(h.picture(), shown);  // redrawn from the restored bytes, pickers too
  QVERIFY(h.c<QComboBox>("ImageCombo3")->currentIndex() != 5);
  h.undo();  // nothing more to undo
  QVERIFY(h.bytes() == h.original);

  h.redo();
  QVERIFY(h.bytes() == edited);
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup* - Tivrano"));
  // The preview was taken before the Set command was clicked, so this also shows that the edit
  // gives what was previewed.
  QCOMPARE(h.picture(), preview);
  QCOMPARE(h.c<QComboBox>("ImageCombo3")->currentIndex(), 5);

  // Saving makes the state clean; undoing from there is an unsaved edit again.
  h.ui.saveAnswers.push_back(h.dir.File("saved.sup"));
  h.click("Command_SaveSup");
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup - Tivrano"));
  QVERIFY(ReadBytes(h.dir.File("saved.sup")) == edited);
  // The bytes are those of film.sup again, but clean now means the saved state, so the star comes
  // back.
  h.undo();
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup* - Tivrano"));
}

void tst_Edits::undoWaitsWhileMerged() {
  EditHarness h;
  h.recolour();
  h.click("Command_SetAll");
  const std::vector<uint8_t> edited = h.bytes();
  h.ui.openAnswers.push_back(h.copySample("second.sup"));
  h.ui.inputAnswers.push_back("0");
  h.click("Command_LoadSecond");
  // Makes sure the streams are merged; in a window with no secondary the undo below would work.
  QVERIFY((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1) >= 1);
  h.undo();  // the primary cannot be edited over a secondary stream, nor undone
  QVERIFY(h.bytes() == edited);
}

void tst_Edits::unsavedQuestion_data() {
  QTest::addColumn<QString>("action");  // close, load
  QTest::addColumn<int>("answer");      // MsgAnswer
  QTest::addColumn<bool>("saveDialogAnswered");
  QTest::addColumn<bool>("goesOn");  // the window closes or the new stream loads
  QTest::addColumn<bool>("written");
  const int save = int(MsgAnswer::Save), discard = int(MsgAnswer::Discard);
  const int cancel = int(MsgAnswer::Cancel);
  QTest::newRow("close, Save") << "close" << save << true << true << true;
  // Save without a file name counts as Cancel: the window stays open and nothing is written.
  QTest::newRow("close, Save, save dialog cancelled") << "close" << save << false << false << false;
  QTest::newRow("close, Discard") << "close" << discard << false << true << false;
  QTest::newRow("close, Cancel") << "close" << cancel << false << false << false;
  QTest::newRow("Load SUP, Save") << "load" << save << true << true << true;
  QTest::newRow("Load SUP, Discard") << "load" << discard << false << true << false;
  QTest::newRow("Load SUP, Cancel") << "load" << cancel << false << false << false;
}

void tst_Edits::unsavedQuestion() {
  QFETCH(QString, action);
  QFETCH(int, answer);
  QFETCH(bool, saveDialogAnswered);
  QFETCH(bool, goesOn);
  QFETCH(bool, written);
  EditHarness h;
  h.recolour();
  h.click("Command_SetActual");
  const std::vector<uint8_t> edited = h.bytes();
  const std::string savedPath = h.dir.File("kept.sup");
  h.ui.saveQuestionAnswers.push_back(MsgAnswer(answer));
  // With no answer queued the save dialog counts as cancelled.
  if (saveDialogAnswered) h.ui.saveAnswers.push_back(savedPath);
  const std::string other = h.write("other.sup", Stream({SpuDescription{}, SpuDescription{}}));
  // The index of the next question, taken before the action: a save dialog may be recorded after
  // it, so the last entry need not be the one wanted.
  const size_t asked = h.ui.asked.size();

  if (action == "close") {
    QCOMPARE(h.w->close(), goesOn);
    QCOMPARE(h.w->isVisible(), !goesOn);
  } else {
    h.loadSup(other);
    // Two subtitles are the new stream, seven the sample.
    QCOMPARE(h.w->Store().Count(), goesOn ? 2 : 7);
    QCOMPARE(h.text("Text1").toStdString(), goesOn ? other : h.film);
    if (!goesOn) QVERIFY(h.bytes() == edited);  // the edited stream stays, still unsaved
  }
  QCOMPARE(h.ui.asked.at(asked).kind, std::string("message"));
  QCOMPARE(h.ui.asked.at(asked).text, std::string("Save changes to film.sup?"));
  QCOMPARE(QFile::exists(QString::fromStdString(savedPath)), written);
  if (written) QVERIFY(ReadBytes(savedPath) == edited);
  QVERIFY(ReadBytes(h.film) == h.original);  // the loaded file itself is never touched
  // Clean after a save or with a new stream. Closing with Discard is neither, so the hidden window
  // still has its star.
  const bool clean = written || (action == "load" && goesOn);
  const QString name =
      action == "load" && goesOn ? QStringLiteral("other.sup") : QStringLiteral("film.sup");
  QCOMPARE(h.shownTitle(),
           name + (clean ? QStringLiteral(" - Tivrano") : QStringLiteral("* - Tivrano")));
  if (!goesOn && action == "close") {
    // Asked again at the next try: nothing was lost.
    h.ui.saveQuestionAnswers.push_back(MsgAnswer::Discard);
    QVERIFY(h.w->close());
  }
}

void tst_Edits::setAllThenSecondary() {
  // A plain Harness will do, as no shortcut is pressed here.
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", TwoColouredSlot()));
  const std::string second = h.copySample("second.sup");
  h.ui.openAnswers.push_back(second);
  h.click("Command_LoadSecond");
  QVERIFY(
      h.messaged("Error: Primary sup file uses multiple colors or multiple transparancies\r\n"
                 "Loading secondary stream not possible.\r\n"
                 "Remove the multiple colors and/or multiple transparancies in the primary "
                 "sup file and retry"));
  QCOMPARE((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1), -1);

  h.click("Command_SetAll");  // answers the several-colours question with OK
  QVERIFY(!h.w->Store().stats.MultiColors);
  // The refusal is still in the list and would fail the last check.
  h.ui.messages.clear();
  h.ui.inputAnswers.push_back("-20");
  h.click("Command_LoadSecond");  // the open dialog still holds the answer
  QVERIFY((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1) >= 1);
  QCOMPARE(int(h.w->Secondary()->yOffset), -20);
  QVERIFY(
      !h.messaged("Error: Primary sup file uses multiple colors or multiple transparancies\r\n"
                  "Loading secondary stream not possible.\r\n"
                  "Remove the multiple colors and/or multiple transparancies in the primary "
                  "sup file and retry"));
}

void tst_Edits::undoGoesToTheEditedSubtitle_data() {
  QTest::addColumn<QString>("edit");
  QTest::newRow("Set for actual") << "Command_SetActual";
  QTest::newRow("Set for all") << "Command_SetAll";
  QTest::newRow("Load Palette") << "Command_LoadPalette";
  QTest::newRow("a swatch's colour") << "Label1_1";
  QTest::newRow("the list's Shift") << "List_Shift";
  QTest::newRow("the list's Forced") << "List_Forced";
  QTest::newRow("the list's Delete") << "List_Delete";
}

// An edit made on subtitle 2, undone and redone while subtitle 5 is on view: each time
// subtitle 2 is shown again, as the edit left it or found it, and the list's row with it.
void tst_Edits::undoGoesToTheEditedSubtitle() {
  QFETCH(QString, edit);
  EditHarness h;
  // A failed QCOMPARE in a lambda leaves only the lambda: the test is marked failed but runs on.
  auto goTo = [&h](int n) {
    h.ui.inputAnswers.push_back(std::to_string(n));
    h.click("Command_GoTo");
    QCOMPARE(h.text("Text_SubNum"), QString::number(n));
  };
  auto listRow = [&h] { return h.c<QTableView>("List_Subtitles")->currentIndex().row(); };
  goTo(2);
  const QImage before = h.picture();
  if (edit == "Command_SetActual" || edit == "Command_SetAll") {
    h.recolour();
    h.click(edit);
  } else if (edit == "Command_LoadPalette") {
    Palette red = h.w->View().palette;
    // Every entry gets the same red, so it does not matter which ones the subtitle uses.
    for (uint32_t& c : red.Colors) c = RgbWord(250, 10, 10);
    h.ui.openAnswers.push_back(h.dir.WriteText("red.pal", PalFileText(red)));
    h.click(edit);
  } else if (edit == "Label1_1") {
    h.ui.colorAnswers.push_back(RgbWord(250, 10, 10));
    // A label has no click of its own, so a mouse press and release is sent to it.
    QTest::mouseClick(h.c<QLabel>(edit), Qt::LeftButton);
  } else {
    if (edit == "List_Shift") h.ui.inputAnswers.push_back("+00:00:00.500");
    h.click(edit);
  }
  QVERIFY(h.w->HasUnsavedEdits());
  // After List_Delete this is the former third subtitle, moved up.
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  const QImage edited = h.picture();

  // Away from subtitle 2, or the undo would have no view to bring back.
  goTo(5);
  h.undo();
  QVERIFY(!h.w->HasUnsavedEdits());
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  // For an edit that changes no pixel, such as a shift, the number and the row carry the test.
  QCOMPARE(listRow(), 1);
  QCOMPARE(h.picture(), before);

  // Going to another subtitle between undo and redo must not drop the step to redo.
  goTo(5);
  h.redo();
  QVERIFY(h.w->HasUnsavedEdits());
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QCOMPARE(listRow(), 1);
  QCOMPARE(h.picture(), edited);
  // Subtitle 2 has a neighbour on both sides, so both buttons must be on.
  QVERIFY(h.enabled("Command_Prev") && h.enabled("Command_Next"));
}

QTEST_MAIN(tst_Edits)
#include "edits_test.moc"
