// The real window, offscreen, driven by clicks with a scripted Interaction: start-up,
// navigation, pickers, colour assignment, saving, palette and background commands.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <unistd.h>

#include <memory>

#include "palette/palette.h"
#include "palette/palette_writer.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

// Drives a whole window by clicks on its named controls and compares what follows: texts, enabled
// buttons, the drawn picture, the stream's bytes and the files on disk. Each test builds its own
// Harness, starts it, and loads a stream where it needs one; answers to dialogs are queued before
// the click that opens them. Messages pile up in h.ui.messages, beginning with the load report,
// which is why many tests clear the list before the step whose messages they count. Streams made
// by Stream() have known contents, with Invalid() for a subtitle that cannot be shown, while a
// copy of the sample has seven subtitles.
class tst_MainWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void controls();
  void startsWith_data();
  void startsWith();
  void savePicsFromCommandLine();
  void nextAndPrev();
  void goTo_data();
  void goTo();
  void failedShowAndRecovery_data();
  void failedShowAndRecovery();
  void resetInZero();
  void pickersRedraw_data();
  void pickersRedraw();
  void setForAll_data();
  void setForAll();
  void saveAndReload();
  void cancelledLoadChangesNothing_data();
  void cancelledLoadChangesNothing();
  void saveWithNothingLoaded_data();
  void saveWithNothingLoaded();
  void unreadableLoad();
  void fileCutShortWhileLoading();
  void loadPalette_data();
  void loadPalette();
  void savePalette();
  void cancelledSave_data();
  void cancelledSave();
  void editSwatch_data();
  void editSwatch();
  void background();
  void frameSize();
};

// A skip here skips the tests that follow, including those that write their own stream and could
// do without the sample.
void tst_MainWindow::initTestCase() {
  if (!QFile::exists(kSample)) QSKIP("bundled sample stream samples/tivrano-sample.sup is missing");
}

// Fixes the state of a window with no stream: sizes, tooltips, the chosen options, and swatches
// and pickers filled from the start-up palette.
void tst_MainWindow::controls() {
  Harness h;
  h.start();
  QCOMPARE(h.shownTitle(), QStringLiteral("Tivrano"));
  // The design's window, the Size frame grown for four options (its width follows the font).
  QVERIFY(h.w->width() >= 834);
  QCOMPARE(h.c<QWidget>("Picture1")->height(), 577);
  QCOMPARE(h.c<QWidget>("Command_LoadSup")->toolTip(), QStringLiteral("Load SUP (Ctrl+O)"));
  QCOMPARE(h.c<QWidget>("Command_LoadSecond")->toolTip(),
           QStringLiteral("Load/Merge secondary SUP"));
  QCOMPARE(h.c<QWidget>("Command_GetGraphics")->size(), QSize(25, 25));
  QVERIFY(h.c<QLineEdit>("Text1")->isReadOnly());
  QCOMPARE(h.c<QLineEdit>("Text_XPos")->palette().color(QPalette::Base), QColor(224, 224, 224));
  // Hidden, the box still carries a state: savePicsFromCommandLine finds it ticked when the option
  // was given.
  QVERIFY(!h.c<QCheckBox>("Check_SavePics")->isVisible());
  QVERIFY(!h.c<QCheckBox>("Check_SavePics")->isChecked());
  QVERIFY(h.c<QRadioButton>("Option_Checker")->isChecked());
  QVERIFY(h.c<QRadioButton>("Option_720x576")->isChecked());
  for (int k = 0; k < 16; ++k) {
    QCOMPARE(h.swatch(k), Rgb(Palette::Startup().Colors[size_t(k)]));
    QCOMPARE(h.c<QWidget>(QStringLiteral("Label1_%1").arg(k))->toolTip(),
             QStringLiteral("Click color to edit"));
  }
  // The colour pickers count from 1 and the opacity pickers from 0, so ImageCombo1 belongs with
  // Combo1_0 and ImageCombo4 with Combo1_3. Entries are labelled with hex digits: 12 shows as C,
  // 15 as F.
  for (int k = 1; k <= 4; ++k) {
    auto* picker = h.c<QComboBox>(QStringLiteral("ImageCombo%1").arg(k));
    QCOMPARE(picker->count(), 16);
    QCOMPARE(picker->itemText(12), QStringLiteral("C"));
    QCOMPARE(picker->itemData(12), QVariant(12));  // the palette entry, as a number
    QVERIFY(!picker->itemIcon(12).isNull());
    auto* opacity = h.c<QComboBox>(QStringLiteral("Combo1_%1").arg(k - 1));
    QVERIFY(!opacity->isEditable());
    QCOMPARE(opacity->itemText(15), QStringLiteral("F"));
  }
}

