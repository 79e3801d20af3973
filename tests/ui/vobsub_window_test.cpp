// VobSub pairs and Matroska tracks in the window: Load SUP opens them with their palette and
// frame, asks which stream of several, and Save SUP and Save merged write VobSub when the
// save dialog's VobSub filter or an .idx name is chosen.

#include <QRadioButton>
#include <QStandardPaths>

#include <QCheckBox>

#include "edit/exact_merge_file.h"
#include "vobsub/vobsub.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

// Drives the real window offscreen through opening and saving VobSub and Matroska subtitles, and
// checks the store, the swatches, the messages and the files on disk. Most inputs are built here:
// SPU descriptions become a stream, the stream fills a store, and the store is written as an
// .idx/.sub pair with sixteen distinct colours, so that a swapped entry shows. Dialog answers have
// to be queued in the harness before the click that asks for them. Saved pairs are read back with
// ReadVobSub, and the exact merge is compared byte for byte with the engine's own output.
std::array<uint32_t, 16> OddPalette() {
  std::array<uint32_t, 16> p{};
  for (uint32_t i = 0; i < 16; ++i) p[i] = RgbWord(10 + i * 15, 200 - i * 7, i * 3);
  return p;
}

// Turns raw stream bytes into the store that the VobSub writers take, without a window; the
// scripted interaction is local and has no answers queued.
SubtitleStore Loaded(const std::vector<uint8_t>& sup) {
  SubtitleStore s;
  ScriptedInteraction quiet;
  LoadPrimaryImage(sup, s, quiet, {});
  return s;
}

// Counts packets by walking their sizes: each has a 10-byte header, then an SPU that begins with
// its own big-endian 16-bit size. An SPU of 100 bytes moves p on by 110. The bound of 14 keeps the
// size read inside the buffer; a tail shorter than that is not counted.
size_t PacketsOf(const FileImage& sup) {
  size_t n = 0;
  for (size_t p = 0; p + 14 <= sup.size(); ++n) p += 10 + ReadBE16(sup.data() + p + 10);
  return n;
}

}  // namespace

class tst_VobSubWindow : public QObject {
  Q_OBJECT
 private slots:
  void opensAPairWithItsPaletteAndFrame();
  void asksWhichStreamOfSeveral_data();
  void asksWhichStreamOfSeveral();
  void saveSupAndSaveMergedWriteVobSub();
  void aVobSubSaveKeepsTheInputsLanguage();
  void opensAMatroskaTrack();
  void exactMergeTakesTheSecondaryPalette();
};

void tst_VobSubWindow::opensAPairWithItsPaletteAndFrame() {
  Harness h;
  h.start();
  const std::string idx = h.dir.File("film.idx");
  const VobSubWritten w = WriteVobSub(idx, Loaded(Stream({{}, {}})), OddPalette(), 720, 480, "en");
  QVERIFY2(w.ok, w.error.c_str());
  // Cleared so that the message checked below can only come from this load, not from start-up.
  h.ui.messages.clear();
  h.loadSup(VobSubSubPath(idx));  // opened by its .sub
  QCOMPARE(h.w->Store().Count(), 2);
  // rfind with position 0 matches only at the start of the text, so the rest of the message is
  // free to vary.
  QVERIFY(!h.ui.messages.empty() && h.ui.messages.back().rfind("Found Subtitles: 2\r\n", 0) == 0);
  for (int k = 0; k < 16; ++k) QCOMPARE(h.swatch(k), Rgb(OddPalette()[k]));
  // The pair was written as 720x480, so the checked option shows that the frame size came from the
  // index.
  QVERIFY(h.c<QRadioButton>("Option_720x480")->isChecked());
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  QCOMPARE(h.ui.filters.back(),
           std::string("Subtitle Files (*.SUP;*.idx;*.sub;*.mkv;*.xml)|SUP Files (*.SUP)|VobSub "
                       "(*.idx;*.sub)|Matroska (*.mkv)|BDN XML (*.xml)"));
}

void tst_VobSubWindow::asksWhichStreamOfSeveral_data() {
  QTest::addColumn<int>("answer");  // the row chosen in the list; -1: cancelled
  QTest::addColumn<int>("count");   // -1: nothing loaded
  QTest::newRow("first") << 0 << 1;
  // Picking stream 1 has to give two subtitles, which tells it apart from stream 0 with its one.
  QTest::newRow("second") << 1 << 2;
  QTest::newRow("cancelled") << -1 << -1;
  QTest::newRow("no such stream") << 7 << -1;
}

