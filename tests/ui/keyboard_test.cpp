// The window from the keyboard, offscreen: shortcuts from any control, tooltips naming them,
// the F1 help, the tab order and the swatches.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QtTest>

#include "palette/palette.h"
#include "ui/subtitle_list_model.h"
#include "ui/window_rules.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

// Sends synthetic keys to a real window and checks which subtitle, dialog or cursor position comes
// of them. The tests built on KeyHarness start on subtitle 3 of 7, so that a step, a jump to
// either end and no effect at all give different numbers. A slot ending in _data fills a table,
// and the slot it is named after runs once per row, fetching the columns by name with the type
// they were added with. Dialogs are scripted: an answer is queued in the harness's ui before the
// key that asks for it, and the question is looked up there afterwards.
class tst_Keyboard : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void keysStepAndJump_data();
  void keysStepAndJump();
  void openListKeepsItsKeys();
  void disabledButtonKeyDoesNothing();
  void keysOpenTheDialogs();
  void tooltipsNameTheKeys();
  void tabOrder();
  void spaceEditsASwatch();
  void numberBox_data();
  void numberBox();
  void numberBoxFiveDigits();
  void typingKeepsItsKeys_data();
  void typingKeepsItsKeys();
};

namespace {

// A loaded seven-subtitle sample with number 3 on show, the window active for its shortcuts.
struct KeyHarness : Harness {
  // The order counts: the answer "3" has to be queued before the GoTo click that takes it.
  // Starting on 3 leaves room for a step in both directions.
  KeyHarness() {
    start();
    loadSup(copySample("film.sup"));
    ui.inputAnswers.push_back("3");
    click(QStringLiteral("Command_GoTo"));
    w->activateWindow();
    // QVERIFY would only return from this constructor and let the test body go on with an inactive
    // window, where the shortcuts fail for the wrong reason; qFatal ends the run.
    if (!QTest::qWaitForWindowActive(w.get())) qFatal("window not active");
  }
  // An empty name sends the key to the window itself. Otherwise the named control gets the focus
  // first, so that the shortcut has to win over the control's own use of the key: Right on a
  // focused combo box, for example, would pick its next entry.
  void press(const QString& focus, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = focus.isEmpty() ? w.get() : c<QWidget>(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), mods);
  }
};

}  // namespace

// Qt Test runs this slot before the tests, and a skip here skips them all, even
// numberBoxFiveDigits, which writes its own stream.
void tst_Keyboard::initTestCase() {
  if (!QFile::exists(kSample)) QSKIP("bundled sample stream samples/tivrano-sample.sup is missing");
}

// From subtitle 3 of 7 the wanted number tells the commands apart: 4 is Next, 2 Prev, 1 Home, 7
// End. Keys and modifiers travel as int, and the test casts them back.
void tst_Keyboard::keysStepAndJump_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("mods");
  QTest::addColumn<QString>("answer");  // for the GoTo input box
  QTest::addColumn<QString>("subNum");
  QTest::newRow("Right on a colour picker") << "ImageCombo1" << int(Qt::Key_Right) << 0 << ""
                                            << "4";
  QTest::newRow("Page Down on an opacity") << "Combo1_2" << int(Qt::Key_PageDown) << 0 << ""
                                           << "4";
  QTest::newRow("Left on Next") << "Command_Next" << int(Qt::Key_Left) << 0 << ""
                                << "2";
  QTest::newRow("Page Up on a swatch") << "Label1_3" << int(Qt::Key_PageUp) << 0 << ""
                                       << "2";
  QTest::newRow("Home on a radio button") << "Option_Checker" << int(Qt::Key_Home) << 0 << ""
                                          << "1";
  QTest::newRow("End on an opacity") << "Combo1_0" << int(Qt::Key_End) << 0 << ""
                                     << "7";
  QTest::newRow("Ctrl+G") << "Command_SetAll" << int(Qt::Key_G) << int(Qt::ControlModifier) << "6"
                          << "6";
  // With no control named the key goes to the window. 9 lies above the count of 7, so the message
  // comes and 3 stays on view.
  QTest::newRow("Ctrl+G, illegal number") << "" << int(Qt::Key_G) << int(Qt::ControlModifier) << "9"
                                          << "3";
}

