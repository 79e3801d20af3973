// Files dropped on the window, offscreen: each kind does what its command does with the same
// file chosen in the dialog, and a drop never does what a click could not.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>
#include <QtTest>

#include "palette/palette.h"
#include "palette/palette_writer.h"
#include "ui/window_rules.h"
#include "vobsub/vobsub.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

// Compares two windows that start alike: one gets a file through sent drag events, the other gets
// the same file through the command's button and a scripted dialog answer, and afterwards their
// states and pictures must agree. The table rows name the file, its contents, the Shift key and
// the command expected. The later slots cover a window with a secondary stream loaded, the
// question over unsaved edits, and the sorting of bare paths into kinds. Dialog answers are
// queues, so they have to be pushed before the drop or click that uses them.
class tst_Drop : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void dropActsAsItsCommand_data();
  void dropActsAsItsCommand();
  void refusedWhereTheCommandIsDisabled();
  void streamOverUnsavedEditsAsks();
  void kindByExtension_data();
  void kindByExtension();
};

namespace {

const QString kSecondSample = QStringLiteral(TIVRANO_SAMPLES_DIR "/tivrano-sample-second.sup");

Palette Chosen() {
  Palette p;
  // Sixteen different colours, from (0, 200, 255) at entry 0 to (240, 200, 15) at entry 15, so
  // entries read in the wrong order or skipped show up in state().
  for (size_t k = 0; k < 16; ++k)
    p.Colors[k] = RgbWord(uint32_t(16 * k), 200, uint32_t(255 - 16 * k));
  return p;
}

// The smallest title-set IFO that carries a palette: the program chain table in sector 1,
// its first chain 16 bytes in, the colours 0xA4 bytes into the chain.
std::string IfoText(const Palette& p) {
  // 2292 bytes, zero where nothing is written below; the final 64 hold sixteen entries of four
  // bytes, so the last colour ends exactly at the end of the file.
  std::string d(2048 + 16 + 0xA4 + 64, '\0');
  d.replace(0, 12, "DVDVIDEO-VTS");
  // The last byte of a big-endian 32-bit field, so the field reads 1: the table at byte 2048. The
  // next line does the same for the chain's offset 16, counted from the table, which puts the
  // chain at 2064 and the colours at 2228.
  d[0xCC + 3] = 1;
  d[2048 + 12 + 3] = 16;
  for (size_t i = 0; i < 16; ++i) {
    const uint32_t ycc = RgbToYcc(p.Colors[i]);
    // The first byte of an entry stays 0 and the word goes in low byte first: 0x112233 is stored
    // as 00 33 22 11.
    d[2048 + 16 + 0xA4 + 4 * i + 1] = char(ycc & 0xFF);
    d[2048 + 16 + 0xA4 + 4 * i + 2] = char((ycc >> 8) & 0xFF);
    d[2048 + 16 + 0xA4 + 4 * i + 3] = char((ycc >> 16) & 0xFF);
  }
  return d;
}

// A window with film.sup loaded from a folder of its own, so two of them side by side show
// different paths.
struct DropHarness : Harness {
  DropHarness() {
    start();
    loadSup(copySample("film.sup"));
  }
  // Drags path over the window and drops it; true when the window took the drag.
  bool drop(const std::string& path, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The events keep only a pointer to this, so it has to outlive both; sendEvent returns after
    // the handler has run.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(w.get(), &enter);
    // Qt sends no drop to a widget that ignored the drag's entry, so a refusal ends here as it
    // would on a real desktop.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(w.get(), &dropped);
    return dropped.isAccepted();
  }
  // What a drop or a command leaves behind that can be compared between two windows.
  QStringList state() {
    // A count of -1 stands for no secondary, as 0 would be an empty one; the offset alone could
    // not tell, being 0 without a secondary too.
    QStringList s{text("Text1"),
                  text("Text_SubNum"),
                  text("Text_GraphFile"),
                  QString::number(w->Store().Count()),
                  QString::number(w->Secondary() ? w->Secondary()->store.Count() : -1),
                  QString::number(w->Secondary() ? w->Secondary()->yOffset : 0),
                  c<QRadioButton>("Option_File")->isChecked() ? "picture" : "checker"};
    for (uint32_t rgb : w->View().palette.Colors) s << QString::number(rgb);
    for (const std::string& m : ui.messages) s << QString::fromStdString(m);
    return s;
  }
};

// The two windows' states with their folders named alike.
QStringList Same(QStringList s, const DropHarness& a, const DropHarness& b) {
  // Both folders are replaced in one list, since the clicked window holds film.sup from its own
  // folder but opens the new file from the other window's.
  for (const DropHarness* h : {&a, &b}) {
    s.replaceInStrings(QString::fromStdString(h->dir.path()), QStringLiteral("<dir>"));
  }
  return s;
}

}  // namespace

