// tivrano-cli render and export: exit statuses, the rendered frame against the view's own
// canvas, and an export that skips a subtitle it cannot show.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cli/cli.h"
#include "platform/scripted_interaction.h"
#include "render/view.h"
#include "stream/timecode.h"
#include "support/spu_builder.h"

using namespace tivrano;
using tivrano::testing::BuildPacket;
using tivrano::testing::BuildSpu;
using tivrano::testing::SpuDescription;
using tivrano::testing::TempDir;

namespace {

// Finds the command by name in the CLI's own table and calls it in-process. An unknown name gives
// -1, which matches no status the tests expect, so a renamed command fails them. QByteArray makes
// the comparison one of text, not of pointers.
int RunCommand(const char* name, const QStringList& args) {
  const auto& commands = cli::Commands();
  const auto it = std::find_if(commands.begin(), commands.end(), [&](const cli::CommandEntry& c) {
    return QByteArray(c.name) == name;
  });
  return it == commands.end() ? -1 : it->run(args);
}

// Both ends are inclusive: x 40 to 59 is 20 pixels and y1 to y1 + 3 is four rows, hence the 20 x 4
// pictures checked below. With valid false the field offsets are left out.
SpuDescription Sub(int y1, bool valid = true) {
  SpuDescription s;
  s.x1 = 40;
  s.x2 = 59;
  s.y1 = y1;
  s.y2 = y1 + 3;
  s.withFields = valid;
  return s;
}

// Three subtitles one second apart; the second has no field offsets and cannot be shown.
std::string WriteStream(const TempDir& dir) {
  // Start times count 90000 to the second, so the packets begin at 1, 2 and 3 s. The last covers
  // rows 470 to 473 and so still fits a 480-line frame.
  std::vector<uint8_t> sup;
  tivrano::testing::Append(sup, BuildPacket(90000, BuildSpu(Sub(100))));
  tivrano::testing::Append(sup, BuildPacket(180000, BuildSpu(Sub(200, false))));
  tivrano::testing::Append(sup, BuildPacket(270000, BuildSpu(Sub(470))));
  return dir.Write("s.sup", sup);
}

// count valid subtitles one second apart, the first at one second.
std::string WriteValidStream(const TempDir& dir, int count) {
  // The file name is fixed, so a second call in the same folder replaces the first stream under an
  // unchanged path; reExportLeavesOnlyTheNewSet depends on that.
  std::vector<uint8_t> sup;
  for (int i = 0; i < count; ++i)
    tivrano::testing::Append(sup, BuildPacket(90000 * (i + 1), BuildSpu(Sub(100 + 10 * i))));
  return dir.Write("s.sup", sup);
}

// lstat looks at the name itself. stat would follow a link to its target and report a regular file
// even if the link were still there.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that cannot be opened reads as empty, so callers compare against text that is not empty.
QByteArray Contents(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Each test works in a TempDir of its own.
class tst_RenderCli : public QObject {
  Q_OBJECT
 private slots:
  void renderStatus_data();
  void renderStatus();
  void renderMatchesTheView();
  void exportSkipsWhatCannotBeShown();
  void exportFailsWhenTheListCannotBeWritten_data();
  void exportFailsWhenTheListCannotBeWritten();
  void exportWholeStream();
  void exportReplacesPlantedLinks();
  void reExportLeavesOnlyTheNewSet();
};

// S, OUT, PIC and NOSUCH are placeholders that renderStatus turns into real paths. Status 2 stands
// for arguments that are refused, 1 for a well-formed request that cannot be carried out.
void tst_RenderCli::renderStatus_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("status");
  QTest::newRow("help") << QStringList{"--help"} << 0;
  QTest::newRow("first") << QStringList{"S", "1", "-o", "OUT"} << 0;
  QTest::newRow("480 lines") << QStringList{"S", "3", "-o", "OUT", "--frame", "480"} << 0;
  QTest::newRow("picture") << QStringList{"S", "1", "-o", "OUT", "--background", "PIC"} << 0;
  QTest::newRow("missing N") << QStringList{"S", "-o", "OUT"} << 2;
  QTest::newRow("N zero") << QStringList{"S", "0", "-o", "OUT"} << 2;
  QTest::newRow("N not a number") << QStringList{"S", "x", "-o", "OUT"} << 2;
  QTest::newRow("no output") << QStringList{"S", "1"} << 2;
  QTest::newRow("odd frame") << QStringList{"S", "1", "-o", "OUT", "--frame", "500"} << 2;
  QTest::newRow("unknown option") << QStringList{"S", "1", "-o", "OUT", "--nope"} << 2;
  QTest::newRow("past the end") << QStringList{"S", "4", "-o", "OUT"} << 1;
  QTest::newRow("cannot be shown") << QStringList{"S", "2", "-o", "OUT"} << 1;
  QTest::newRow("missing stream") << QStringList{"NOSUCH", "1", "-o", "OUT"} << 1;
  QTest::newRow("missing picture")
      << QStringList{"S", "1", "-o", "OUT", "--background", "NOSUCH"} << 1;
  // The stream itself is passed as the background: a file that exists but holds no image.
  QTest::newRow("not a picture") << QStringList{"S", "1", "-o", "OUT", "--background", "S"} << 1;
  QTest::newRow("output folder missing") << QStringList{"S", "1", "-o", "NOSUCH/x.png"} << 1;
}

void tst_RenderCli::renderStatus() {
  QFETCH(QStringList, args);
  QFETCH(int, status);
  TempDir dir;
  const QString stream = QString::fromStdString(WriteStream(dir));
  // Deliberately not the size of a frame: the output must come out 720 pixels wide whatever the
  // picture measures.
  QImage pic(36, 29, QImage::Format_RGB32);
  pic.fill(Qt::darkCyan);
  const QString picture = QString::fromStdString(dir.File("pic.png"));
  QVERIFY(pic.save(picture));
  const QString out = QString::fromStdString(dir.File("out.png"));
  // The first three placeholders must match a whole argument. NOSUCH is matched as a prefix, so
  // that NOSUCH/x.png becomes a file inside a folder that does not exist.
  for (QString& a : args) {
    if (a == "S") a = stream;
    if (a == "OUT") a = out;
    if (a == "PIC") a = picture;
    if (a.startsWith("NOSUCH")) a = QString::fromStdString(dir.File(a.toStdString()));
  }
  QCOMPARE(RunCommand("render", args), status);
  // Help succeeds without rendering, so it is checked with the failures: none of them may leave an
  // output file behind.
  if (status == 0 && !args.contains("--help")) {
    const QImage img(out);
    // contains looks for a whole argument equal to 480, which here is the value of --frame;
    // without it the frame has 576 lines.
    QCOMPARE(img.size(), QSize(720, args.contains("480") ? 480 : 576));
  } else {
    QVERIFY(!QFile::exists(out));
  }
}

void tst_RenderCli::renderMatchesTheView() {
  TempDir dir;
  const std::string stream = WriteStream(dir);
  const QString out = QString::fromStdString(dir.File("out.png"));
  QCOMPARE(RunCommand("render", {QString::fromStdString(stream), "3", "-o", out}), 0);
  ViewContext ctx;
  const std::vector<uint8_t> spu = BuildSpu(Sub(470));
  // The view takes the packet without its first four bytes. Bytes 2 and 3, high byte first, form
  // the control value: 0x01 0x20 would give 288.
  const ByteSpan body(spu.data() + 4, spu.size() - 4);
  QVERIFY(
      ShowSubtitle(ctx, body, WalkControlSequence(body, (spu[2] << 8) | spu[3]), 270000, stream));
  // This QImage borrows the canvas memory instead of copying it, so ctx must stay alive and
  // undrawn until the comparison is done.
  const QImage canvas(reinterpret_cast<const uchar*>(ctx.canvas.words.data()), ctx.canvas.width,
                      ctx.canvas.height, ctx.canvas.width * 4, QImage::Format_ARGB32);
  // QImage equality also compares formats, and a loaded PNG may arrive in another one, hence the
  // conversion first.
  QVERIFY(QImage(out).convertToFormat(QImage::Format_ARGB32) == canvas);
}

void tst_RenderCli::exportSkipsWhatCannotBeShown() {
  TempDir dir;
  const std::string stream = WriteStream(dir);
  // One subtitle that cannot be shown makes the status 1, yet the other two are still exported, as
  // the checks below require.
  QCOMPARE(RunCommand("export", {QString::fromStdString(stream)}), 1);
  const QStringList pngs =
      QDir(QString::fromStdString(dir.File("s_SubPng"))).entryList(QDir::Files);
  QCOMPARE(pngs, (QStringList{"00+00+01+00.png", "00+00+03+00.png"}));
  QFile list(QString::fromStdString(dir.File("s_spu.xml")));
  QVERIFY(list.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = list.readAll().split('\n');
  QCOMPARE(lines.size(), 7);  // two tags, two lines, two tags, the empty rest after the last LF
  QVERIFY(lines[3].contains(QByteArray("image=\"") + dir.File("s_SubPng/00+00+03+00.png").c_str()));
  QCOMPARE(QImage(QString::fromStdString(dir.File("s_SubPng/00+00+01+00.png"))).size(),
           QSize(20, 4));

  // No stream argument is a usage error (2), while a named stream that does not exist is a failure
  // of the run (1).
  QCOMPARE(RunCommand("export", {}), 2);
  QCOMPARE(RunCommand("export", {QString::fromStdString(dir.File("nosuch.sup"))}), 1);
}

void tst_RenderCli::exportFailsWhenTheListCannotBeWritten_data() {
  QTest::addColumn<int>("subtitles");
  // With one subtitle the list fails on the first and last entry at once; with two, the export has
  // to carry on after a failure.
  QTest::newRow("only the first") << 1;
  QTest::newRow("several") << 2;
}

void tst_RenderCli::exportFailsWhenTheListCannotBeWritten() {
  QFETCH(int, subtitles);
  TempDir dir;
  std::vector<uint8_t> sup;
  // The subtitles differ in start time alone, which is enough to give each picture its own file
  // name.
  for (int i = 0; i < subtitles; ++i)
    tivrano::testing::Append(sup, BuildPacket(90000 * (i + 1), BuildSpu(Sub(100))));
  const std::string stream = dir.Write("s.sup", sup);
  QVERIFY(QDir().mkdir(QString::fromStdString(dir.File("s_spu.xml"))));  // cannot be opened
  QCOMPARE(RunCommand("export", {QString::fromStdString(stream)}), 1);
  // The pictures are still written.
  QCOMPARE(QDir(QString::fromStdString(dir.File("s_SubPng"))).entryList(QDir::Files).size(),
           subtitles);
}

// The pool export: a fresh list in stream order on every run, force="yes" on a forced
// subtitle, a picture of its own for each of three subtitles in one hundredth, and every
// picture decoding to the words the view decodes.
void tst_RenderCli::exportWholeStream() {
  TempDir dir;
  std::vector<SpuDescription> subs;
  std::vector<int64_t> starts;
  for (int i = 0; i < 40; ++i) {
    SpuDescription d = Sub(100 + 5 * i);
    d.x2 = 40 + 7 + i;  // widths 8.. so that rows end in every nibble position
    // The low digit runs from 0 to 14 and the high digit stays 1; the opacity below steps its high
    // digit from 8 to E. Cycles of 15 and 7 vary the pairings over the 40 subtitles.
    d.color1 = static_cast<uint8_t>(0x10 + (i % 15));
    d.alpha0 = static_cast<uint8_t>(0x8F + (i % 7) * 0x10);
    d.forced = i == 5;
    d.top = {0x00, 0x01, 0x12, 0x30};
    // Ten rows of which the fields reach six: the rest stays transparent.
    if (i == 7) d.y2 = d.y1 + 9;
    subs.push_back(d);
    starts.push_back(90000 * (i + 1));
  }
  // A hundredth is 900 ticks. starts[10] is 990000, exactly 11 s, so 990200 and 990400 give the
  // same timecode, and the stream stays in ascending order.
  starts[11] = starts[10] + 200;  // the same hundredth as number 11
  starts[12] = starts[10] + 400;  // and a third one
  // The later ones of a hundredth take a suffix.
  auto pngOf = [&](size_t i) {
    // i counts from zero: index 10 comes first and keeps the plain name, 11 and 12 get _2 and _3.
    const std::string suffix = i == 11 ? "_2" : i == 12 ? "_3" : "";
    return dir.File("s_SubPng/" + TimecodeFileName(starts[i]) + suffix + ".png");
  };
  std::vector<uint8_t> sup;
  for (size_t i = 0; i < subs.size(); ++i)
    tivrano::testing::Append(sup, BuildPacket(starts[i], BuildSpu(subs[i])));
  const std::string stream = dir.Write("s.sup", sup);
  const QString list = QString::fromStdString(dir.File("s_spu.xml"));

  for (int run = 0; run < 2; ++run) {  // the second run must not double the list
    QCOMPARE(RunCommand("export", {QString::fromStdString(stream)}), 0);
    QFile f(list);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Forty entries, two opening tags, two closing tags and the empty piece after the final line
    // feed.
    QCOMPARE(lines.size(), 40 + 5);
    QCOMPARE(lines.first(), QByteArray("<subpictures>\r"));
    QCOMPARE(lines[lines.size() - 2], QByteArray("</subpictures>\r"));
    for (int i = 0; i < 40; ++i) {
      // Splitting at LF leaves the CR on each line, so it is added here. Sub does not set a stop
      // delay; the 90 has to agree with the builder's default.
      const std::string want = ExportListLine(starts[size_t(i)], 90, pngOf(size_t(i)), 40,
                                              static_cast<int16_t>(100 + 5 * i), i == 5) +
                               "\r";
      QCOMPARE(lines[2 + i].toStdString(), want);
    }
  }
  // Still 40 after two runs: the second must reuse the names, the suffixed ones included, rather
  // than add further suffixes.
  QCOMPARE(QDir(QString::fromStdString(dir.File("s_SubPng"))).entryList(QDir::Files).size(), 40);

  ViewContext ctx;
  for (size_t i = 0; i < subs.size(); ++i) {
    const std::vector<uint8_t> spu = BuildSpu(subs[i]);
    const ByteSpan body(spu.data() + 4, spu.size() - 4);
    QVERIFY(ShowSubtitle(ctx, body, WalkControlSequence(body, (spu[2] << 8) | spu[3]), starts[i],
                         stream));
    Picture expected;
    // Decoding reads ctx.State, which the ShowSubtitle call just before filled for this subtitle,
    // so the two must stay in this order.
    QVERIFY(DecodeToPicture(ctx, body, ctx.State, expected));
    const QImage png =
        QImage(QString::fromStdString(pngOf(i))).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(png.size(), QSize(expected.width, expected.height));
    // Has to outlive want, which only points at these words.
    const ArgbImage words = ImageOf(expected);
    const QImage want(reinterpret_cast<const uchar*>(words.words.data()), words.width, words.height,
                      words.width * 4, QImage::Format_ARGB32);
    QVERIFY2(png == want, qPrintable(QString("subtitle %1").arg(i + 1)));
  }
}

// Links planted at a picture's name in the folder of an earlier export and at the list's name
// are replaced by the export's own files; the files they point to stay as they were.
void tst_RenderCli::exportReplacesPlantedLinks() {
  TempDir dir;
  const std::string stream = WriteValidStream(dir, 2);
  const std::string victimPng = dir.WriteText("victim.png", "someone's file\n");
  const std::string victimList = dir.WriteText("victim.xml", "someone's list\n");
  // The folder is made beforehand so that a link can sit at the first picture's name, the timecode
  // of one second.
  QVERIFY(QDir().mkdir(QString::fromStdString(dir.File("s_SubPng"))));
  const std::string png = dir.File("s_SubPng/00+00+01+00.png");
  const std::string list = dir.File("s_spu.xml");
  QCOMPARE(::symlink(victimPng.c_str(), png.c_str()), 0);
  QCOMPARE(::symlink(victimList.c_str(), list.c_str()), 0);

  QCOMPARE(RunCommand("export", {QString::fromStdString(stream)}), 0);
  // Had the export written through a link, the text would be gone from the target.
  QCOMPARE(Contents(victimPng), QByteArray("someone's file\n"));
  QCOMPARE(Contents(victimList), QByteArray("someone's list\n"));
  QVERIFY(IsRegularFile(png));
  QCOMPARE(QImage(QString::fromStdString(png)).size(), QSize(20, 4));
  QVERIFY(IsRegularFile(list));
  QVERIFY(Contents(list).startsWith("<subpictures>\r\n"));
  QCOMPARE(Contents(list).count("<spu "), 2);
}

// An export over the set of a longer stream: the folder holds the new pictures only, and
// nothing of the build is left beside it.
void tst_RenderCli::reExportLeavesOnlyTheNewSet() {
  TempDir dir;
  const QString stream = QString::fromStdString(WriteValidStream(dir, 5));
  QCOMPARE(RunCommand("export", {stream}), 0);
  const QString folder = QString::fromStdString(dir.File("s_SubPng"));
  QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 5);
  // Overwrites s.sup, so the path in stream now leads to two subtitles instead of five.
  WriteValidStream(dir, 2);
  QCOMPARE(RunCommand("export", {stream}), 0);
  // Folders and hidden entries are listed too, so a leftover working file or subfolder would show
  // up.
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
           (QStringList{"00+00+01+00.png", "00+00+02+00.png"}));
  QCOMPARE(Contents(dir.File("s_spu.xml")).count("<spu "), 2);
  QStringList beside = QDir(QString::fromStdString(dir.path()))
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  // A fixed order by character code, independent of locale: '.' sorts before '_', and 'S' before
  // 's'.
  beside.sort(Qt::CaseSensitive);
  QCOMPARE(beside, (QStringList{"s.sup", "s_SubPng", "s_spu.xml"}));
}

// Runs on a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(tst_RenderCli)
#include "tst_render_cli.moc"
