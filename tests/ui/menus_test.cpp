// The window's menus and status bar, offscreen: the actions the buttons share, the status
// bar's texts, the title, recent files and the folder the dialogs start in, kept between runs.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QtTest>

#include "pgs_builder.h"
#include "stream/loader.h"
#include "stream/timecode.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

class tst_Menus : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void menusHoldTheCommands();
  void actionsFollowTheirButtons_data();
  void actionsFollowTheirButtons();
  void actionsRunTheCommands();
  void statusBarShowsTheStream();
  void listEditsUndoneFromTheMenu();
  void titleNamesTheFile();
  void recentFilesKeptBetweenRuns();
  void recentFilesWrittenAfterThePaint();
  void dialogsStartInTheFilesFolder();
  void exportPictures();
  void exportPicturesAsksBeforeReplacing_data();
  void exportPicturesAsksBeforeReplacing();
  void zoom();
};

namespace {

QAction* Action(Harness& h, const QString& name) {
  auto* a = h.w->findChild<QAction*>(name);
  if (!a) qFatal("no action %s", qPrintable(name));
  return a;
}

QString StatusText(Harness& h, const char* name) {
  return h.c<QLabel>(QString::fromLatin1(name))->text();
}

}  // namespace

void tst_Menus::initTestCase() {
  if (!QFile::exists(kSample)) QSKIP("bundled sample stream samples/tivrano-sample.sup is missing");
}