void tst_Drop::initTestCase() {
  if (!QFile::exists(kSample)) QSKIP("bundled sample stream samples/tivrano-sample.sup is missing");
}

void tst_Drop::dropActsAsItsCommand_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("contents");  // sample, second, pal, rgb, ifo, png, text
  QTest::addColumn<bool>("shift");
  QTest::addColumn<QString>("command");  // "" for a file the window does not take
  QTest::newRow("SUP stream") << "other.sup"
                              << "second" << false << "Command_LoadSup";
  QTest::newRow("SUP in upper case") << "OTHER.SUP"
                                     << "sample" << false << "Command_LoadSup";
  QTest::newRow("SUP with Shift: secondary") << "second.sup"
                                             << "second" << true << "Command_LoadSecond";
  QTest::newRow("VobSub by its .idx") << "film.idx"
                                      << "vobsub" << false << "Command_LoadSup";
  QTest::newRow("VobSub with Shift: secondary") << "other.IDX"
                                                << "vobsub" << true << "Command_LoadSecond";
  QTest::newRow("PAL palette") << "colours.pal"
                               << "pal" << false << "Command_LoadPalette";
  QTest::newRow("RGB palette") << "colours.RGB"
                               << "rgb" << false << "Command_LoadPalette";
  QTest::newRow("IFO palette") << "VTS_01_0.IFO"
                               << "ifo" << false << "Command_LoadPalette";
  // Taken for its extension although the contents are no palette: the drop still returns true, and
  // the state must change, be it only by a message.
  QTest::newRow("rejected palette") << "broken.pal"
                                    << "text" << false << "Command_LoadPalette";
  QTest::newRow("picture") << "back.png"
                           << "png" << false << "Command_GetGraphics";
  QTest::newRow("picture with Shift") << "back.JPG"
                                      << "png" << true << "Command_GetGraphics";
  QTest::newRow("text file") << "notes.txt"
                             << "text" << false << "";
  // A copy of the sample, refused all the same: the name decides, not the contents.
  QTest::newRow("no extension") << "sup"
                                << "sample" << false << "";
}

void tst_Drop::dropActsAsItsCommand() {
  QFETCH(QString, file);
  QFETCH(QString, contents);
  QFETCH(bool, shift);
  QFETCH(QString, command);
  DropHarness dropped, clicked;
  std::string path;
  const std::string name = file.toStdString();
  if (contents == "sample") path = dropped.copySample(name);
  if (contents == "second") {
    path = dropped.dir.File(name);
    QFile::copy(kSecondSample, QString::fromStdString(path));
  }
  if (contents == "vobsub") {
    SubtitleStore loaded;
    ScriptedInteraction quiet;
    LoadPrimaryImage(ReadBytes(kSecondSample.toStdString()), loaded, quiet, {});
    path = dropped.dir.File(name);
    const VobSubWritten written = WriteVobSub(path, loaded, Chosen().Colors, 720, 576, "de");
    QVERIFY2(written.ok, written.error.c_str());
  }
  if (contents == "pal") path = dropped.dir.WriteText(name, PalFileText(Chosen()));
  if (contents == "rgb") path = dropped.dir.WriteText(name, "0 0 0\n255 0 0\n");
  if (contents == "ifo") path = dropped.dir.WriteText(name, IfoText(Chosen()));
  if (contents == "text") path = dropped.dir.WriteText(name, "not a palette\n");
  if (contents == "png") {
    path = dropped.dir.File(name);
    QImage picture(360, 288, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 200));
    // The format is named because one row's file is back.JPG, from which Qt would otherwise choose
    // JPEG.
    QVERIFY(picture.save(QString::fromStdString(path), "PNG"));
  }
  // Only the Shift rows that load a secondary use the answer; for the others it stays in the
  // queue, which state() does not show.
  for (DropHarness* h : {&dropped, &clicked}) {
    h->ui.messages.clear();
    h->ui.inputAnswers.push_back("-30");  // the secondary offset
  }
  const QImage before = dropped.picture();
  const QStringList initial = dropped.state();

  QCOMPARE(dropped.drop(path, shift ? Qt::ShiftModifier : Qt::NoModifier), !command.isEmpty());
  if (command.isEmpty()) {
    QCOMPARE(Same(dropped.state(), dropped, clicked), Same(clicked.state(), dropped, clicked));
    QCOMPARE(dropped.picture(), before);
    return;
  }
  // The same file through the command's dialog; a picture is then chosen as background.
  clicked.ui.openAnswers.push_back(path);
  clicked.click(command);
  if (command == "Command_GetGraphics") clicked.click("Option_File");
  QCOMPARE(Same(dropped.state(), dropped, clicked), Same(clicked.state(), dropped, clicked));
  QCOMPARE(dropped.picture(), clicked.picture());
  QVERIFY(dropped.state() != initial);  // the drop did something
  if (contents == "png") {
    QCOMPARE(dropped.text("Text_GraphFile").toStdString(), path);
    QCOMPARE(dropped.picture().pixelColor(5, 5), QColor(10, 120, 200));
  }
}