void tst_Keyboard::keysStepAndJump() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  QFETCH(int, mods);
  QFETCH(QString, answer);
  QFETCH(QString, subNum);
  KeyHarness h;
  const int pickerBefore = h.c<QComboBox>("Combo1_0")->currentIndex();
  // An empty answer means that the row's key opens no dialog; a queued answer would be left over.
  if (!answer.isEmpty()) h.ui.inputAnswers.push_back(answer.toStdString());
  h.press(focus, key, Qt::KeyboardModifiers(mods));
  QCOMPARE(h.text("Text_SubNum"), subNum);
  // Only one row answers "9", so this also checks that the legal jumps and the plain steps say
  // nothing.
  QCOMPARE(h.messaged("Illegal number!"), answer == "9");
  // The key went to the command, not to the list under the focus.
  if (subNum == "3") QCOMPARE(h.c<QComboBox>("Combo1_0")->currentIndex(), pickerBefore);
  // The buttons have to follow the position reached by key just as after a click: Next goes off at
  // 7, Prev at 1.
  const bool last = subNum == "7";
  QCOMPARE(h.enabled("Command_Next"), !last);
  QCOMPARE(h.enabled("Command_Prev"), subNum != "1");
}

// An open list has the keyboard, so the keys are sent to its view. Down moves the highlight, Right
// would step to subtitle 4 if the window took it, and Return picks the entry. The result is still
// subtitle 3, with the index one higher; this needs an entry below the current one.
void tst_Keyboard::openListKeepsItsKeys() {
  KeyHarness h;
  auto* picker = h.c<QComboBox>("ImageCombo2");
  const int before = picker->currentIndex();
  picker->setFocus();
  picker->showPopup();
  // Polls while events are processed, as the popup need not be visible at once.
  QTRY_VERIFY(picker->view()->isVisible());
  QTest::keyClick(picker->view(), Qt::Key_Down);
  QTest::keyClick(picker->view(), Qt::Key_Right);
  QTest::keyClick(picker->view(), Qt::Key_Return);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("3"));
  QCOMPARE(picker->currentIndex(), before + 1);
}

// A shortcut has to respect the disabled state of its button: at 7 of 7, Right neither wraps round
// to 1 nor brings up an error.
void tst_Keyboard::disabledButtonKeyDoesNothing() {
  KeyHarness h;
  h.press("", Qt::Key_End);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("7"));
  h.press("", Qt::Key_Right);  // Next is disabled at the last subtitle
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("7"));
  QCOMPARE(h.ui.messages.size(), size_t(1));  // the load report only
}