// The column next is also the wanted state of GoTo, and editing that of Reset and the two Set
// buttons. The two part ways with a single subtitle, which can be edited but offers nowhere to go.
void tst_MainWindow::startsWith_data() {
  QTest::addColumn<QString>("stream");    // what the file holds: sample, one, badfirst
  QTest::addColumn<QStringList>("args");  // %1 stands for the file
  QTest::addColumn<bool>("loaded");
  QTest::addColumn<QString>("subNum");
  QTest::addColumn<bool>("next");
  QTest::addColumn<bool>("editing");
  QTest::newRow("no arguments") << "sample" << QStringList{} << false << "0" << false << false;
  QTest::newRow("quoted path with blanks")
      << "sample" << QStringList{"\"%1\""} << true << "1" << true << true;
  QTest::newRow("path in other case")
      << "sample" << QStringList{"%1"} << true << "1" << true << true;
  QTest::newRow("two paths") << "sample" << QStringList{"%1", "%1"} << false << "0" << false
                             << false;
  QTest::newRow("one subtitle") << "one" << QStringList{"%1"} << true << "1" << false << true;
  // The stream counts as loaded although its first subtitle fails: Text1 names the file, the
  // number stays 0, and there is nothing to edit.
  QTest::newRow("first cannot be shown")
      << "badfirst" << QStringList{"%1"} << true << "0" << false << false;
}

void tst_MainWindow::startsWith() {
  QFETCH(QString, stream);
  QFETCH(QStringList, args);
  QFETCH(bool, loaded);
  QFETCH(QString, subNum);
  QFETCH(bool, next);
  QFETCH(bool, editing);
  Harness h;
  QDir(QString::fromStdString(h.dir.path())).mkdir(QStringLiteral("My Subs"));
  const std::string name = "My Subs/Film.sup";
  std::string path;
  if (stream == "sample") path = h.copySample(name);
  if (stream == "one") path = h.write(name, Stream({SpuDescription{}}));
  if (stream == "badfirst") path = h.write(name, Stream({Invalid(), SpuDescription{}}));
  // The folder and the file are both given in another case than on disk. The window has to find
  // the file all the same, and Text1 has to show the path as it was written.
  const QString given = QTest::currentDataTag() == QStringLiteral("path in other case")
                            ? QString::fromStdString(h.dir.path() + "/my subs/FILM.SUP")
                            : QString::fromStdString(path);
  QStringList argv;
  // Splitting at blanks cuts the path inside "My Subs", as a shell does with an unquoted one, so
  // the window has to join the pieces again. In the quoted row the quote marks are part of the
  // text: the first piece begins with one and the last ends with one.
  for (const QString& a : args) argv << a.arg(given).split(' ');
  h.start(argv);

  // Without a stream the box names none.
  QCOMPARE(h.text("Text1").toStdString(), loaded ? path : std::string());
  QCOMPARE(h.text("Text_SubNum"), subNum);
  QCOMPARE(h.enabled("Command_Next"), next);
  QCOMPARE(h.enabled("Command_GoTo"), next);  // as after Load SUP
  // No row gets beyond the first subtitle, so there is never one to go back to.
  QVERIFY(!h.enabled("Command_Prev"));
  for (const char* b : {"Command_Reload", "Command_SetActual", "Command_SetAll"}) {
    QCOMPARE(h.enabled(b), editing);
  }
  // A path that names no file (two paths read as one) is said, as the Open dialog's would be.
  QCOMPARE(!h.ui.messages.empty(), !args.isEmpty());
  if (!loaded && !args.isEmpty())
    QVERIFY(QString::fromStdString(h.ui.messages.back()).startsWith("Error: Cannot read file "));
  if (loaded) QVERIFY(QString::fromStdString(h.ui.messages.back()).startsWith("Found Subtitles: "));
  if (stream == "badfirst") QVERIFY(h.messaged("Error converting subtitle!"));
}

// With a file, --save-pics exports the whole stream at once; the box stays ticked, so that
// a subtitle shown afterwards is exported again as it is shown (its line added). The export
// replaces the set of an earlier one whole (no stale picture stays) and a link planted at
// the list's name, never what that link points to.
void tst_MainWindow::savePicsFromCommandLine() {
  Harness h;
  const std::string path = h.copySample("film.sup");
  QVERIFY(QDir().mkdir(QString::fromStdString(h.dir.File("film_SubPng"))));
  // The name stands for a time of nine hours, far beyond the sample's last subtitle at 20 seconds,
  // so the export has no picture of its own to put there.
  h.dir.WriteText("film_SubPng/09+00+00+00.png", "a picture of a longer stream");
  const std::string outside = h.dir.WriteText("outside.txt", "someone's file");
  // Writing through this link would change outside.txt, whose contents are compared further down.
  QVERIFY(QFile::link(QString::fromStdString(outside),
                      QString::fromStdString(h.dir.File("film_spu.xml"))));
  h.start({"--save-pics", QString::fromStdString(path)});
  QVERIFY(h.c<QCheckBox>("Check_SavePics")->isChecked());
  QVERIFY(!h.c<QCheckBox>("Check_SavePics")->isVisible());
  const QDir pngs(QString::fromStdString(h.dir.File("film_SubPng")));
  QCOMPARE(pngs.entryList({"*.png"}, QDir::Files).size(), 7);
  QVERIFY(!pngs.exists("09+00+00+00.png"));
  QVERIFY(!QFileInfo(QString::fromStdString(h.dir.File("film_spu.xml"))).isSymLink());
  QFile kept(QString::fromStdString(outside));
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), QByteArray("someone's file"));
  // Counts the subtitle lines of the exported list; -1 tells a list that cannot be opened from one
  // without lines.
  auto spuLines = [&] {
    QFile list(QString::fromStdString(h.dir.File("film_spu.xml")));
    return list.open(QIODevice::ReadOnly) ? list.readAll().count("<spu ") : -1;
  };
  QCOMPARE(spuLines(), 7);
  QCOMPARE(h.ui.busyDepth, 0);
  h.click("Command_Next");
  QCOMPARE(pngs.entryList({"*.png"}, QDir::Files).size(), 7);
  // Next shows subtitle 2, which was exported already: its picture takes the place of the old one,
  // so there are still 7, while the list grows to 8 lines.
  QCOMPARE(spuLines(), 8);
}