void tst_Drop::refusedWhereTheCommandIsDisabled() {
  DropHarness h;
  const std::string pal = h.dir.WriteText("colours.pal", PalFileText(Chosen()));
  const std::string png = h.dir.File("back.png");
  QImage(16, 16, QImage::Format_RGB32).save(QString::fromStdString(png), "PNG");
  h.ui.openAnswers.push_back(h.dir.File("film.sup"));
  h.ui.inputAnswers.push_back("0");
  h.click("Command_LoadSecond");  // the primary's palette and background are now fixed
  QVERIFY((h.w->Secondary() ? h.w->Secondary()->store.Count() : -1) >= 1);
  const QStringList merged = h.state();
  QVERIFY(!h.drop(pal));
  QVERIFY(!h.drop(png));
  QCOMPARE(h.state(), merged);
}

void tst_Drop::streamOverUnsavedEditsAsks() {
  DropHarness h;
  h.select("ImageCombo3", 5);
  h.click("Command_SetAll");
  // Two subtitles against the sample's seven, so the count tells which stream is loaded.
  const std::string other = h.write("other.sup", Stream({SpuDescription{}, SpuDescription{}}));
  h.ui.saveQuestionAnswers.push_back(MsgAnswer::Cancel);
  // The result is left open: with Cancel the test asks only that the question came and the stream
  // stayed.
  h.drop(other);
  QCOMPARE(h.lastAsked("message").text, std::string("Save changes to film.sup?"));
  QCOMPARE(h.w->Store().Count(), 7);  // Cancel: the edited stream stays
  h.ui.saveQuestionAnswers.push_back(MsgAnswer::Discard);
  QVERIFY(h.drop(other));
  QCOMPARE(h.w->Store().Count(), 2);
}

void tst_Drop::kindByExtension_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("kind");
  // The kinds travel as int, which QTest can store and print without the enum being registered as
  // a metatype.
  const int stream = int(DroppedFile::Stream), palette = int(DroppedFile::Palette);
  const int picture = int(DroppedFile::Picture), other = int(DroppedFile::Other);
  for (const char* p :
       {"/a/film.sup", "/a/FILM.SUP", "/a/film.idx", "/a/film.Sub", "/a/film.mkv", "/a/bd.XML"}) {
    QTest::newRow(p) << p << stream;
  }
  for (const char* p : {"/a/VTS_01_0.IFO", "/a/c.pal", "/a/c.RGB"})
    QTest::newRow(p) << p << palette;
  for (const char* p : {"/a/b.bmp", "/a/b.GIF", "/a/b.jpg", "/a/b.jpeg", "/a/b.PNG"}) {
    QTest::newRow(p) << p << picture;
  }
  // Near misses: the extension on a folder, a name without a dot, another extension after .sup,
  // one cut short, and one close to .mkv.
  for (const char* p :
       {"/a/notes.txt", "/a.sup/film", "/a/sup", "/a/film.sup.bak", "/a/film.su", "/a/film.mks"}) {
    QTest::newRow(p) << p << other;
  }
}

void tst_Drop::kindByExtension() {
  QFETCH(QString, path);
  QFETCH(int, kind);
  // None of these paths is created by the test, so the answer has to come from the text of the
  // path.
  QCOMPARE(int(KindOfDroppedFile(path.toStdString())), kind);
}

QTEST_MAIN(tst_Drop)
#include "drop_test.moc"