// Every menu of the usual form, with its commands and their standard keys.
void tst_Menus::menusHoldTheCommands() {
  Harness h;
  h.start();
  QStringList menus;
  for (QAction* a : h.w->menuBar()->actions()) menus << a->text();
  QCOMPARE(menus, (QStringList{"&File", "&Edit", "&View", "&Tools", "&Help"}));
  struct Expected {
    const char* menu;
    const char* action;
    QKeySequence key;
  };
  for (const Expected& e : std::initializer_list<Expected>{
           {"Menu_File", "Action_Open", QKeySequence(QKeySequence::Open)},
           {"Menu_File", "Action_OpenSecondary", {}},
           {"Menu_File", "Action_Save", QKeySequence(QKeySequence::Save)},
           {"Menu_File", "Action_SaveAs", QKeySequence(QKeySequence::SaveAs)},
           {"Menu_File", "Action_SaveMerged", {}},
           {"Menu_File", "Action_ExportPictures", {}},
           {"Menu_File", "convertAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
           {"Menu_File", "Action_Quit", QKeySequence(QKeySequence::Quit)},
           {"Menu_Edit", "Action_Undo", QKeySequence(QKeySequence::Undo)},
           {"Menu_Edit", "Action_Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
           {"Menu_Edit", "Action_ShiftSelection", {}},
           {"Menu_Edit", "Action_ToggleForced", {}},
           {"Menu_Edit", "Action_DeleteSelection", {}},
           {"Menu_Edit", "Action_SetForActual", {}},
           {"Menu_Edit", "Action_SetForAll", {}},
           {"Menu_View", "Action_GoTo", QKeySequence(Qt::CTRL | Qt::Key_G)},
           {"Menu_FrameSize", "Action_Frame_1920x1080", {}},
           {"Menu_Zoom", "Action_Zoom200", {}},
           {"Menu_Background", "Action_Checker", {}},
           {"Menu_Tools", "Action_LoadPalette", {}},
           {"Menu_Help", "Action_Keys", QKeySequence(Qt::Key_F1)},
           {"Menu_Help", "Action_About", {}}}) {
    auto* menu = h.c<QMenu>(QString::fromLatin1(e.menu));
    QAction* a = Action(h, QString::fromLatin1(e.action));
    QVERIFY2(menu->actions().contains(a), e.action);
    if (!e.key.isEmpty()) QVERIFY2(a->shortcuts().contains(e.key), e.action);
  }
  // Within a menu each command has a letter of its own: two alike only move between them.
  for (QMenu* menu : h.w->findChildren<QMenu*>()) {
    QStringList letters;
    for (QAction* a : menu->actions()) {
      const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
      if (amp < 0 || amp + 1 >= a->text().size()) continue;
      const QString letter = a->text().mid(amp + 1, 1).toLower();
      QVERIFY2(!letters.contains(letter), qPrintable(menu->objectName() + ": " + a->text()));
      letters << letter;
    }
  }
}

void tst_Menus::actionsFollowTheirButtons_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("button");
  QTest::newRow("open") << "Action_Open"
                        << "Command_LoadSup";
  QTest::newRow("save") << "Action_Save"
                        << "Command_SaveSup";
  QTest::newRow("save as") << "Action_SaveAs"
                           << "Command_SaveSup";
  QTest::newRow("secondary") << "Action_OpenSecondary"
                             << "Command_LoadSecond";
  QTest::newRow("next") << "Action_Next"
                        << "Command_Next";
  QTest::newRow("previous") << "Action_Previous"
                            << "Command_Prev";
  QTest::newRow("go to") << "Action_GoTo"
                         << "Command_GoTo";
  QTest::newRow("set for actual") << "Action_SetForActual"
                                  << "Command_SetActual";
  QTest::newRow("set for all") << "Action_SetForAll"
                               << "Command_SetAll";
  QTest::newRow("reset") << "Action_Reset"
                         << "Command_Reload";
  QTest::newRow("load palette") << "Action_LoadPalette"
                                << "Command_LoadPalette";
  QTest::newRow("shift selection") << "Action_ShiftSelection"
                                   << "List_Shift";
  QTest::newRow("toggle forced") << "Action_ToggleForced"
                                 << "List_Forced";
  QTest::newRow("delete") << "Action_DeleteSelection"
                          << "List_Delete";
  QTest::newRow("frame size") << "Action_Frame_720x480"
                              << "Option_720x480";
}

// An action is enabled exactly while its button is, through a load and a secondary stream
// (which disables the primary's editing).
void tst_Menus::actionsFollowTheirButtons() {
  QFETCH(QString, action);
  QFETCH(QString, button);
  Harness h;
  h.start();
  QAction* a = Action(h, action);
  auto follows = [&] { return a->isEnabled() == h.enabled(button); };
  QVERIFY(follows());
  h.loadSup(h.copySample("film.sup"));
  QVERIFY(follows());
  h.click("Command_Next");
  QVERIFY(follows());
  h.ui.openAnswers.push_back(TIVRANO_SAMPLES_DIR "/tivrano-sample-second.sup");
  h.ui.inputAnswers.push_back("-400");
  h.click("Command_LoadSecond");
  QVERIFY(follows());
}

// A menu command does what its button's click does.
void tst_Menus::actionsRunTheCommands() {
  Harness h;
  h.start();
  const std::string film = h.copySample("film.sup");
  h.ui.openAnswers.push_back(film);
  Action(h, "Action_Open")->trigger();
  QCOMPARE(h.text("Text1").toStdString(), film);
  QCOMPARE(h.w->Store().Count(), 7);
  Action(h, "Action_Next")->trigger();
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  Action(h, "Action_Frame_720x480")->trigger();
  QVERIFY(h.c<QRadioButton>("Option_720x480")->isChecked());
  QCOMPARE(h.w->View().frame.Height(), 480);
  h.click("Option_720x576");
  QVERIFY(Action(h, "Action_Frame_720x576")->isChecked());

  // Set for actual from the menu is an edit: undone and redone from the menu too.
  h.select("ImageCombo3", 5);
  const std::vector<uint8_t> original = ReadBytes(film);
  Action(h, "Action_SetForActual")->trigger();
  QVERIFY(h.w->HasUnsavedEdits());
  QAction* undo = Action(h, "Action_Undo");
  QVERIFY(undo->isEnabled());
  QCOMPARE(undo->text(), QStringLiteral("&Undo Set for actual"));
  undo->trigger();
  QVERIFY(h.w->Store().bytes.ToVector() == original);
  QVERIFY(!undo->isEnabled());
  QVERIFY(Action(h, "Action_Redo")->isEnabled());

  // Save as… asks where, as Save SUP does.
  h.ui.saveAnswers.push_back(h.dir.File("copy.sup"));
  Action(h, "Action_SaveAs")->trigger();
  QCOMPARE(h.lastAsked("save").text, h.dir.File("film_new.sup"));
  QVERIFY(ReadBytes(h.dir.File("copy.sup")) == original);

  // The edits of the list's selection run as its buttons' clicks.
  for (const auto& [action, button] : {std::pair{"Action_ShiftSelection", "List_Shift"},
                                       std::pair{"Action_ToggleForced", "List_Forced"},
                                       std::pair{"Action_DeleteSelection", "List_Delete"}}) {
    QSignalSpy clicked(h.c<QAbstractButton>(button), &QAbstractButton::clicked);
    h.ui.inputAnswers.push_back("");  // a question the edit asks, cancelled
    h.ui.messageAnswers.push_back(MsgAnswer::Cancel);
    // A button the window runs no edit for yet is disabled, and its command with it.
    const bool runs = h.enabled(button);
    QCOMPARE(Action(h, action)->isEnabled(), runs);
    Action(h, action)->trigger();
    QCOMPARE(clicked.size(), runs ? 1 : 0);
  }
  QVERIFY(h.enabled("List_Shift"));

  Action(h, "Action_About")->trigger();
  QVERIFY(h.ui.messages.back().rfind("Tivrano", 0) == 0);
}

// Kind, frame, count and the current subtitle's times, following the subtitle on view.
void tst_Menus::statusBarShowsTheStream() {
  Harness h;
  h.start();
  QCOMPARE(StatusText(h, "Status_Kind"), QStringLiteral("No stream"));
  QCOMPARE(StatusText(h, "Status_Count"), QStringLiteral("0 subtitles"));
  QCOMPARE(StatusText(h, "Status_Times"), QString());
  SpuDescription forced;
  forced.forced = true;
  // Packets at 1 s, 3 s, 5 s; each SPU's stop delay makes it end 1 s later (BuildSpu).
  h.loadSup(h.write("three.sup", Stream({SpuDescription{}, forced, SpuDescription{}})));
  QCOMPARE(StatusText(h, "Status_Kind"), QStringLiteral("DVD SUP"));
  QCOMPARE(StatusText(h, "Status_Frame"), QStringLiteral("720x576"));
  QCOMPARE(StatusText(h, "Status_Count"), QStringLiteral("3 subtitles"));
  const Subtitle& first = h.w->Store()[0];
  QCOMPARE(StatusText(h, "Status_Times"),
           QStringLiteral("#1  00:00:01.00 – ") +
               QString::fromStdString(TimecodeText(first.stop ? *first.stop : first.end)));
  h.click("Command_Next");
  QVERIFY(StatusText(h, "Status_Times").startsWith(QStringLiteral("#2  00:00:03.00")));
  QVERIFY(StatusText(h, "Status_Times").endsWith(QStringLiteral("forced")));
  h.click("Option_1920x1080");
  QCOMPARE(StatusText(h, "Status_Frame"), QStringLiteral("1920x1080"));
  h.loadSup(h.write("one.sup", Stream({SpuDescription{}})));
  QCOMPARE(StatusText(h, "Status_Count"), QStringLiteral("1 subtitle"));

  // A Blu-ray stream on the frame it names; its subtitle ends where the clearing set comes.
  PgsStreamBuilder pgs(1920, 1080);
  pgs.Show(90000, {{PgsPlace(0, 0, 40, 900), BandedBitmap(300, 60, 1)}}, SamplePgsPalette())
      .Clear(315000);
  h.loadSup(h.write("hd.sup", pgs.Bytes()));
  QCOMPARE(StatusText(h, "Status_Kind"), QStringLiteral("Blu-ray PGS"));
  QCOMPARE(StatusText(h, "Status_Frame"), QStringLiteral("1920x1080"));
  QCOMPARE(StatusText(h, "Status_Times"), QStringLiteral("#1  00:00:01.00 – 00:00:03.50"));
}

// A shift of a PGS stream (which has no colour edits) from the Edit menu, undone and redone
// there.
void tst_Menus::listEditsUndoneFromTheMenu() {
  Harness h;
  h.start();
  PgsStreamBuilder pgs(1920, 1080);
  pgs.Show(90000, {{PgsPlace(0, 0, 40, 900), BandedBitmap(300, 60, 1)}}, SamplePgsPalette())
      .Clear(315000);
  h.loadSup(h.write("hd.sup", pgs.Bytes()));
  QVERIFY(!h.enabled("Command_SetActual"));
  QAction* undo = Action(h, "Action_Undo");
  QVERIFY(!undo->isEnabled());
  h.ui.inputAnswers.push_back("+00:00:01.000");
  Action(h, "Action_ShiftSelection")->trigger();
  QCOMPARE(h.w->Store()[0].start, int64_t{180000});
  QCOMPARE(h.shownTitle(), QStringLiteral("hd.sup* - Tivrano"));
  QVERIFY(undo->isEnabled());
  undo->trigger();
  QCOMPARE(h.w->Store()[0].start, int64_t{90000});
  QCOMPARE(h.shownTitle(), QStringLiteral("hd.sup - Tivrano"));
  QAction* redo = Action(h, "Action_Redo");
  QVERIFY(redo->isEnabled());
  redo->trigger();
  QCOMPARE(h.w->Store()[0].start, int64_t{180000});
  // The shifted subtitle is still drawn after each step.
  for (const std::string& m : h.ui.messages) QVERIFY2(m != kMsgConvertError, m.c_str());
}

void tst_Menus::titleNamesTheFile() {
  Harness h;
  h.start();
  QCOMPARE(h.shownTitle(), QStringLiteral("Tivrano"));
  h.loadSup(h.copySample("film.sup"));
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup - Tivrano"));
  QVERIFY(h.w->windowTitle().contains(QStringLiteral("[*]")));  // Qt's own mark of changes
  h.select("ImageCombo3", 5);
  h.click("Command_SetActual");
  QVERIFY(h.w->isWindowModified());
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup* - Tivrano"));
  // A file that cannot be read leaves the title as it was.
  h.ui.saveQuestionAnswers.push_back(MsgAnswer::Discard);
  h.loadSup(h.dir.File("missing.sup"));
  QCOMPARE(h.shownTitle(), QStringLiteral("film.sup* - Tivrano"));
}

// A later run lists the files opened before, newest first, and opens one from the menu.
void tst_Menus::recentFilesKeptBetweenRuns() {
  Harness h;
  h.start();
  QVERIFY(!h.c<QMenu>("Menu_Recent")->isEnabled());
  const std::string a = h.copySample("a.sup");
  const std::string b = h.copySample("b.sup");
  h.loadSup(a);
  h.loadSup(b);
  h.loadSup(a);
  h.w.reset();
  h.w = std::make_unique<MainWindow>(h.ui);
  h.w->show();
  h.start();
  auto* recent = h.c<QMenu>("Menu_Recent");
  QVERIFY(recent->isEnabled());
  QStringList listed;
  for (QAction* action : recent->actions()) listed << action->data().toString();
  QCOMPARE(listed, (QStringList{QString::fromStdString(a), QString::fromStdString(b)}));
  recent->actions().at(1)->trigger();
  QCOMPARE(h.text("Text1").toStdString(), b);
  QCOMPARE(h.w->Store().Count(), 7);
}

// Writing the settings file waits on the disk (it is synced): an opened stream is painted
// first, then the file is written.
void tst_Menus::recentFilesWrittenAfterThePaint() {
  struct FirstPaint : QObject {
    QString file;
    int paints = 0;
    bool writtenBefore = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && paints++ == 0) writtenBefore = QFile::exists(file);
      return false;
    }
  };
  Harness h;
  h.start();
  QTest::qWait(0);  // the empty window's paints
  const std::string a = h.copySample("a.sup");
  FirstPaint first;
  first.file = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tivrano"),
                         QStringLiteral("tivrano"))
                   .fileName();
  QVERIFY(!QFile::exists(first.file));
  h.c<QWidget>(QStringLiteral("Picture1"))->installEventFilter(&first);
  h.loadSup(a);
  QVERIFY(h.c<QMenu>("Menu_Recent")->isEnabled());
  QTRY_VERIFY(first.paints > 0);
  QVERIFY(!first.writtenBefore);
  QTRY_VERIFY(QFile::exists(first.file));  // from the event loop, the window still open
  QSettings written(first.file, QSettings::IniFormat);
  QCOMPARE(written.value(QStringLiteral("recentFiles")).toStringList(),
           QStringList{QString::fromStdString(a)});
}