// Walks from 1 to 7 and back to 1, checking that Next goes off at one end and Prev at the other
// and that both come on again on leaving it.
void tst_MainWindow::nextAndPrev() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  QVERIFY(h.enabled("Command_GoTo"));
  const QString firstStart = h.text("Text_StartTime");
  for (int n = 2; n <= 7; ++n) {
    QVERIFY(h.enabled("Command_Next"));
    h.click("Command_Next");
    QCOMPARE(h.text("Text_SubNum"), QString::number(n));
    QVERIFY(h.enabled("Command_Prev"));
  }
  QVERIFY(!h.enabled("Command_Next"));
  QCOMPARE(h.text("Text_StartTime"), QStringLiteral("00:00:20.00"));
  h.click("Command_Prev");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("6"));
  QVERIFY(h.enabled("Command_Next"));
  // From 6, five clicks lead to 1; n only counts them.
  for (int n = 5; n >= 1; --n) h.click("Command_Prev");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  QVERIFY(!h.enabled("Command_Prev"));
  QCOMPARE(h.text("Text_StartTime"), firstStart);
  QCOMPARE(h.ui.messages.size(), size_t(1));  // the load report only
}

// Each row starts on 3 of 7. Halves go to the even neighbour, and 0, 8 and text are refused with
// the message, leaving 3 on view. An empty answer counts as a cancelled dialog and says nothing.
void tst_MainWindow::goTo_data() {
  QTest::addColumn<QString>("answer");
  QTest::addColumn<QString>("subNum");
  QTest::addColumn<bool>("illegal");
  QTest::addColumn<bool>("prev");
  QTest::addColumn<bool>("next");
  QTest::newRow("2.5 goes to 2") << "2.5"
                                 << "2" << false << true << true;
  QTest::newRow("3.5 goes to 4") << "3.5"
                                 << "4" << false << true << true;
  QTest::newRow("last") << "7"
                        << "7" << false << true << false;
  QTest::newRow("first") << "1"
                         << "1" << false << false << true;
  QTest::newRow("abc") << "abc"
                       << "3" << true << true << true;
  QTest::newRow("zero") << "0"
                        << "3" << true << true << true;
  QTest::newRow("above the count") << "8"
                                   << "3" << true << true << true;
  QTest::newRow("empty answer") << ""
                                << "3" << false << true << true;
}

void tst_MainWindow::goTo() {
  QFETCH(QString, answer);
  QFETCH(QString, subNum);
  QFETCH(bool, illegal);
  QFETCH(bool, prev);
  QFETCH(bool, next);
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  h.click("Command_Next");
  h.click("Command_Next");  // number 3 on show
  // Drops the load report, so that the count below covers GoTo alone.
  h.ui.messages.clear();
  h.ui.inputAnswers.push_back(answer.toStdString());
  h.click("Command_GoTo");
  // The range in the question comes from the stream's count, 7 for the sample.
  QCOMPARE(h.lastAsked("input").text, std::string("Jump to subtitle Nr. (1..7):"));
  QCOMPARE(h.text("Text_SubNum"), subNum);
  QCOMPARE(h.messaged("Illegal number!"), illegal);
  QCOMPARE(h.ui.messages.size(), size_t(illegal ? 1 : 0));
  QCOMPARE(h.enabled("Command_Prev"), prev);
  QCOMPARE(h.enabled("Command_Next"), next);
}

// Each of the three commands leads from "?" to number 1, but only Next draws that subtitle; Reset
// and Prev change the number alone.
void tst_MainWindow::failedShowAndRecovery_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<bool>("shows");  // the command draws subtitle 1 again
  QTest::newRow("Reset") << "Command_Reload" << false;
  QTest::newRow("Prev") << "Command_Prev" << false;
  QTest::newRow("Next starts over") << "Command_Next" << true;
}

