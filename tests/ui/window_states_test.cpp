// The window's states where a real session met rough edges, offscreen: the command-line start,
// a secondary load that reads nothing, the progress dialog's title, the look of disabled
// swatches, and the platform dialogs' width and save names.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "platform/qt_interaction.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

// Some tests drive a whole window through scripted answers; the others open the platform's own Qt
// dialogs through QtInteraction. A real dialog blocks its caller until it closes, so those tests
// start a zero timer beforehand, and its callback inspects and closes the dialog from inside the
// modal event loop. The failure tests compare the window before and after, or compare two windows
// given the same file by different routes.
class tst_WindowStates : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void commandLineStartShowsTheWindowFirst();
  void badCommandLineFileSaysWhatTheDialogSays_data();
  void badCommandLineFileSaysWhatTheDialogSays();
  void failedSecondaryLeavesTheWindow_data();
  void failedSecondaryLeavesTheWindow();
  void progressTitleCounts();
  void disabledSwatchesLookDisabled();
  void streamListDialog_data();
  void streamListDialog();
  void dialogsFitTheirTitles_data();
  void dialogsFitTheirTitles();
  void saveNameGetsTheFilterExtension_data();
  void saveNameGetsTheFilterExtension();
};

namespace {

const QString kSecondSample = QStringLiteral(TIVRANO_SAMPLES_DIR "/tivrano-sample-second.sup");

// Records every title a progress dialog is given.
struct TitleRecorder : QObject {
  QStringList titles;
  // Qt sends WindowTitleChange after the title is set, so windowTitle() already gives the new
  // text. Returning false lets the event go on to the dialog, which then behaves as if nobody were
  // listening.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::WindowTitleChange && qobject_cast<QProgressDialog*>(o)) {
      titles << static_cast<QWidget*>(o)->windowTitle();
    }
    return false;
  }
};

}  // namespace

void tst_WindowStates::initTestCase() {
  // Both samples are needed here, so one missing file skips the whole class.
  if (!QFile::exists(kSample) || !QFile::exists(kSecondSample)) {
    QSKIP("bundled sample streams in samples/ are missing");
  }
}

void tst_WindowStates::commandLineStartShowsTheWindowFirst() {
  TempDir dir;
  // The order of these locals matters. They are destroyed in reverse, so the window goes first,
  // then the interaction it refers to, then the settings and their folder.
  TemporarySettings settings(dir);
  const std::string path = dir.File("film.sup");
  QFile::copy(kSample, QString::fromStdString(path));
  ScriptedInteraction ui;
  MainWindow w(ui);
  bool visibleAtReport = false;
  // The window's visibility has to be caught at the moment of the report, since afterwards it
  // would be visible either way. rfind with position 0 is a starts-with test, so the number of
  // subtitles after the prefix does not matter. If the report never comes, the flag stays false
  // and the test fails.
  ui.onAsked = [&](const ScriptedInteraction::Asked& a) {
    if (a.kind == "message" && a.text.rfind("Found Subtitles: ", 0) == 0)
      visibleAtReport = w.isVisible();
  };
  w.Startup(ParseStartupArgs({QString::fromStdString(path)}));
  QVERIFY(visibleAtReport);
  QVERIFY(w.findChild<QWidget*>("Command_GoTo")->isEnabled());  // as after Load SUP
  QVERIFY(w.findChild<QWidget*>("Command_Next")->isEnabled());
}

void tst_WindowStates::badCommandLineFileSaysWhatTheDialogSays_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("relative");  // typed from the current folder
  QTest::newRow("missing") << "gone.sup" << false;
  QTest::newRow("missing, relative") << "gone.sup" << true;
  QTest::newRow("a folder") << "folder.sup" << false;
  QTest::newRow("a text file") << "notes.sup" << false;
}