void tst_VobSubWindow::asksWhichStreamOfSeveral() {
  QFETCH(int, answer);
  QFETCH(int, count);
  Harness h;
  h.start();
  // Stream 0 holds one subtitle, stream 1 two: the second pair's packs retagged as 0x21.
  const VobSubPair one = BuildVobSub(Loaded(Stream({{}})), OddPalette(), 720, 576, "en");
  const VobSubPair two = BuildVobSub(Loaded(Stream({{}, {}})), OddPalette(), 720, 576, "de");
  std::vector<uint8_t> sub = one.sub, other = two.sub;
  // Walks the 2048-byte packs. In each, 14 bytes of pack header, 6 of start code and length and 3
  // of flags and header length come before the optional header fields, whose size is the last of
  // those 3 bytes. With 5 such bytes the sub-stream number is at p + 28. Skipping that size would
  // overwrite a header byte instead of the number.
  for (size_t p = 0; p < other.size(); p += 2048) {
    const size_t subStream = p + 14 + 6 + 3 + other[p + 14 + 6 + 2];
    other[subStream] = 0x21;
  }
  // The second stream's packs follow the first's, so its index entry has to point at the byte
  // where the first .sub ends.
  sub.insert(sub.end(), other.begin(), other.end());
  std::string idx = one.idx + "id: de, index: 1\n";
  // filepos is hexadecimal: 800 is 2048, the start of the second pack. This holds as long as the
  // first pair's one subtitle fits in a single pack; a larger one would need another position
  // here.
  idx += "timestamp: 00:00:01:000, filepos: " + std::string("000000800\n");
  h.dir.WriteText("two.idx", idx);
  h.write("two.sub", sub);
  // For the cancelled row nothing is queued, and the list question then counts as cancelled.
  if (answer >= 0) h.ui.rowAnswers.push_back(answer);
  const QString before = h.text("Text1");
  h.loadSup(h.dir.File("two.idx"));
  // A list of the streams: number, kind, language, name (an index names none), the count.
  QCOMPARE(h.lastAsked("rows").text, std::string("The file holds several subtitle streams:"));
  using Row = std::vector<std::string>;
  QCOMPARE(h.ui.shownHeaders, (Row{"Number", "Kind", "Language", "Name", "Note"}));
  // The note for stream 1 says one subtitle, in step with its single timestamp line in the index,
  // although loading that stream gives two.
  QCOMPARE(h.ui.shownRows, (std::vector<Row>{{"0", "VobSub", "en", "", "1 subtitle"},
                                             {"1", "VobSub", "de", "", "1 subtitle"}}));
  QCOMPARE(h.ui.shownCurrent, 0);
  QCOMPARE(h.messaged("Illegal number!"), answer == 7);
  // After a cancel or a row that does not exist, the store has to stay empty and the file box has
  // to keep the text it had before the load.
  if (count < 0) {
    QCOMPARE(h.w->Store().Count(), 0);
    QCOMPARE(h.text("Text1"), before);
    return;
  }
  QCOMPARE(h.w->Store().Count(), count);
}

void tst_VobSubWindow::saveSupAndSaveMergedWriteVobSub() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  const int32_t count = h.w->Store().Count();
  // With a single subtitle the packet counts below would prove little about a whole stream being
  // written.
  QVERIFY(count > 1);
  h.ui.saveAnswers.push_back(h.dir.File("out.idx"));
  h.click("Command_SaveSup");
  QCOMPARE(h.ui.filters.back(),
           std::string("SUP Files (*.SUP)|Blu-ray PGS (*.sup)|VobSub (*.idx)"));
  // Reading the pair back checks both files at once: the packets come from the .sub, the colours
  // and language from the .idx.
  const VobSubImage saved = ReadVobSub(h.dir.File("out.idx"), std::nullopt);
  QVERIFY2(saved.ok, saved.error.c_str());
  QCOMPARE(PacketsOf(saved.sup), static_cast<size_t>(count));
  for (int k = 0; k < 16; ++k) QCOMPARE(Rgb(saved.palette[k]), h.swatch(k));

  // The merged stream of the sample over itself, moved up.
  h.ui.openAnswers.push_back(h.copySample("second.sup"));
  h.ui.inputAnswers.push_back("-300");
  h.click("Command_LoadSecond");
  h.ui.saveAnswers.push_back(h.dir.File("merged.idx"));
  h.ui.messages.clear();
  h.click("Command_SaveSecond");
  QCOMPARE(h.ui.filters.back(),
           std::string("SUP Files (*.SUP)|Blu-ray PGS (*.sup)|VobSub (*.idx)"));
  const VobSubImage merged = ReadVobSub(h.dir.File("merged.idx"), std::nullopt);
  QVERIFY2(merged.ok, merged.error.c_str());
  // Only a lower bound: the merged stream may not hold fewer packets than the primary has
  // subtitles, and the exact number is left open.
  QVERIFY(PacketsOf(merged.sup) >= static_cast<size_t>(count));
  QVERIFY(QFile::exists(QString::fromStdString(h.dir.File("merged.sub"))));
}