// Subtitle 3 cannot be shown: "?" in the number box; each command must leave that state.
void tst_MainWindow::failedShowAndRecovery() {
  QFETCH(QString, command);
  QFETCH(bool, shows);
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", Stream({SpuDescription{}, SpuDescription{}, Invalid()})));
  // Goes to subtitle 2, the last one that can be shown, so that the next click meets the invalid
  // third.
  h.click("Command_Next");
  h.select("ImageCombo2", 5);  // a preview colour that only a new show undoes
  const QImage preview = h.picture();
  h.ui.messages.clear();
  h.click("Command_Next");
  QCOMPARE(h.ui.messages, std::vector<std::string>{"Error converting subtitle!"});
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("?"));
  // A failed show has to leave the old picture whole, the preview colour included.
  QCOMPARE(h.picture(), preview);  // nothing drawn

  h.click(command);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  QCOMPARE(h.ui.messages.size(), size_t(1));
  QCOMPARE(h.picture() != preview, shows);
  // Drawing subtitle 1 sets the picker to that subtitle's own entry, 1; without a drawing the 5
  // chosen above stays.
  QCOMPARE(h.c<QComboBox>("ImageCombo2")->currentIndex(), shows ? 1 : 5);
}

// With an invalid first subtitle the stream is loaded but nothing is on view. Reset then has to
// leave number, messages and picture alone, even if its slot runs.
void tst_MainWindow::resetInZero() {
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", Stream({Invalid(), SpuDescription{}})));
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("0"));
  QVERIFY(!h.enabled("Command_Reload"));
  const QImage before = h.picture();
  const size_t messages = h.ui.messages.size();
  // Called directly, because a click on a disabled button never reaches the slot.
  h.w->onResetClicked();  // as if the button were enabled
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("0"));
  QCOMPARE(h.ui.messages.size(), messages);
  QCOMPARE(h.picture(), before);
  // Next from "0" tries number 1 again, and says so when it still cannot be shown.
  h.w->onNextClicked();
  QCOMPARE(h.ui.messages.back(), std::string("Error converting subtitle!"));
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("?"));
}

// Colour picker n sets pixel value n - 1, so ImageCombo2 stands for value 1; the opacity pickers
// carry the pixel value itself, so Combo1_2 stands for value 2.
void tst_MainWindow::pickersRedraw_data() {
  QTest::addColumn<QString>("picker");
  QTest::addColumn<int>("index");
  QTest::addColumn<bool>("afterInvalid");
  QTest::newRow("colour of pixel value 1") << "ImageCombo2" << 4 << false;
  QTest::newRow("opacity of pixel value 2") << "Combo1_2" << 8 << false;
  QTest::newRow("after an invalid subtitle") << "ImageCombo2" << 4 << true;
}

void tst_MainWindow::pickersRedraw() {
  QFETCH(QString, picker);
  QFETCH(int, index);
  QFETCH(bool, afterInvalid);
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", Stream({SpuDescription{}, Invalid()})));
  // Subtitle 2 fails to show, which leaves the picture of subtitle 1 without a subtitle behind it;
  // a picker must not redraw it then.
  if (afterInvalid) h.click("Command_Next");
  const QImage before = h.picture();
  h.select(picker, index);
  QCOMPARE(h.picture() != before, !afterInvalid);
  // The stream itself is not changed by a preview.
  QCOMPARE(h.w->Store().bytes.ToVector(), ReadBytes(h.dir.File("film.sup")));
}

// The list of answers is also the number of questions wanted. Colours are asked about before
// opacities, a question comes only where the subtitles differ, and a Cancel at either one stops
// the whole command.
void tst_MainWindow::setForAll_data() {
  QTest::addColumn<bool>("colorsDiffer");
  QTest::addColumn<bool>("alphasDiffer");
  QTest::addColumn<QList<bool>>("okAnswers");
  QTest::addColumn<bool>("written");
  QTest::newRow("uniform stream, no question") << false << false << QList<bool>{} << true;
  QTest::newRow("colours differ, Cancel") << true << false << QList<bool>{false} << false;
  QTest::newRow("colours differ, OK") << true << false << QList<bool>{true} << true;
  QTest::newRow("opacities differ, OK") << false << true << QList<bool>{true} << true;
  QTest::newRow("both differ, Cancel first") << true << true << QList<bool>{false} << false;
  QTest::newRow("both differ, OK then Cancel") << true << true << QList<bool>{true, false} << false;
  QTest::newRow("both differ, OK twice") << true << true << QList<bool>{true, true} << true;
}