// The same words as the Open dialog's load of the same file, over an empty window.
void tst_WindowStates::badCommandLineFileSaysWhatTheDialogSays() {
  QFETCH(QString, file);
  QFETCH(bool, relative);
  TempDir dir;
  const std::string path = dir.File(file.toStdString());
  // Only the folder and the text file are created; for gone.sup the path is left pointing at
  // nothing.
  if (file == "folder.sup") QVERIFY(QDir().mkdir(QString::fromStdString(path)));
  if (file == "notes.sup") dir.WriteText("notes.sup", "not a subtitle stream\n");

  // The first window loads the file the usual way, and its messages become the expected text for
  // the second.
  Harness fromDialog;
  fromDialog.start();
  fromDialog.loadSup(path);
  QVERIFY(!fromDialog.ui.messages.empty());

  Harness fromStart;
  const QString cwd = QDir::currentPath();
  // The current folder belongs to the whole process. It is changed just for the start and put back
  // before the first check, because a failing QCOMPARE would return and leave later tests in a
  // folder about to be deleted.
  if (relative) QDir::setCurrent(QString::fromStdString(dir.path()));
  fromStart.start({relative ? file : QString::fromStdString(path)});
  QDir::setCurrent(cwd);
  // On the relative row one window was given a bare name and the other a full path, and the words
  // must still be identical.
  QCOMPARE(fromStart.ui.messages, fromDialog.ui.messages);
  QCOMPARE(fromStart.w->Store().Count(), 0);
  QCOMPARE(fromStart.text("Text1"), QString());
  QVERIFY(!fromStart.enabled("Command_Next"));
}

void tst_WindowStates::failedSecondaryLeavesTheWindow_data() {
  QTest::addColumn<bool>("secondaryBefore");
  QTest::addColumn<QString>("file");  // folder: cannot be read; text: no SUP signature
  QTest::newRow("unreadable, no secondary yet") << false << "folder";
  QTest::newRow("no signature, no secondary yet") << false << "text";
  QTest::newRow("unreadable over a loaded secondary") << true << "folder";
  QTest::newRow("no signature over a loaded secondary") << true << "text";
}

void tst_WindowStates::failedSecondaryLeavesTheWindow() {
  QFETCH(bool, secondaryBefore);
  QFETCH(QString, file);
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  if (secondaryBefore) {
    h.ui.openAnswers.push_back(kSecondSample.toStdString());
    h.ui.inputAnswers.push_back("-60");
    h.click("Command_LoadSecond");
    // The count is -1 when there is no secondary, so a missing one can be told from one that holds
    // no subtitles.
    QVERIFY((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1) >= 1);
  }
  h.click("Command_Next");
  h.click("Command_Next");
  const QImage shown = h.picture();
  const int secCount = (h.w->Secondary() ? h.w->Secondary()->store.Count() : -1);
  // Gives an empty vector when there is no secondary, so the same comparison serves both kinds of
  // row.
  auto secondaryBytes = [&h] {
    return h.w->Secondary() ? h.w->Secondary()->store.bytes.ToVector() : std::vector<uint8_t>{};
  };
  const std::vector<uint8_t> secBytes = secondaryBytes();
  QStringList enabled;
  for (QWidget* c : h.w->findChildren<QWidget*>()) {
    // Widgets without an object name are left out, since a difference in them could not be told
    // from the list.
    if (!c->objectName().isEmpty() && c->isEnabled()) enabled << c->objectName();
  }

  // The open dialog's answer is either a directory, which cannot be read as a file, or 200 letters
  // x, which hold no signature.
  h.ui.openAnswers.push_back(
      file == "folder" ? h.dir.path() : h.dir.WriteText("notes.sup", std::string(200, 'x')));
  h.ui.messages.clear();
  // The log of questions is not cleared, so its length is noted and the check counts from there.
  const size_t asked = h.ui.asked.size();
  h.click("Command_LoadSecond");
  QCOMPARE(h.ui.messages.size(), size_t(1));  // the loader's own error, nothing else
  if (file == "folder") {
    // The second line is the system's own text for reading a directory, passed on after the path.
    QCOMPARE(h.ui.messages.front(),
             "Error: Cannot read file " + h.dir.path() + "\r\nIs a directory");
  }
  // Two more entries mean that the load stopped before asking for an offset. No answer to that
  // question is queued either.
  QCOMPARE(h.ui.asked.size(), asked + 2);  // the open dialog and that error: no offset question
  QCOMPARE(h.ui.asked.back().kind, std::string("message"));
  QCOMPARE((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1), secCount);
  // Equal counts alone would not show that a different stream had replaced the old one; the bytes
  // do.
  QVERIFY(secondaryBytes() == secBytes);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("3"));
  QCOMPARE(h.picture(), shown);
  QStringList after;
  for (QWidget* c : h.w->findChildren<QWidget*>()) {
    if (!c->objectName().isEmpty() && c->isEnabled()) after << c->objectName();
  }
  QCOMPARE(after, enabled);
}