// The file box starts empty; the dialogs start in the folder of the file on view, else in the
// last folder a file came from (in a later run too), never in the program's folder.
void tst_Menus::dialogsStartInTheFilesFolder() {
  Harness h;
  h.start();
  QCOMPARE(h.text("Text1"), QString());
  h.click("Command_LoadSup");  // cancelled
  QCOMPARE(h.lastAsked("open").text, QDir::homePath().toStdString() + "/");
  QDir(QString::fromStdString(h.dir.path())).mkdir(QStringLiteral("films"));
  const std::string film = h.dir.path() + "/films/film.sup";
  QFile::copy(kSample, QString::fromStdString(film));
  h.loadSup(film);
  h.click("Command_SavePalette");
  QCOMPARE(h.lastAsked("save").text, h.dir.path() + "/films/film.pal");

  h.w.reset();
  h.w = std::make_unique<MainWindow>(h.ui);
  h.w->show();
  h.start();
  for (const char* command : {"Command_LoadSup", "Command_GetGraphics"}) {
    h.click(QString::fromLatin1(command));
    QCOMPARE(h.lastAsked("open").text, h.dir.path() + "/films/");
  }
}

void tst_Menus::exportPictures() {
  Harness h;
  h.start();
  Action(h, "Action_ExportPictures")->trigger();
  QVERIFY(h.messaged("There is no subtitle to export"));
  h.loadSup(h.copySample("film.sup"));
  const std::string list = h.dir.File("out/pics_spu.xml");
  QDir(QString::fromStdString(h.dir.path())).mkdir(QStringLiteral("out"));
  h.ui.saveAnswers.push_back(list);
  Action(h, "Action_ExportPictures")->trigger();
  QCOMPARE(h.lastAsked("save").text, h.dir.File("film_spu.xml"));
  QVERIFY(QFile::exists(QString::fromStdString(list)));
  const QDir pictures(QString::fromStdString(h.dir.File("out/pics_SubPng")));
  QCOMPARE(pictures.entryList({"*.png"}, QDir::Files).size(), 7);
  QVERIFY(h.messaged("7 pictures exported to " + h.dir.File("out/pics_SubPng")));
}