void tst_MainWindow::setForAll() {
  QFETCH(bool, colorsDiffer);
  QFETCH(bool, alphasDiffer);
  QFETCH(QList<bool>, okAnswers);
  QFETCH(bool, written);
  SpuDescription second;
  // Changing one byte of the second subtitle is enough to make the stream differ from the first
  // and bring up the question.
  if (colorsDiffer) second.color1 = 0x1A;
  if (alphasDiffer) second.alpha1 = 0xE0;
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", Stream({SpuDescription{}, second})));
  h.ui.messages.clear();
  const std::vector<uint8_t> loaded = h.w->Store().bytes.ToVector();
  for (int k = 1; k <= 4; ++k) h.select(QStringLiteral("ImageCombo%1").arg(k), k);
  // Pixel value 0 becomes fully transparent and the other three fully opaque, which gives the four
  // opacities 0, F, F, F.
  for (int k = 0; k < 4; ++k) h.select(QStringLiteral("Combo1_%1").arg(k), k == 0 ? 0 : 15);
  for (bool ok : okAnswers) h.ui.messageAnswers.push_back(ok ? MsgAnswer::Ok : MsgAnswer::Cancel);
  h.click("Command_SetAll");

  // One message for each queued answer: no question is left out and none is asked twice.
  QCOMPARE(h.ui.messages.size(), size_t(okAnswers.size()));
  const SubtitleStore& s = h.w->Store();
  if (!written) {
    // After OK and then Cancel this also shows that the colours agreed to first were not written
    // on their own.
    QCOMPARE(s.bytes.ToVector(), loaded);
    return;
  }
  for (int32_t i = 0; i < 2; ++i) {
    const auto color = size_t(s[i].ColorParamOffset());
    const auto alpha = size_t(s[i].AlphaParamOffset());
    // Each byte holds two pixel values, the highest first. The pickers were set to 1, 2, 3, 4 for
    // values 0 to 3, so the colour bytes are 43 and 21; the opacities 0, F, F, F give FF and F0 in
    // the same way.
    QCOMPARE(s.bytes[color], uint8_t(0x43));
    QCOMPARE(s.bytes[color + 1], uint8_t(0x21));
    QCOMPARE(s.bytes[alpha], uint8_t(0xFF));
    QCOMPARE(s.bytes[alpha + 1], uint8_t(0xF0));
  }
}

// Edits one subtitle, saves under a new name, loads the result and finds the edit on number 2
// only. The file has to keep its size and differ from the source in no more than the parameter
// bytes.
void tst_MainWindow::saveAndReload() {
  Harness h;
  h.start();
  const std::string source = h.copySample("film.sup");
  h.loadSup(source);
  h.click("Command_Next");  // edit number 2 only
  h.select("ImageCombo3", 5);
  h.select("Combo1_1", 10);
  h.click("Command_SetActual");
  const std::string target = h.dir.File("edited.sup");
  h.ui.saveAnswers.push_back(target);
  h.click("Command_SaveSup");
  // The proposal is built from the loaded file's name, in the same folder, so that accepting it
  // does not replace the source.
  QCOMPARE(h.lastAsked("save").text, h.dir.File("film_new.sup"));

  const std::vector<uint8_t> original = ReadBytes(source);
  const std::vector<uint8_t> saved = ReadBytes(target);
  QCOMPARE(saved.size(), original.size());
  size_t differing = 0;
  // The comparison counts as 0 or 1, so this adds up the bytes that differ. The sizes have to be
  // equal, as checked above, for the index to fit both.
  for (size_t i = 0; i < saved.size(); ++i) differing += saved[i] != original[i];
  QVERIFY(differing >= 1 && differing <= 4);  // the colour and opacity parameter bytes of one

  h.loadSup(target);
  QCOMPARE(h.text("Text1").toStdString(), target);
  h.click("Command_Next");
  QCOMPARE(h.c<QComboBox>("ImageCombo3")->currentIndex(), 5);
  // Index 10 is labelled with its hex digit, A.
  QCOMPARE(h.c<QComboBox>("Combo1_1")->currentText(), QStringLiteral("A"));
  h.click("Command_Prev");  // number 1 kept its own assignment
  QCOMPARE(h.c<QComboBox>("ImageCombo3")->currentIndex(), 1);
}

void tst_MainWindow::cancelledLoadChangesNothing_data() {
  QTest::addColumn<QString>("attempt");
  QTest::newRow("cancelled dialog") << "cancel";
  QTest::newRow("unreadable file") << "folder";
}

// The stream on view stays counted and editable: GoTo, Set for all and Save SUP work on it.
void tst_MainWindow::cancelledLoadChangesNothing() {
  QFETCH(QString, attempt);
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", Stream({SpuDescription{}, SpuDescription{}, SpuDescription{}})));
  if (attempt == "cancel") {
    h.click("Command_LoadSup");  // no answer: the dialog is cancelled
  } else {
    // A folder's path can be chosen but not read, so this load fails after the dialog, not in it.
    h.loadSup(h.dir.path());
  }
  QCOMPARE(h.w->Store().Count(), 3);
  QVERIFY(h.enabled("Command_SetAll"));
  h.ui.messages.clear();
  h.ui.inputAnswers.push_back("3");
  // GoTo accepts 3 only if the window still counts three subtitles; a count lost in the failed
  // load would bring the message.
  h.click("Command_GoTo");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("3"));
  QVERIFY(!h.messaged("Illegal number!"));

  h.select("ImageCombo2", 7);
  h.click("Command_SetAll");
  const SubtitleStore& s = h.w->Store();
  // ImageCombo2 is pixel value 1, whose entry is the upper half of the second colour byte. Entry 7
  // makes that byte 7x in hex, and the shift by 4 gives the 7 back.
  for (int32_t i = 0; i < 3; ++i) QCOMPARE(s.bytes[size_t(s[i].ColorParamOffset()) + 1] >> 4, 7);
  h.ui.saveAnswers.push_back(h.dir.File("saved.sup"));
  h.click("Command_SaveSup");
  QCOMPARE(ReadBytes(h.dir.File("saved.sup")), s.bytes);
}