void tst_WindowStates::progressTitleCounts() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  h.ui.openAnswers.push_back(kSecondSample.toStdString());
  h.ui.inputAnswers.push_back("-60");
  h.click("Command_LoadSecond");
  // Installed after the secondary has been loaded, so titles from that load are not recorded. As a
  // filter on the application it sees the dialog's events without having a pointer to the dialog,
  // which exists only during the save.
  TitleRecorder recorder;
  qApp->installEventFilter(&recorder);
  h.ui.saveAnswers.push_back(h.dir.File("merged.sup"));
  h.click("Command_SaveSecond");
  qApp->removeEventFilter(&recorder);
  QVERIFY(QFile::exists(QString::fromStdString(h.dir.File("merged.sup"))));
  // One title per subtitle, counting as the window's caption does.
  QStringList expected;
  // Counts from 0 over the primary stream: with three subtitles the titles end in # 0, # 1 and #
  // 2. The "[*]" is Qt's placeholder for the unsaved mark, which windowTitle() returns unresolved.
  for (int i = 0; i < h.w->Store().Count(); ++i) {
    expected << QStringLiteral("film.sup[*] - Tivrano  working on subtitle # %1").arg(i);
  }
  // Keeps the first of equal titles and their order, so setting the same title again does no harm,
  // while a skipped or swapped number still fails.
  recorder.titles.removeDuplicates();
  QCOMPARE(recorder.titles, expected);
  // Saving the merged stream gives the window its plain caption back and does not mark the primary
  // as edited.
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup - Tivrano"));
}

void tst_WindowStates::disabledSwatchesLookDisabled() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  const QColor colour = h.swatch(7);
  // Reads one pixel inside the swatch as it is really painted, to confirm that an enabled swatch
  // shows its plain colour.
  auto middle = [&] { return h.c<QWidget>("Label1_7")->grab().toImage().pixelColor(8, 8); };
  auto image = [&] { return h.c<QWidget>("Label1_7")->grab().toImage(); };
  QCOMPARE(middle(), colour);
  const QImage enabled = image();
  h.ui.openAnswers.push_back(kSecondSample.toStdString());
  h.ui.inputAnswers.push_back("0");
  // Loading a secondary is what turns the swatches off here; the offset plays no part.
  h.click("Command_LoadSecond");
  QVERIFY(!h.enabled("Label1_7"));
  QCOMPARE(h.swatch(7), colour);  // the palette itself is unchanged
  QVERIFY(image() != enabled);
  int away = 0;  // pixels far from the swatch colour: the hatching and the wash
  const QImage disabled = image();
  for (int y = 0; y < disabled.height(); ++y) {
    for (int x = 0; x < disabled.width(); ++x) {
      const QColor p = disabled.pixelColor(x, y);
      // Adds up the differences in red, green and blue. Shifts of 20, 20 and 20 make 60 and are
      // not counted, 20, 20 and 21 are, so slight shading does not pass for a disabled look.
      if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
              std::abs(p.blue() - colour.blue()) >
          60) {
        ++away;
      }
    }
  }
  // More than a quarter of the area must differ: on a swatch of 20 by 16 pixels, more than 80 of
  // the 320. A changed border alone should not be enough.
  QVERIFY(away > disabled.width() * disabled.height() / 4);
}

void tst_WindowStates::streamListDialog_data() {
  QTest::addColumn<QString>("how");
  // The row index ChooseRow has to return, counted from 0, or -1 when the dialog is cancelled.
  QTest::addColumn<int>("taken");
  QTest::newRow("OK on the second row") << "ok" << 1;
  QTest::newRow("a double click on the second row") << "double" << 1;
  QTest::newRow("OK as offered") << "offered" << 0;
  QTest::newRow("Cancel") << "cancel" << -1;
}