// The F1 text arrives in the same message list as the load report, so the last message is compared
// with KeyboardHelp(). No answers are queued for the save and open dialogs, and only the kind of
// the last question is checked.
void tst_Keyboard::keysOpenTheDialogs() {
  KeyHarness h;
  h.press("ImageCombo1", Qt::Key_F1);
  QCOMPARE(h.ui.messages.back(), KeyboardHelp());
  for (const char* line :
       {"Right, Page Down: Next", "Left, Page Up: Prev", "Home, End: first, last", "Ctrl+G: GoTo",
        "Ctrl+O: Load SUP", "Ctrl+S: Save SUP", "F1: this help"}) {
    // The line is also the failure message, so that a failing run names the missing one.
    QVERIFY2(KeyboardHelp().find(line) != std::string::npos, line);
  }
  h.press("Label1_0", Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(h.ui.asked.back().kind, std::string("save"));
  h.press("Combo1_3", Qt::Key_O, Qt::ControlModifier);  // cancelled: the stream stays
  QCOMPARE(h.ui.asked.back().kind, std::string("open"));
}

void tst_Keyboard::tooltipsNameTheKeys() {
  Harness h;
  h.start();
  // Each entry is a pair: the control's object name, then its whole tooltip.
  const QStringList expected[] = {
      {"Command_LoadSup", "Load SUP (Ctrl+O)"}, {"Command_SaveSup", "Save SUP (Ctrl+S)"},
      {"Command_Next", "Next (Right, PgDown)"}, {"Command_Prev", "Prev (Left, PgUp)"},
      {"Command_GoTo", "GoTo (Ctrl+G)"},
  };
  for (const QStringList& e : expected) QCOMPARE(h.c<QWidget>(e[0])->toolTip(), e[1]);
}

// Records the focused control before each Tab press, then checks the first 13 names exactly and
// the later ones by their relative order, so that controls not listed may stand between those.
void tst_Keyboard::tabOrder() {
  {
    // The inner block destroys this window before the next is made, because the focus widget asked
    // for below is one for the whole application.
    Harness opened;
    opened.start();
    opened.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(opened.w.get()));
    // It opens on the list, where a key steps, not in a colour box, where it recolours.
    QCOMPARE(QApplication::focusWidget(), opened.c<QWidget>("List_Subtitles"));
  }
  KeyHarness h;
  h.c<QWidget>("ImageCombo1")->setFocus();
  QStringList seen;
  // The count has to exceed one full round, since the last check reads the entry after the final
  // control. A ring of N stops needs N + 1 entries, so 48 does for up to 47 stops.
  for (int k = 0; k < 48; ++k) {
    seen << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  const QStringList start = {"ImageCombo1",      "ImageCombo2",        "ImageCombo3",
                             "ImageCombo4",      "Combo1_0",           "Combo1_1",
                             "Combo1_2",         "Combo1_3",           "Command_LoadSup",
                             "Command_SaveSup",  "Command_LoadSecond", "Command_SaveSecond",
                             "Check_ExactTiming"};
  QCOMPARE(seen.mid(0, start.size()), start);
  // Then down the window: the swatches in a row, the subtitle list, the right-hand column top
  // to bottom.
  const QStringList later = {"Option_Checker", "Option_720x576",      "Label1_0",
                             "Label1_15",      "Command_LoadPalette", "Command_SavePalette",
                             "List_Subtitles", "List_Shift",          "Command_Prev",
                             "Command_Next",   "Text_SubNum",         "Command_GoTo",
                             "Command_Reload", "Command_SetActual",   "Command_SetAll"};
  // Starting at -1 also catches a missing name: indexOf gives -1 for it, and -1 > -1 is false even
  // for the first name.
  int last = -1;
  for (const QString& name : later) {
    const int at = int(seen.indexOf(name));
    QVERIFY2(at > last, qPrintable(name));
    last = at;
  }
  // A distance of 15 leaves 14 stops between the first and the last swatch, just the number of the
  // other swatches.
  QCOMPARE(seen.indexOf("Label1_15") - seen.indexOf("Label1_0"), 15);
  // At this point last is the place of Command_SetAll, so this also shows that no stop follows it.
  QCOMPARE(seen.at(last + 1), QStringLiteral("ImageCombo1"));  // round again
}

// Space does for a focused swatch what a click does: the dialog is asked with the entry's present
// colour, recorded as a decimal number, and the queued answer becomes the new colour.
void tst_Keyboard::spaceEditsASwatch() {
  KeyHarness h;
  h.ui.colorAnswers.push_back(0x00C000);
  h.press("Label1_2", Qt::Key_Space);
  QCOMPARE(h.lastAsked("color").text, std::to_string(Palette::Startup().Colors[2]));
  QCOMPARE(h.swatch(2), Rgb(0x00C000));
  // Focused, the swatch shows a frame; its middle keeps the colour.
  const QImage focused = h.c<QWidget>("Label1_2")->grab().toImage();
  // The pixel at 8, 8 lies inside the frame and the one at 0, 0 on it.
  QCOMPARE(focused.pixelColor(8, 8), Rgb(0x00C000));
  QVERIFY(focused.pixelColor(0, 0) != Rgb(0x00C000));
}

// Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Return and Enter are separate
// keys and both submit. Refused input brings the message and puts 3 back; an emptied box, Escape
// and Tab put it back without a word.
void tst_Keyboard::numberBox_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("end");  // the key that ends the typing
  QTest::addColumn<QString>("subNum");
  QTest::addColumn<bool>("illegal");
  QTest::newRow("a number") << "5" << int(Qt::Key_Return) << "5" << false;
  QTest::newRow("2.5 rounds to 2") << "2.5" << int(Qt::Key_Enter) << "2" << false;
  QTest::newRow("3.5 rounds to 4") << "3.5" << int(Qt::Key_Return) << "4" << false;
  QTest::newRow("the last") << "7" << int(Qt::Key_Return) << "7" << false;
  QTest::newRow("above the count") << "8" << int(Qt::Key_Return) << "3" << true;
  QTest::newRow("not a number") << "abc" << int(Qt::Key_Return) << "3" << true;
  QTest::newRow("emptied box") << "" << int(Qt::Key_Return) << "3" << false;
  QTest::newRow("Escape") << "6" << int(Qt::Key_Escape) << "3" << false;
  QTest::newRow("Tab away") << "6" << int(Qt::Key_Tab) << "3" << false;
}