// The junk file can be read but holds no subtitles, so it has to leave the window as empty as it
// is at start-up.
void tst_MainWindow::saveWithNothingLoaded_data() {
  QTest::addColumn<QByteArray>("loaded");  // "" for none
  QTest::newRow("at start-up") << QByteArray();
  QTest::newRow("after a file without a signature") << QByteArray("not a SUP stream at all");
}

// Nothing to save: the message, no dialog, and the chosen file is not replaced.
void tst_MainWindow::saveWithNothingLoaded() {
  QFETCH(QByteArray, loaded);
  Harness h;
  h.start();
  if (!loaded.isEmpty()) h.loadSup(h.write("junk.sup", {loaded.begin(), loaded.end()}));
  const std::string target = h.write("keep.sup", {'o', 'l', 'd'});
  // Queued although no dialog should take it: if one opened after all, keep.sup would be written
  // over and the last check would fail.
  h.ui.saveAnswers.push_back(target);
  h.ui.messages.clear();
  h.click("Command_SaveSup");
  QCOMPARE(h.ui.messages, std::vector<std::string>{"Error: No primary sup file loaded"});
  // Nothing was asked, so the lookup gives an empty kind.
  QCOMPARE(h.lastAsked("save").kind, std::string());  // no save dialog
  QCOMPARE(ReadBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// A file that cannot be read leaves the old stream on view, and Text1 keeps naming it.
void tst_MainWindow::unreadableLoad() {
  Harness h;
  h.start();
  const std::string source = h.copySample("film.sup");
  h.loadSup(source);
  h.click("Command_Next");
  h.ui.messages.clear();
  h.loadSup(h.dir.path());  // a folder
  QCOMPARE(h.ui.messages, std::vector<std::string>{"Error: Cannot read file " + h.dir.path() +
                                                   "\r\nIs a directory"});
  QCOMPARE(h.text("Text1").toStdString(), source);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  h.ui.saveAnswers.push_back(h.dir.File("copy.sup"));
  h.click("Command_SaveSup");
  // The proposal still comes from film.sup, not from the folder that could not be read.
  QCOMPARE(h.lastAsked("save").text, h.dir.File("film_new.sup"));
  QCOMPARE(ReadBytes(h.dir.File("copy.sup")), ReadBytes(source));
}

// A file that another program cuts short while the window loads it: the load ends with the
// message, and the stream before it comes back: no half-read stream is left to show, edit
// or save. The cut comes when the first subtitle goes on view, while the rest of the file is
// still unread.
void tst_MainWindow::fileCutShortWhileLoading() {
  Harness h;
  h.start();
  const std::string film = h.copySample("film.sup");
  h.loadSup(film);
  // Leaves the first subtitle, so that coming back to number 2 later can be told from a stream
  // that is simply shown from its start.
  h.click("Command_Next");
  const int32_t count = h.w->Store().Count();
  const QImage picture = h.picture();
  const std::string path = h.dir.File("long.sup");
  QVERIFY(WriteSparseStream(path, 64, {}));
  bool cut = false;
  const QMetaObject::Connection onView =
      QObject::connect(&h.w->Current(), &CurrentSubtitle::changed, [&](int index) {
        // Index 0 is the first subtitle. The flag is set only when truncate succeeds, so the file
        // is cut once and the QVERIFY further down shows that it was cut at all.
        if (index == 0 && !cut) cut = ::truncate(path.c_str(), 100000) == 0;
      });
  h.ui.messages.clear();
  h.loadSup(path);
  // The lambda refers to cut and path, which are destroyed before the harness because they were
  // declared after it; no signal may reach it then.
  QObject::disconnect(onView);
  QVERIFY(cut);
  QCOMPARE(h.ui.messages,
           std::vector<std::string>{"Error: " + path + " changed while it was being read"});
  // The stream before it is back, on the subtitle it showed: nothing of the cut file stays
  // on view or goes into a save.
  QCOMPARE(h.w->Store().Count(), count);
  QCOMPARE(h.w->Current().Number(), 2);
  QCOMPARE(h.text("Text1").toStdString(), film);
  QCOMPARE(h.picture(), picture);
  h.ui.messages.clear();
  h.ui.saveAnswers.push_back(h.dir.File("saved.sup"));
  h.click("Command_SaveSup");
  QVERIFY(h.ui.messages.empty());
  QCOMPARE(ReadBytes(h.dir.File("saved.sup")), ReadBytes(film));
}

// A file that is refused does not leave the old palette in place but brings the default one, while
// a cancelled dialog keeps the start-up palette.
void tst_MainWindow::loadPalette_data() {
  QTest::addColumn<QString>("file");  // "" cancels the dialog
  QTest::addColumn<QString>("contents");
  QTest::addColumn<QString>("expected");  // startup, default, file
  QTest::newRow("accepted PAL") << "colours.pal"
                                << "file"
                                << "file";
  QTest::newRow("rejected file") << "broken.pal"
                                 << "not a palette"
                                 << "default";
  QTest::newRow("cancelled") << ""
                             << ""
                             << "startup";
}

void tst_MainWindow::loadPalette() {
  QFETCH(QString, file);
  QFETCH(QString, contents);
  QFETCH(QString, expected);
  Palette chosen;
  // The sixteen colours differ from each other, so that entries swapped or shifted in the file
  // would show: entry 3, for example, is red 48, green 200, blue 207.
  for (size_t k = 0; k < 16; ++k)
    chosen.Colors[k] = RgbWord(uint32_t(16 * k), 200, uint32_t(255 - 16 * k));
  // What a PAL file round trip gives for those colours.
  Palette fromFile;
  // The way through YCC rounds, so the colours read back may be slightly off the chosen ones;
  // comparing with chosen itself could fail on a correct load.
  for (size_t k = 0; k < 16; ++k) fromFile.Colors[k] = YccToRgb(RgbToYcc(chosen.Colors[k]));
  Harness h;
  h.start();
  h.loadSup(h.copySample("Film.SUP"));
  const QImage before = h.picture();
  // Without an answer in the queue the dialog is cancelled.
  if (!file.isEmpty()) {
    const std::string text = contents == "file" ? PalFileText(chosen) : contents.toStdString();
    h.ui.openAnswers.push_back(h.dir.WriteText(file.toStdString(), text));
  }
  h.ui.messages.clear();
  h.click("Command_LoadPalette");
  // The suggestion keeps the case of the stream's path.
  QCOMPARE(QString::fromStdString(h.lastAsked("open").text),
           QString::fromStdString(h.dir.File("Film.IFO")));

  const Palette want = expected == "file"      ? fromFile
                       : expected == "default" ? Palette::Default()
                                               : Palette::Startup();
  QCOMPARE(h.w->View().palette.Colors, want.Colors);
  for (int k = 0; k < 16; ++k) QCOMPARE(h.swatch(k), Rgb(want.Colors[size_t(k)]));
  // Only the refused file brings the message; neither the good file nor the cancel does.
  QCOMPARE(h.messaged("Illegal file"), expected == "default");
  QCOMPARE(h.picture() != before, expected != "startup");  // Reset drew it again
}

// The suggestion after the stream's name; the palette as a PAL file.
void tst_MainWindow::savePalette() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("Film.SUP"));
  h.ui.saveAnswers.push_back(h.dir.File("colours.pal"));
  h.ui.messages.clear();
  h.click("Command_SavePalette");
  // The stream's name with its ending replaced, its case kept.
  QCOMPARE(h.lastAsked("save").text, h.dir.File("Film.pal"));
  QFile written(QString::fromStdString(h.dir.File("colours.pal")));
  QVERIFY(written.open(QIODevice::ReadOnly));
  // No palette was loaded or edited before, so the file has to hold the start-up colours that the
  // window shows.
  QCOMPARE(written.readAll().toStdString(), PalFileText(h.w->View().palette));
  QVERIFY(h.ui.messages.empty());
}