void tst_Menus::exportPicturesAsksBeforeReplacing_data() {
  QTest::addColumn<QString>("there");  // what an earlier export left: list, folder, both
  QTest::addColumn<bool>("replace");   // the answer to the question
  QTest::addColumn<QString>("named");  // the name the question gives
  QTest::newRow("the list, No") << "list" << false << "pics_spu.xml";
  QTest::newRow("the list, Yes") << "list" << true << "pics_spu.xml";
  QTest::newRow("the folder, No") << "folder" << false << "pics_SubPng";
  QTest::newRow("the folder, Yes") << "folder" << true << "pics_SubPng";
  QTest::newRow("both, Yes") << "both" << true << "pics_spu.xml";
}

// The list chosen as pics.xml is written as pics_spu.xml beside pics_SubPng: either one there
// already is asked about with the standard question; No goes back to the dialog and keeps them.
void tst_Menus::exportPicturesAsksBeforeReplacing() {
  QFETCH(QString, there);
  QFETCH(bool, replace);
  QFETCH(QString, named);
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  const QString list = QString::fromStdString(h.dir.File("pics_spu.xml"));
  const QString folder = QString::fromStdString(h.dir.File("pics_SubPng"));
  if (there != "folder") h.dir.WriteText("pics_spu.xml", "old list");
  if (there != "list") {
    QVERIFY(QDir().mkdir(folder));
    h.dir.WriteText("pics_SubPng/old.png", "old picture");
  }
  h.ui.saveAnswers.push_back(h.dir.File("pics.xml"));
  h.ui.yesNoAnswers.push_back(replace ? MsgAnswer::Yes : MsgAnswer::No);
  Action(h, "Action_ExportPictures")->trigger();

  QVERIFY(h.messaged(named.toStdString() + " already exists.\r\nDo you want to replace it?"));
  QCOMPARE(std::count(h.ui.messages.begin(), h.ui.messages.end(),
                      named.toStdString() + " already exists.\r\nDo you want to replace it?"),
           1);
  const QStringList pictures = QDir(folder).entryList({"*.png"}, QDir::Files);
  if (replace) {
    QCOMPARE(pictures.size(), 7);  // the new set whole, nothing of the old one
    QVERIFY(!pictures.contains("old.png"));
    QVERIFY(ReadBytes(list.toStdString()).size() != size_t(8));  // not "old list"
    QVERIFY(h.messaged("7 pictures exported to " + folder.toStdString()));
  } else {
    QCOMPARE(h.lastAsked("save").text, h.dir.File("pics.xml"));  // the dialog again, cancelled
    QCOMPARE(QFile::exists(list), there != "folder");
    if (there != "folder") QCOMPARE(ReadBytes(list.toStdString()).size(), size_t(8));
    QCOMPARE(QFileInfo::exists(folder), there != "list");
    if (there != "list") QCOMPARE(pictures, QStringList{"old.png"});
  }
}