void tst_Keyboard::numberBox() {
  QFETCH(QString, typed);
  QFETCH(int, end);
  QFETCH(QString, subNum);
  QFETCH(bool, illegal);
  KeyHarness h;
  QCOMPARE(h.c<QLabel>("Label_SubCount")->text(), QStringLiteral("of 7"));
  auto* box = h.c<QLineEdit>("Text_SubNum");
  box->setFocus();
  box->selectAll();
  // Emptied by key first, so that the row that types nothing submits an empty box and not the old
  // number.
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, typed);
  QTest::keyClick(box, Qt::Key(end));
  QCOMPARE(h.text("Text_SubNum"), subNum);
  QCOMPARE(h.messaged("Illegal number!"), illegal);
  QCOMPARE(h.enabled("Command_Next"), subNum != "7");
  // The step back shows that the window's position agrees with the box: after a refused 8 it has
  // to give 2. A row that ends on 1 would not fit here, as Prev is disabled there.
  h.click("Command_Prev");
  QCOMPARE(h.text("Text_SubNum"), QString::number(subNum.toInt() - 1));
}

// The count and the typed number both have five digits, which tests the width of the box and of
// its label. The stream is made of 12345 default subtitles.
void tst_Keyboard::numberBoxFiveDigits() {
  Harness h;
  h.start();
  h.loadSup(h.write("long.sup", Stream(std::vector<SpuDescription>(12345))));
  QCOMPARE(h.c<QLabel>("Label_SubCount")->text(), QStringLiteral("of 12345"));
  auto* box = h.c<QLineEdit>("Text_SubNum");
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, "12345");
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(box->text(), QStringLiteral("12345"));
  // The whole number fits inside the box, and "of N" inside the window.
  QStyleOptionFrame opt;
  // initFrom knows nothing of the frame, whose width is a field of QStyleOptionFrame; left at 0,
  // it could make the contents rectangle too wide and the check too easy.
  opt.initFrom(box);
  opt.rect = box->rect();
  opt.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box);
  const QRect inside = box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box);
  QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) <= inside.width() - 4);
  auto* count = h.c<QLabel>("Label_SubCount");
  QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <= count->width());
  QVERIFY(count->geometry().right() < h.w->width());
}