// The input is German because a language-less stream is saved as English: a save that ignored the
// input's language would pass with an English pair.
void tst_VobSubWindow::aVobSubSaveKeepsTheInputsLanguage() {
  Harness h;
  h.start();
  const std::string idx = h.dir.File("film.idx");
  QVERIFY(WriteVobSub(idx, Loaded(Stream({{}, {}})), OddPalette(), 720, 576, "de").ok);
  h.loadSup(idx);
  h.ui.saveAnswers.push_back(h.dir.File("out.idx"));
  h.click("Command_SaveSup");
  QCOMPARE(QString::fromStdString(ReadVobSub(h.dir.File("out.idx"), std::nullopt).lang),
           QStringLiteral("de"));
  // A stream that names no language is written as English, not as the one before it.
  h.loadSup(h.copySample("film.sup"));
  h.ui.saveAnswers.push_back(h.dir.File("plain.idx"));
  h.click("Command_SaveSup");
  QCOMPARE(QString::fromStdString(ReadVobSub(h.dir.File("plain.idx"), std::nullopt).lang),
           QStringLiteral("en"));
}

void tst_VobSubWindow::opensAMatroskaTrack() {
  // All three tools have to be on the path, or the test is skipped rather than failed. mkvextract
  // is asked for too, although the test does not start it itself.
  for (const char* tool : {"mkvmerge", "mkvextract", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) QSKIP("mkvtoolnix or python3 missing");
  }
  Harness h;
  h.start();
  // Made by the independent tools: spumux's SPUs wrapped by scripts/peers/sup2vobsub, muxed by
  // mkvmerge.
  QProcess p;
  // The tools run in the test's own folder, so the bare names s, s.idx and s.mkv below land there
  // and go away with it.
  p.setWorkingDirectory(QString::fromStdString(h.dir.path()));
  p.start("python3", {TIVRANO_SOURCE_DIR "/scripts/peers/sup2vobsub", kSample, "s"});
  QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
  p.start("mkvmerge", {"-o", "s.mkv", "s.idx"});
  // mkvmerge exits with 1 when it only had warnings and with 2 on an error, so 1 is accepted.
  QVERIFY(p.waitForFinished(60000) && p.exitCode() <= 1);
  h.ui.messages.clear();
  h.loadSup(h.dir.File("s.mkv"));
  QVERIFY(!h.ui.messages.empty() && h.ui.messages.back().rfind("Found Subtitles: 7\r\n", 0) == 0);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  QCOMPARE(h.text("Text1"), QString::fromStdString(h.dir.File("s.mkv")));
}

// A secondary pair with a palette of its own: the window's exact merge maps its colours to
// the primary's entries, as tivrano-cli merge does with the pair's palette.
void tst_VobSubWindow::exactMergeTakesTheSecondaryPalette() {
  // Every entry but the black entry 0 is the same red, which gives the merge a palette plainly
  // unlike the primary's and makes the mapping change the output.
  std::array<uint32_t, 16> reds{};
  reds.fill(RgbWord(250, 10, 10));
  reds[0] = 0;
  Harness h;
  h.start();
  const std::string primaryPath = h.copySample("film.sup");
  const std::string secIdx = h.dir.File("second.idx");
  SubtitleStore second;
  ScriptedInteraction quiet;
  QVERIFY(LoadPrimaryStream(TIVRANO_SAMPLES_DIR "/tivrano-sample-second.sup", second, quiet, {})
              .Loaded());
  QVERIFY(WriteVobSub(secIdx, second, reds, 720, 576, "fr").ok);
  h.loadSup(primaryPath);
  h.c<QCheckBox>("Check_ExactTiming")->setChecked(true);
  h.ui.openAnswers.push_back(secIdx);
  h.ui.inputAnswers.push_back("-400");
  h.click("Command_LoadSecond");
  h.ui.saveAnswers.push_back(h.dir.File("window.sup"));
  h.click("Command_SaveSecond");

  // The same merge by the engine, with and without the pair's palette.
  SubtitleStore primary;
  SubtitleStore secondary;
  LoadHooks hooks;
  // Accepts the first packet offered for show, standing in for the window, which would draw it.
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  QVERIFY(LoadPrimaryStream(primaryPath, primary, quiet, hooks).Loaded());
  QVERIFY(
      LoadSecondaryInput(secIdx, std::nullopt, secondary, primary.subtitles.back().start, quiet, {})
          .Loaded());
  ExactMergeOptions options;
  options.offset = -400;
  // The window loaded no palette file, so the engine gets the start-up colours. Offset and palette
  // have to match what the window used, or the byte comparison fails for reasons unrelated to the
  // secondary palette.
  options.palette = Palette::Startup().Colors;
  WriteExactMergedFile(h.dir.File("plain.sup"), primary, secondary, options, {});
  // The one option that differs between the two engine merges, so any difference between plain.sup
  // and mapped.sup comes from it.
  options.secondaryPalette = reds;
  WriteExactMergedFile(h.dir.File("mapped.sup"), primary, secondary, options, {});
  const auto written = ReadBytes(h.dir.File("window.sup"));
  QVERIFY(!written.empty());
  QCOMPARE(written, ReadBytes(h.dir.File("mapped.sup")));
  // Without this the test would also pass if the pair's palette had no effect at all, since both
  // engine files would then be equal.
  QVERIFY(written != ReadBytes(h.dir.File("plain.sup")));
}

QTEST_MAIN(tst_VobSubWindow)
#include "vobsub_window_test.moc"