void tst_MainWindow::cancelledSave_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("proposal");
  QTest::newRow("Save SUP") << "Command_SaveSup"
                            << "film_new.sup";
  QTest::newRow("Save Palette") << "Command_SavePalette"
                                << "film.pal";
}

// A cancelled save dialog writes nothing and says nothing.
void tst_MainWindow::cancelledSave() {
  QFETCH(QString, button);
  QFETCH(QString, proposal);
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  h.ui.messages.clear();
  h.click(button);
  QCOMPARE(h.lastAsked("save").text, h.dir.File(proposal.toStdString()));
  // Lists the whole folder and not just the proposed name, so that a file written under another
  // name would show as well.
  QCOMPARE(QDir(QString::fromStdString(h.dir.path())).entryList(QDir::Files),
           QStringList{"film.sup"});
  QVERIFY(h.ui.messages.empty());
}

// Zero is the one answer that is not stored as given: it becomes 2. The last two rows both end
// with the colour unchanged, once without an answer and once with the same one.
void tst_MainWindow::editSwatch_data() {
  QTest::addColumn<QList<uint>>("answers");  // empty: cancel
  QTest::addColumn<uint>("expected");
  const uint startup1 = Palette::Startup().Colors[1];
  QTest::newRow("a new colour") << QList<uint>{RgbWord(10, 20, 200)} << uint(RgbWord(10, 20, 200));
  QTest::newRow("pure black becomes red 2") << QList<uint>{0u} << 2u;
  QTest::newRow("cancel") << QList<uint>{} << startup1;
  QTest::newRow("the same colour") << QList<uint>{startup1} << startup1;
}