void tst_Menus::zoom() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  auto* box = static_cast<PictureBox*>(h.c<QWidget>("Picture1"));
  QCOMPARE(box->FrameRect(), QRect(0, 0, 720, 576));
  QCOMPARE(h.picture().pixelColor(16, 0), QColor(120, 120, 120));
  Action(h, "Action_Zoom200")->trigger();
  QCOMPARE(box->FrameRect(), QRect(0, 0, 1440, 1152));
  // Pixel for pixel, twice: the checker's first dark square reaches 32 pixels across.
  QCOMPARE(h.picture().pixelColor(16, 0), QColor(60, 60, 60));
  Action(h, "Action_Zoom100")->trigger();
  QCOMPARE(box->FrameRect(), QRect(0, 0, 720, 576));
  QCOMPARE(h.picture().pixelColor(16, 0), QColor(120, 120, 120));
  // Fit enlarges by whole factors where the box has room.
  h.w->resize(h.w->width() + 800, h.w->height() + 700);
  QCOMPARE(box->FrameRect(), QRect(0, 0, 720, 576));
  Action(h, "Action_ZoomFit")->trigger();
  QCOMPARE(box->FrameRect(), QRect(0, 0, 1440, 1152));
}

QTEST_MAIN(tst_Menus)
#include "menus_test.moc"