// The wanted cursor follows from where typingKeepsItsKeys puts it: at 1 in "35", Left gives 0 and
// Right 2; at 12 in the editor, Left gives 11. The subtitle on view is 3 before the key.
void tst_Keyboard::typingKeepsItsKeys_data() {
  QTest::addColumn<QString>("box");  // number: Text_SubNum holding "35"; editor: the list's
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("mods");
  QTest::addColumn<int>("cursor");     // where the key leaves the cursor; -1: not looked at
  QTest::addColumn<int>("subNum");     // the subtitle on view afterwards
  QTest::addColumn<QString>("asked");  // the dialog the key opened, if any
  const int ctrl = int(Qt::ControlModifier);
  QTest::newRow("Left in the number box") << "number" << int(Qt::Key_Left) << 0 << 0 << 3 << "";
  QTest::newRow("Right in the number box") << "number" << int(Qt::Key_Right) << 0 << 2 << 3 << "";
  QTest::newRow("Home in the number box") << "number" << int(Qt::Key_Home) << 0 << 0 << 3 << "";
  QTest::newRow("End in the number box") << "number" << int(Qt::Key_End) << 0 << 2 << 3 << "";
  QTest::newRow("Page Down in the number box")
      << "number" << int(Qt::Key_PageDown) << 0 << -1 << 4 << "";
  QTest::newRow("Page Up in the number box")
      << "number" << int(Qt::Key_PageUp) << 0 << -1 << 2 << "";
  QTest::newRow("Ctrl+S in the number box")
      << "number" << int(Qt::Key_S) << ctrl << -1 << 3 << "save";
  QTest::newRow("Ctrl+G in the number box")
      << "number" << int(Qt::Key_G) << ctrl << -1 << 3 << "input";
  QTest::newRow("Left in the list's editor") << "editor" << int(Qt::Key_Left) << 0 << 11 << 3 << "";
  QTest::newRow("Home in the list's editor") << "editor" << int(Qt::Key_Home) << 0 << 0 << 3 << "";
  QTest::newRow("Page Down in the list's editor")
      << "editor" << int(Qt::Key_PageDown) << 0 << -1 << 4 << "";
  QTest::newRow("Ctrl+S in the list's editor")
      << "editor" << int(Qt::Key_S) << ctrl << -1 << 3 << "save";
  // In the rows with an open list the cursor has to be -1: they have no line edit, and looking at
  // its cursor would go through a null pointer.
  QTest::newRow("Page Down in an open colour list")
      << "colours" << int(Qt::Key_PageDown) << 0 << -1 << 4 << "";
  QTest::newRow("Page Up in an open opacity list")
      << "opacities" << int(Qt::Key_PageUp) << 0 << -1 << 2 << "";
  QTest::newRow("Ctrl+S in an open colour list")
      << "colours" << int(Qt::Key_S) << ctrl << -1 << 3 << "save";
  QTest::newRow("Ctrl+G in an open opacity list")
      << "opacities" << int(Qt::Key_G) << ctrl << -1 << 3 << "input";
}

// Inside a box being typed in the arrows, Home and End move the cursor; the page keys and
// the Ctrl shortcuts still do what they do anywhere in the window.
void tst_Keyboard::typingKeepsItsKeys() {
  QFETCH(QString, box);
  QFETCH(int, key);
  QFETCH(int, mods);
  QFETCH(int, cursor);
  QFETCH(int, subNum);
  QFETCH(QString, asked);
  KeyHarness h;
  QLineEdit* edit = nullptr;
  if (box == "number") {
    edit = h.c<QLineEdit>("Text_SubNum");
    edit->setFocus();
    // 35 differs from the subtitle on view, so that a wanted 4 after Page Down can only be a step
    // from 3, not from the typed number.
    edit->setText("35");
    edit->setCursorPosition(1);
  } else if (box == "editor") {
    auto* table = h.c<QTableView>("List_Subtitles");
    table->setFocus();
    // Rows count from 0, so row 2 is subtitle 3, the one on view, and selecting it moves nothing.
    table->setCurrentIndex(table->model()->index(2, SubtitleListModel::kStart));
    QTest::keyClick(table, Qt::Key_F2);
    // The editor exists only while the cell is being edited, as a child of the table; F2 has just
    // opened it.
    edit = table->findChild<QLineEdit*>();
    QVERIFY(edit != nullptr && edit->hasFocus());
    edit->setCursorPosition(12);
  }
  QComboBox* open = nullptr;  // a picker whose list is open
  if (box == "colours" || box == "opacities") {
    open = h.c<QComboBox>(box == "colours" ? "ImageCombo2" : "Combo1_1");
    open->showPopup();
    QVERIFY(open->view()->isVisible());
  }
  // The GoTo in KeyHarness has already left an "input" question, so only a growing count shows
  // that this key opened a dialog.
  const size_t questions = h.ui.asked.size();
  if (open) {
    QTest::keyClick(open->view(), Qt::Key(key), Qt::KeyboardModifiers(mods));
    // The list has to close for each of these keys, whether it steps or opens a dialog.
    QVERIFY(!open->view()->isVisible());
  } else {
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(mods));
  }
  if (cursor >= 0) QCOMPARE(edit->cursorPosition(), cursor);
  // Asks the window for the number, not the box, which may still hold the typed "35".
  QCOMPARE(h.w->Current().Number(), subNum);
  QCOMPARE(
      h.ui.asked.size() > questions ? QString::fromStdString(h.ui.asked.back().kind) : QString(),
      asked);
}

// Supplies main() with a QApplication. The .moc file is included below because the Q_OBJECT class
// is declared in a source file, not a header.
QTEST_MAIN(tst_Keyboard)
#include "keyboard_test.moc"