void tst_MainWindow::editSwatch() {
  QFETCH(QList<uint>, answers);
  QFETCH(uint, expected);
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", Stream({SpuDescription{}})));  // pixel value 1 draws entry 1
  const QImage before = h.picture();
  // Kept from before the edit, because the pickers' icons have to be painted anew when a palette
  // entry changes.
  const QIcon iconBefore = h.c<QComboBox>("ImageCombo1")->itemIcon(1);
  for (uint a : answers) h.ui.colorAnswers.push_back(a);
  QTest::mouseClick(h.c<QLabel>("Label1_1"), Qt::LeftButton);
  QCOMPARE(h.lastAsked("color").text, std::to_string(Palette::Startup().Colors[1]));
  QCOMPARE(h.w->View().palette.Colors[1], uint32_t(expected));
  QCOMPARE(h.swatch(1), Rgb(expected));
  // False for the cancel and for the same colour; the picture and the icon then have to stay as
  // they were.
  const bool changed = expected != Palette::Startup().Colors[1];
  QCOMPARE(h.picture() != before, changed);
  const QImage swatchImage = h.c<QComboBox>("ImageCombo1")->itemIcon(1).pixmap(16, 16).toImage();
  // A pixel near the middle of the 16x16 icon, away from its edge.
  QCOMPARE(swatchImage.pixelColor(7, 7), Rgb(expected));
  QCOMPARE(iconBefore.pixmap(16, 16).toImage() != swatchImage, changed);
  // The edit lasts through navigation (Reset draws with it).
  h.click("Command_Reload");
  QCOMPARE(h.w->View().palette.Colors[1], uint32_t(expected));
}

void tst_MainWindow::background() {
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", Stream({SpuDescription{}})));
  const QImage checker = h.picture();
  // The checker starts with a dark square, and the colour changes 16 pixels further on.
  QCOMPARE(checker.pixelColor(0, 0), QColor(60, 60, 60));
  QCOMPARE(checker.pixelColor(16, 0), QColor(120, 120, 120));

  // No picture chosen yet: the message, and back to the checker.
  h.click("Option_File");
  QVERIFY(h.messaged("Select a valid graphics file first"));
  QVERIFY(h.c<QRadioButton>("Option_Checker")->isChecked());
  QCOMPARE(h.picture(), checker);

  // A chosen picture while the checker is selected only fills the box.
  QImage red(360, 288, QImage::Format_RGB32);
  red.fill(QColor(200, 0, 0));
  const QString png = QString::fromStdString(h.dir.File("red.png"));
  QVERIFY(red.save(png));
  h.ui.openAnswers.push_back(png.toStdString());
  h.click("Command_GetGraphics");
  // In the stream's folder, not the program's.
  QCOMPARE(h.lastAsked("open").text, h.dir.path() + "/");
  // Choosing a picture and switching to it are two steps: until Option_File is clicked, the
  // picture drawn stays the checker.
  QCOMPARE(h.text("Text_GraphFile"), png);
  QCOMPARE(h.picture(), checker);

  h.click("Option_File");
  QVERIFY(h.c<QRadioButton>("Option_File")->isChecked());
  const QImage stretched = h.picture();
  QCOMPARE(stretched.pixelColor(0, 0), QColor(200, 0, 0));
  QCOMPARE(stretched.pixelColor(719, 575), QColor(200, 0, 0));

  h.click("Option_Checker");
  QCOMPARE(h.picture(), checker);

  // A file that is there but no picture: said once for the choice, the checker instead.
  const std::string broken = h.dir.WriteText("broken.png", "not a picture");
  h.ui.openAnswers.push_back(broken);
  h.click("Command_GetGraphics");
  // Cleared after the choice, so that the count covers only the two drawings that follow.
  h.ui.messages.clear();
  h.click("Option_File");
  // Draws a second time with the same broken file; the single message wanted below shows that the
  // error is not repeated at each drawing.
  h.click("Command_Reload");
  const std::string said = "Cannot read the background picture " + broken;
  QCOMPARE(h.ui.messages, std::vector<std::string>{said});
  QCOMPARE(h.picture(), checker);
}

void tst_MainWindow::frameSize() {
  Harness h;
  h.start();
  SpuDescription low;
  low.y1 = 500;
  low.y2 = 503;
  h.loadSup(h.write("film.sup", Stream({low})));
  auto* picture = h.c<QWidget>("Picture1");
  const QSize box = picture->size();
  QCOMPARE(box.height(), 577);
  QCOMPARE(h.w->View().canvas.height, 576);
  h.click("Option_720x480");
  h.click("Command_Reload");
  QCOMPARE(h.w->View().canvas.height, 480);  // the subtitle at line 500 is clipped away
  // The box keeps its size: the 480 lines are shown as they are, black below them.
  const QImage shown = h.picture();
  QCOMPARE(picture->size(), box);
  QCOMPARE(shown.pixelColor(0, 0), QColor(60, 60, 60));
  // 719 / 16 gives column 44 and 479 / 16 gives row 29. Their sum, 73, is odd, which means a light
  // square; at 0, 0 the sum is even and the square dark. This pixel is the last of the 480 lines,
  // so the checker reaches down to the frame's end.
  QCOMPARE(shown.pixelColor(719, 479), QColor(120, 120, 120));  // column 44, row 29
  QCOMPARE(shown.pixelColor(100, 480), QColor(Qt::black));
  // Back to the taller frame, to show that the change works in both directions on the same stream.
  h.click("Option_720x576");
  h.click("Command_Reload");
  QCOMPARE(h.w->View().canvas.height, 576);
}

QTEST_MAIN(tst_MainWindow)
#include "main_window_test.moc"