// The platform's list choice: a table under the headers, the offered row current, the row
// taken by OK or a double click.
void tst_WindowStates::streamListDialog() {
  QFETCH(QString, how);
  QFETCH(int, taken);
  QtInteraction ui(nullptr, QStringLiteral("Tivrano"));
  QStringList headers, cells;
  // Neither a row nor the -1 that Qt gives for no current item, so the check at the end fails if
  // the callback never got this far.
  int current = -2;
  QString title;
  // Must be started before ChooseRow, which does not return until the dialog is closed.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog);
    title = dialog->windowTitle();
    auto* list = dialog->findChild<QTreeWidget*>("Choose_List");
    QVERIFY(list);
    for (int k = 0; k < list->columnCount(); ++k) headers << list->headerItem()->text(k);
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      for (int k = 0; k < list->columnCount(); ++k) cells << list->topLevelItem(r)->text(k);
    // Read before any click, so it is the row the dialog offered and not the one the test picks.
    current = list->indexOfTopLevelItem(list->currentItem());
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QTreeWidgetItem* second = list->topLevelItem(1);
    if (how == "cancel") {
      buttons->button(QDialogButtonBox::Cancel)->click();
    } else if (how == "double") {
      // visualItemRect is in viewport coordinates, and so the clicks go to the viewport and not to
      // the list itself.
      const QPoint at = list->visualItemRect(second).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    } else {
      // "offered" skips this and presses OK on the untouched list, which must give row 0.
      if (how == "ok") list->setCurrentItem(second);
      buttons->button(QDialogButtonBox::Ok)->click();
    }
  });
  const int got = ui.ChooseRow("The file holds several subtitle streams:", "Choose a stream",
                               {"Number", "Kind", "Language", "Name"},
                               {{"2", "VobSub", "de", "Director"}, {"3", "PGS", "fr", ""}}, 0);
  QCOMPARE(got, taken);
  QCOMPARE(title, QStringLiteral("Choose a stream"));
  QCOMPARE(headers, (QStringList{"Number", "Kind", "Language", "Name"}));
  // Cells were gathered row by row, so the second stream's empty name has to appear as an empty
  // last entry.
  QCOMPARE(cells, (QStringList{"2", "VobSub", "de", "Director", "3", "PGS", "fr", ""}));
  QCOMPARE(current, 0);
}

void tst_WindowStates::dialogsFitTheirTitles_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  // A message has no title of its own here; the expected one is the name given to QtInteraction's
  // constructor.
  QTest::newRow("short message") << "message"
                                 << "Tivrano"
                                 << "Illegal file";
  QTest::newRow("input box") << "input"
                             << "Jump to subtitle"
                             << "Jump to subtitle Nr. (1..1500):";
  QTest::newRow("offset box") << "input"
                              << "Set Offset"
                              << "Y-Offset for secondary stream";
}

void tst_WindowStates::dialogsFitTheirTitles() {
  QFETCH(QString, kind);
  QFETCH(QString, title);
  QFETCH(QString, text);
  QtInteraction ui(nullptr, QStringLiteral("Tivrano"));
  int width = 0;
  QFont titleFont;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog);
    // Width and font are taken while the dialog is open, because it is gone by the time the call
    // below returns.
    width = dialog->width();
    titleFont = dialog->font();
    dialog->close();
  });
  if (kind == "message") {
    ui.Message(text.toStdString());
  } else {
    ui.InputBox(text.toStdString(), title.toStdString(), "1");
  }
  titleFont.setBold(true);
  // A title bar holds the title (bold in most window managers) beside an icon and three
  // buttons of about 30 pixels each.
  QVERIFY2(width >= QFontMetrics(titleFont).horizontalAdvance(title) + 120,
           qPrintable(QString::number(width)));
  QVERIFY(width >= QFontMetrics(QFont()).horizontalAdvance(text));
}

void tst_WindowStates::saveNameGetsTheFilterExtension_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("saved");
  // The filters come from the same builder the dialogs' patterns go through, so the test reads
  // extensions from the real filter format.
  const QString sup = BuildNameFilter("SUP Files (*.SUP)", "*.SUP");
  const QString pal = BuildNameFilter("Palette Files (*.PAL;*.RGB)", "*.PAL;*.RGB");
  QTest::newRow("SUP without extension") << "/d/film" << sup << "/d/film.sup";
  // With several patterns the first one counts, and it is added in lower case: "*.PAL;*.RGB" gives
  // ".pal".
  QTest::newRow("palette without extension") << "/d/colours" << pal << "/d/colours.pal";
  QTest::newRow("with an extension") << "/d/colours.rgb" << pal << "/d/colours.rgb";
  QTest::newRow("other extension kept") << "/d/film.bin" << sup << "/d/film.bin";
  // A dot counts as the start of an extension only in the name after the last slash, and not where
  // it is that name's first character, as the hidden name in the next row shows.
  QTest::newRow("dot in the folder only") << "/d.old/film" << sup << "/d.old/film.sup";
  QTest::newRow("hidden name") << "/d/.film" << sup << "/d/.film.sup";
  QTest::newRow("filter without extension") << "/d/film"
                                            << "All (*)"
                                            << "/d/film";
}

void tst_WindowStates::saveNameGetsTheFilterExtension() {
  QFETCH(QString, typed);
  QFETCH(QString, filter);
  QFETCH(QString, saved);
  // Works on strings alone; no dialog opens, and the /d folders need not exist.
  QCOMPARE(QString::fromStdString(WithFilterExtension(typed.toStdString(), filter)), saved);
}

QTEST_MAIN(tst_WindowStates)
#include "window_states_test.moc"
