// The subtitle view: golden frames (checker, picture background, 480 lines, clipping at the
// right edge), the values a show leaves for the controls, invalid subtitles, the export
// (names, list lines, the list-file error, PNG transparency) and the redraw.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <QDateTime>
#include <QPainter>

#include "platform/scripted_interaction.h"
#include "render/view.h"
#include "rle/rle_decoder.h"
#include "support/spu_builder.h"

using namespace tivrano;
using tivrano::testing::BuildPacket;
using tivrano::testing::BuildSpu;
using tivrano::testing::SpuDescription;
using tivrano::testing::TempDir;

namespace {

// The two checker colours as opaque words, alpha in the top byte and then red, green and blue.
constexpr uint32_t kDark = 0xFF3C3C3Cu, kLight = 0xFF787878u;

// An 8-row picture whose lines fit any width:
//   rows 0, 4: 5 px value 1, 10 px value 2, the rest value 3
//   rows 1, 5: value 0 (transparent) throughout
//   rows 2, 6: value 1 throughout
//   rows 3, 7: 1 px value 0, 2 px value 1, the rest value 2
// Colours 3, 2, 1, 0 of the start-up palette; opacities F, 8 (value 2), F, 0.
SpuDescription Shape(int x1, int y1, int width, uint16_t delay = 90) {
  // x2 and y2 are inclusive: x1 = 100 with width 60 ends at 159, and y1 = 400 ends at 407.
  SpuDescription s;
  s.x1 = x1;
  s.x2 = x1 + width - 1;
  s.y1 = y1;
  s.y2 = y1 + 7;
  // One hex digit per pixel value, highest value first: F for 3 and 8 for 2, then F for 1 and 0
  // for 0.
  s.alpha0 = 0xF8;
  s.alpha1 = 0xF0;
  s.stopDelay = delay;
  // The last run of each row extends to the end of the line, which is why the same bytes serve for
  // different widths.
  const std::vector<uint8_t> row0 = {0x15, 0x2A, 0x00, 0x03}, row1 = {0x00, 0x00},
                             row2 = {0x00, 0x01}, row3 = {0x49, 0x00, 0x02};
  // The description comes with rows of its own, which must go before these are appended.
  s.top.clear();
  s.bottom.clear();
  // The top field holds the even rows and the bottom field the odd ones. Two passes give top rows
  // 0, 2, 4, 6 and bottom rows 1, 3, 5, 7.
  for (int i = 0; i < 2; ++i) {
    s.top.insert(s.top.end(), row0.begin(), row0.end());
    s.top.insert(s.top.end(), row2.begin(), row2.end());
    s.bottom.insert(s.bottom.end(), row1.begin(), row1.end());
    s.bottom.insert(s.bottom.end(), row3.begin(), row3.end());
  }
  return s;
}

// Owns the packet bytes. Body is a view into them past the four leading bytes, so it is valid only
// while this object lives; Ctrl joins bytes 2 and 3, high byte first.
struct Shown {
  std::vector<uint8_t> spu;
  ByteSpan Body() const { return ByteSpan(spu.data() + 4, spu.size() - 4); }
  int32_t Ctrl() const { return (spu[2] << 8) | spu[3]; }
};

Shown Make(const SpuDescription& s) { return {BuildSpu(s)}; }

// Takes the same two steps as the program's callers of the view: walk the control sequence, then
// show its result. The name matters to the tests that export, since the output paths derive from
// it.
bool Show(ViewContext& ctx, const Shown& sub, int64_t start = 0, const std::string& name = "") {
  return ShowSubtitle(ctx, sub.Body(), WalkControlSequence(sub.Body(), sub.Ctrl()), start, name);
}

// Reads the scan line as 32-bit words, so the image must be in a 32-bit format; callers convert
// loaded files to ARGB32 first.
uint32_t At(const QImage& img, int x, int y) {
  return reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x];
}
uint32_t At(const ArgbImage& img, int x, int y) { return img.Row(y)[x]; }

// The canvas as a QImage of its own (the golden files are read and written by Qt).
QImage AsImage(const ArgbImage& a) {
  // The constructor only borrows the words. Without copy() the image would change with the next
  // show and dangle once the canvas is gone.
  return QImage(reinterpret_cast<const uchar*>(a.words.data()), a.width, a.height, a.width * 4,
                QImage::Format_ARGB32)
      .copy();
}

// The sizes are compared as well because equal words alone do not prove equal images: 720 x 576
// and 576 x 720 hold the same number.
bool Same(const ArgbImage& a, const ArgbImage& b) {
  return a.width == b.width && a.height == b.height && a.words == b.words;
}

// Overwrites the canvas as a drawer other than the views would, and says so.
void Overwrite(ViewContext& ctx, const PixelRect& part, ArgbWord word) {
  // Clipping to the canvas keeps the fill inside its memory. The clipped rectangle is also what
  // gets reported, so the view learns exactly which pixels no longer hold its background.
  const PixelRect r = part.Intersected(WholeOf(ctx.canvas));
  for (int y = r.y; y < r.Bottom(); ++y) std::fill_n(ctx.canvas.Row(y) + r.x, r.width, word);
  MarkCanvasDrawn(ctx, r);
}

// Always eight digits with leading zeros, so that a word with alpha 0 keeps its columns in a
// failure message.
QString Hex(uint32_t w) { return QString("%1").arg(w, 8, 16, QChar('0')); }

// Compares with a golden PNG of tests/data/render (rewritten when TIVRANO_UPDATE_GOLDEN is
// set). On a mismatch: a map with one character per 16 x 16 cell ('#' where pixels differ)
// and the first differing pixels.
bool MatchesGolden(const QImage& got, const QString& name, int tolerance, QString* why) {
  const QString path = QString(TIVRANO_SOURCE_DIR) + "/tests/data/render/" + name + ".png";
  // After saving, the comparison goes on against the file just written, so an update run still
  // fails if the golden could not be saved or read back.
  if (qEnvironmentVariableIsSet("TIVRANO_UPDATE_GOLDEN")) {
    QDir().mkpath(QFileInfo(path).path());
    got.save(path);
  }
  QImage want(path);
  if (want.isNull()) {
    *why = "missing golden " + path;
    return false;
  }
  want = want.convertToFormat(QImage::Format_ARGB32);
  // Must come before the pixel loops, which run over the size of got and would read outside a
  // smaller golden.
  if (want.size() != got.size()) {
    *why = QString("size %1x%2, golden %3x%4")
               .arg(got.width())
               .arg(got.height())
               .arg(want.width())
               .arg(want.height());
    return false;
  }
  // Compares the four bytes one by one, alpha included. With tolerance 2, 0x80 and 0x82 are close
  // but 0x80 and 0x83 are not.
  auto close = [&](uint32_t a, uint32_t b) {
    for (int sh = 0; sh < 32; sh += 8)
      if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > tolerance) return false;
    return true;
  };
  QStringList firsts;
  QString map;
  int diffs = 0;
  // Adding 15 rounds up so that a partial cell still counts: 576 lines give 36 rows of cells and
  // 720 columns give 45. The inner loops stop at the image edge.
  for (int cy = 0; cy < (got.height() + 15) / 16; ++cy) {
    QString line;
    for (int cx = 0; cx < (got.width() + 15) / 16; ++cx) {
      bool cellDiffers = false;
      for (int y = cy * 16; y < std::min(got.height(), cy * 16 + 16); ++y)
        for (int x = cx * 16; x < std::min(got.width(), cx * 16 + 16); ++x)
          if (!close(At(got, x, y), At(want, x, y))) {
            cellDiffers = true;
            // All differing pixels are counted, but only the first eight are described, in the
            // order of the cells.
            if (++diffs <= 8)
              firsts << QString("(%1,%2) got %3 want %4")
                            .arg(x)
                            .arg(y)
                            .arg(Hex(At(got, x, y)), Hex(At(want, x, y)));
          }
      line += cellDiffers ? '#' : '.';
    }
    map += line + '\n';
  }
  if (diffs == 0) return true;
  *why = QString("%1 pixels differ from %2\n%3%4").arg(diffs).arg(path, map, firsts.join('\n'));
  return false;
}

// A 360 x 288 picture of four coloured quadrants with a white bar across the middle.
std::string WriteBackground(const TempDir& dir) {
  // Half of 720 x 576 each way, so the view has to stretch it by two; the hard colour edges make a
  // shift or a wrong scale visible.
  QImage img(360, 288, QImage::Format_RGB32);
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 360; ++x) {
      uint32_t c =
          x < 180 ? (y < 144 ? 0xFF802020u : 0xFF208020u) : (y < 144 ? 0xFF202080u : 0xFF808020u);
      // Applied after the quadrant is chosen, so the bar covers the border between upper and lower
      // colours at row 144.
      if (y >= 136 && y < 152) c = 0xFFFFFFFFu;
      img.setPixel(x, y, c);
    }
  const std::string path = dir.File("background.bmp");
  img.save(QString::fromStdString(path));
  return path;
}

// Splits at LF and drops empty lines but keeps the CR, so expected lines end in \r. A file that
// cannot be opened gives no lines.
std::vector<std::string> Lines(const std::string& path) {
  QFile f(QString::fromStdString(path));
  std::vector<std::string> out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QByteArray all = f.readAll();
  for (const QByteArray& l : all.split('\n'))
    if (!l.isEmpty()) out.push_back(l.toStdString());
  return out;
}

// Counts subtitle entries only; the tags around them do not contain this text.
size_t SpuLines(const std::string& path) {
  const auto lines = Lines(path);
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("<spu ") != std::string::npos;
  }));
}

// Packets go in in the vector's order, so the first is index 0, the one the redraw test asks for.
SubtitleStore StoreOf(const std::vector<std::vector<uint8_t>>& spus) {
  SubtitleStore store;
  for (const auto& spu : spus) tivrano::testing::AddPacket(store, 0, spu);
  return store;
}

}  // namespace

// Tests that show a subtitle build a ViewContext of their own, because the canvas, the slot values
// and the remembered background live in it and carry over from one show to the next.
class tst_View : public QObject {
  Q_OBJECT
 private slots:
  void golden_data();
  void golden();
  void checkerAndBlend();
  void outsideTheFrame();
  void shownValues_data();
  void shownValues();
  void invalidSubtitle_data();
  void invalidSubtitle();
  void exportNames_data();
  void exportNames();
  void exportLine_data();
  void exportLine();
  void exportWritesListAndTransparentPng();
  void exportReplacesPlantedLinks();
  void listFileError();
  void redrawFromPickers();
  void reusedCanvas_data();
  void reusedCanvas();
  void unreadableBackground_data();
  void unreadableBackground();
  void largeBackgroundReadScaled();
};

// The row name doubles as the file name of the golden image, so renaming a row also means renaming
// its PNG.
void tst_View::golden_data() {
  QTest::addColumn<int>("frameHeight");
  QTest::addColumn<bool>("picture");
  QTest::addColumn<int>("x1");
  QTest::addColumn<int>("y1");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("tolerance");
  QTest::newRow("checker_576") << 576 << false << 100 << 400 << 60 << 0;
  QTest::newRow("picture_576") << 576 << true << 100 << 400 << 60 << 2;  // bilinear stretch
  // Rows 476 to 483 in a 480-line frame: only the first four can be drawn.
  QTest::newRow("checker_480_bottom") << 480 << false << 300 << 476 << 60 << 0;
  // Columns 700 to 739 in a frame 720 wide: the right half of the subtitle is cut off.
  QTest::newRow("checker_clip_x700") << 576 << false << 700 << 200 << 40 << 0;
}

void tst_View::golden() {
  QFETCH(int, frameHeight);
  QFETCH(bool, picture);
  QFETCH(int, x1);
  QFETCH(int, y1);
  QFETCH(int, width);
  QFETCH(int, tolerance);
  TempDir dir;
  ViewContext ctx;
  // The result is dereferenced unchecked, so a data row may only name a frame height that
  // FrameSizeFromLines accepts.
  ctx.frame.size = *FrameSizeFromLines(std::to_string(frameHeight));
  ctx.frame.pictureBackground = picture;
  if (picture) ctx.frame.graphFile = WriteBackground(dir);
  int refreshed = 0;
  // Counts the calls that tell the owner of the canvas to repaint; at least one must follow a
  // show.
  ctx.canvasChanged = [&] { ++refreshed; };
  QVERIFY(Show(ctx, Make(Shape(x1, y1, width))));
  QVERIFY(refreshed > 0);
  QCOMPARE(ctx.canvas.height, frameHeight);
  QString why;
  if (!MatchesGolden(AsImage(ctx.canvas), QTest::currentDataTag(), tolerance, &why)) {
    qWarning().noquote() << why;  // the whole map: QFAIL would cut it short
    QFAIL("frame differs from its golden image (map above)");
  }
}

// Squares are 16 pixels wide, dark where column plus row of squares is even. For (719, 575) that
// is 44 + 35 = 79, odd, so light.
void tst_View::checkerAndBlend() {
  ViewContext ctx;
  QVERIFY(Show(ctx, Make(Shape(100, 400, 60))));
  const ArgbImage& c = ctx.canvas;
  QCOMPARE(At(c, 0, 0), kDark);
  QCOMPARE(At(c, 15, 15), kDark);
  QCOMPARE(At(c, 16, 0), kLight);
  QCOMPARE(At(c, 0, 16), kLight);
  QCOMPARE(At(c, 16, 16), kDark);
  QCOMPARE(At(c, 719, 575), kLight);  // column 44, row 35
  // Row 0: entry 1 opaque, then white at opacity 8 over the light square (column 6, row 25).
  QCOMPARE(At(c, 100, 400), 0xFF03FDFBu);
  // Opacity 8 widens to 8 * 17 = 136 of 255. White contributes 136 and the light square 120 * 119
  // / 255 = 56, together 192 or 0xC0. Five pixels of value 1 come first, so value 2 starts at x =
  // 105.
  QCOMPARE(At(c, 105, 400), 0xFFC0C0C0u);  // 255 * 136 / 255 + 120 * 119 / 255
  // Columns 100 to 104 and 105 to 114 hold the two fixed runs; x = 115 is the first pixel of the
  // run that fills the line.
  QCOMPARE(At(c, 115, 400), 0xFF02FC02u);  // value 3, entry 3, opaque
  QCOMPARE(At(c, 100, 401), kLight);       // value 0 at opacity 0 shows the checker
  // The pixel just left of the picture: square column 6 and row 25 add up to 31, so it must still
  // be light.
  QCOMPARE(At(c, 99, 400), kLight);
  QCOMPARE(At(c, 160, 400), kLight);  // right of the picture (column 10, row 25)
}

void tst_View::outsideTheFrame() {
  // At y1 = 500 a 480-line frame shows no part of the subtitle: the checker alone.
  ViewContext ctx;
  ctx.frame.size = FrameSize::SD480;
  // A subtitle wholly below the frame is valid all the same: the show succeeds and fills in the
  // shown values, y position included.
  QVERIFY(Show(ctx, Make(Shape(100, 500, 60))));
  ViewContext plain;
  plain.frame.size = FrameSize::SD480;
  DrawBackground(plain);
  QVERIFY(Same(ctx.canvas, plain.canvas));
  QCOMPARE(ctx.shown.yPos, std::string("500"));
}

// Each expected duration is delay / 90 seconds cut to hundredths, plus one hundredth: 50 / 90 =
// 0.555 gives .56, 100 / 90 = 1.111 gives 1.12 and 90 / 90 gives 1.01. Below one second there is
// no leading zero.
void tst_View::shownValues_data() {
  QTest::addColumn<int>("delay");
  QTest::addColumn<QString>("duration");
  QTest::newRow("no delay") << 0 << "???";
  QTest::newRow("below one second") << 50 << ".56";
  QTest::newRow("rounded to two decimals") << 100 << "1.12";
  QTest::newRow("whole milliseconds, not a double") << 90 << "1.01";
  QTest::newRow("0xFFFF: no end") << 0xFFFF << "???";
  // The largest delay that still counts as one; the value above it means that no end is given.
  QTest::newRow("0xFFFE: a real delay") << 0xFFFE << "728.16";
}

void tst_View::shownValues() {
  QFETCH(int, delay);
  QFETCH(QString, duration);
  ViewContext ctx;
  // Set beforehand so that the check further down proves a successful show clears it.
  ctx.SuppressRedraw = true;
  // 5582700 / 90000 = 62.03 s, hence the start time 00:01:02.03 expected below.
  QVERIFY(Show(ctx, Make(Shape(120, 400, 33, static_cast<uint16_t>(delay))), 5582700));
  QCOMPARE(QString::fromStdString(ctx.shown.duration), duration);
  QCOMPARE(ctx.shown.startTime, std::string("00:01:02.03"));
  QCOMPARE(ctx.shown.xPos, std::string("120"));
  QCOMPARE(ctx.shown.yPos, std::string("400"));
  QCOMPARE(ctx.shown.width, std::string("33"));
  QCOMPARE(ctx.shown.height, std::string("8"));
  // These arrays are indexed by pixel value, 0 first, the reverse of the digit order in which
  // Shape packs its opacities.
  QCOMPARE(ctx.shown.colorIndex, (std::array<int, 4>{0, 1, 2, 3}));
  QCOMPARE(ctx.shown.opacityText, (std::array<std::string, 4>{"0", "F", "8", "F"}));
  const Palette p = Palette::Startup();
  QCOMPARE(ctx.SlotColor,
           (std::array<uint32_t, 4>{p.Colors[0], p.Colors[1], p.Colors[2], p.Colors[3]}));
  // An opacity digit is doubled into the alpha byte, so 8 becomes 0x88. For opacity 0 the whole
  // word is 0, without the colour underneath.
  QCOMPARE(ctx.SlotARGB,
           (std::array<uint32_t, 4>{0x00000000u, 0xFF03FDFBu, 0x88FFFFFFu, 0xFF02FC02u}));
  QVERIFY(!ctx.SuppressRedraw);
  QCOMPARE(ctx.State.x1, int16_t{120});
  QCOMPARE(ctx.State.x2, int16_t{152});
  QCOMPARE(ctx.State.y2, int16_t{407});
  // SavePics is off, so no picture path may be recorded.
  QVERIFY(ctx.State.pngPath.empty());
}

void tst_View::invalidSubtitle_data() {
  QTest::addColumn<int>("fault");
  QTest::newRow("no SET_DSPXA") << 0;
  QTest::newRow("no SET_COLOR") << 1;
  QTest::newRow("x2 before x1") << 2;
  QTest::newRow("y2 before y1") << 3;
}

void tst_View::invalidSubtitle() {
  QFETCH(int, fault);
  TempDir dir;
  ViewContext ctx;
  const std::string name = dir.File("movie.sup");
  // A good show comes first and supplies the state that the failed one must leave untouched.
  QVERIFY(Show(ctx, Make(Shape(100, 400, 60)), 90000, name));
  const ShownValues before = ctx.shown;
  const auto slotWords = ctx.SlotARGB;
  const ArgbImage canvas = ctx.canvas;
  // Switched on only now, after the good show, so any export file found at the end could come only
  // from the invalid subtitle.
  ctx.SavePics = true;

  // Position, size and opacity all differ from the good subtitle, so a value taken over before the
  // validity check would be noticed.
  SpuDescription bad = Shape(10, 20, 30);
  bad.alpha0 = 0x11;
  switch (fault) {
    case 0: bad.withFields = false; break;
    case 1: bad.withColor = false; break;
    // x2 = 9 against x1 = 10 makes the width 0; the case below has y2 = 18 against y1 = 20, a
    // height of -1.
    case 2: bad.x2 = bad.x1 - 1; break;
    case 3: bad.y2 = bad.y1 - 2; break;
  }
  QVERIFY(!Show(ctx, Make(bad), 180000, name));
  // Stays set after a failed show, whereas shownValues requires a successful one to leave it
  // clear.
  QVERIFY(ctx.SuppressRedraw);
  QCOMPARE(ctx.shown.xPos, before.xPos);
  QCOMPARE(ctx.shown.opacityText, before.opacityText);
  QCOMPARE(ctx.SlotARGB, slotWords);
  QCOMPARE(ctx.State.x1, int16_t{100});
  QVERIFY(Same(ctx.canvas, canvas));
  // Neither the list nor the picture folder may be created for a subtitle that is refused.
  QVERIFY(!QFile::exists(QString::fromStdString(ExportListFile(name))));
  QVERIFY(!QDir(QString::fromStdString(ExportFolder(name))).exists());
}

// The rule behind the rows: the last dot of the file name, unless it is the name's first
// character, starts the extension to strip. A dot in a folder name does not count.
void tst_View::exportNames_data() {
  QTest::addColumn<QString>("stream");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("list");
  QTest::newRow("extension") << "/dvd/movie.sup"
                             << "/dvd/movie_SubPng"
                             << "/dvd/movie_spu.xml";
  QTest::newRow("relative") << "movie.SUP"
                            << "movie_SubPng"
                            << "movie_spu.xml";
  QTest::newRow("multi-byte name") << "/dvd/f\u00e9te.sup"
                                   << "/dvd/f\u00e9te_SubPng"
                                   << "/dvd/f\u00e9te_spu.xml";
  QTest::newRow("five characters") << "a.sup"
                                   << "a_SubPng"
                                   << "a_spu.xml";
  QTest::newRow("short extension") << "/dvd/a.b"
                                   << "/dvd/a_SubPng"
                                   << "/dvd/a_spu.xml";
  QTest::newRow("only the last extension") << "f.part1.sup"
                                           << "f.part1_SubPng"
                                           << "f.part1_spu.xml";
  // No extension to strip: the export stays beside the stream, never in its parent folder.
  QTest::newRow("no extension") << "/dvd/names/x"
                                << "/dvd/names/x_SubPng"
                                << "/dvd/names/x_spu.xml";
  QTest::newRow("dot only in a folder") << "/release.2/film"
                                        << "/release.2/film_SubPng"
                                        << "/release.2/film_spu.xml";
  QTest::newRow("hidden name") << "/dvd/.sup"
                               << "/dvd/.sup_SubPng"
                               << "/dvd/.sup_spu.xml";
  QTest::newRow("short name") << "ab"
                              << "ab_SubPng"
                              << "ab_spu.xml";
}

// Only text is worked on, so the paths in the rows need not exist on disk.
void tst_View::exportNames() {
  QFETCH(QString, stream);
  QFETCH(QString, folder);
  QFETCH(QString, list);
  QCOMPARE(QString::fromStdString(ExportFolder(stream.toStdString())), folder);
  QCOMPARE(QString::fromStdString(ExportListFile(stream.toStdString())), list);
}

// Start times count 90000 to the second. In the first row 62.03 s plus 300 / 90 = 3.33 s gives the
// end 00:01:05.36.
void tst_View::exportLine_data() {
  QTest::addColumn<qint64>("start");
  QTest::addColumn<int>("delay");
  QTest::addColumn<QString>("png");
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("forced");
  QTest::newRow("with end") << qint64(5582700) << 300 << "/dvd/movie_SubPng/00+01+02+03.png"
                            << "    <spu start=\"00:01:02.03\" end=\"00:01:05.36\" "
                               "image=\"/dvd/movie_SubPng/00+01+02+03.png\" xoffset=\"120\" "
                               "yoffset=\"400\" />"
                            << false;
  // Without a usable delay the end attribute is left out altogether instead of being written
  // empty.
  QTest::newRow("no delay, no end") << qint64(90000) << 0 << "m_SubPng/00+00+01+00.png"
                                    << "    <spu start=\"00:00:01.00\" "
                                       "image=\"m_SubPng/00+00+01+00.png\" xoffset=\"120\" "
                                       "yoffset=\"400\" />"
                                    << false;
  QTest::newRow("0xFFFF: no end either") << qint64(90000) << 0xFFFF << "m_SubPng/00+00+01+00.png"
                                         << "    <spu start=\"00:00:01.00\" "
                                            "image=\"m_SubPng/00+00+01+00.png\" xoffset=\"120\" "
                                            "yoffset=\"400\" />"
                                         << false;
  // The ampersand and the quotation mark must be escaped, or the attribute would end early and the
  // list would not parse as XML.
  QTest::newRow("XML characters in the path") << qint64(0) << 0 << "a&b\"c_SubPng/x.png"
                                              << "    <spu start=\"00:00:00.00\" "
                                                 "image=\"a&amp;b&quot;c_SubPng/x.png\" "
                                                 "xoffset=\"120\" yoffset=\"400\" />"
                                              << false;
  QTest::newRow("forced") << qint64(90000) << 0 << "m.png"
                          << "    <spu start=\"00:00:01.00\" image=\"m.png\" xoffset=\"120\" "
                             "yoffset=\"400\" force=\"yes\" />"
                          << true;
}

void tst_View::exportLine() {
  QFETCH(qint64, start);
  QFETCH(int, delay);
  QFETCH(QString, png);
  QFETCH(QString, line);
  QFETCH(bool, forced);
  QCOMPARE(QString::fromStdString(ExportListLine(start, static_cast<uint16_t>(delay),
                                                 png.toStdString(), 120, 400, forced)),
           line);
}

void tst_View::exportWritesListAndTransparentPng() {
  TempDir dir;
  ScriptedInteraction ui;
  ViewContext ctx;
  ctx.SavePics = true;
  const std::string name = dir.File("movie.sup");
  // Delay 0, so the expected line further down has no end attribute.
  const Shown sub = Make(Shape(120, 400, 33, 0));
  QVERIFY(Show(ctx, sub, 5582700, name));
  const std::string png = dir.File("movie_SubPng/00+01+02+03.png");
  QCOMPARE(ctx.State.pngPath, png);

  // Shown again (Reset, or Next then Prev): a second identical line, the same PNG.
  QVERIFY(Show(ctx, sub, 5582700, name));
  const std::string line =
      "    <spu start=\"00:01:02.03\" image=\"" + png + "\" xoffset=\"120\" yoffset=\"400\" />\r";
  // A whole spumux document each time, the new line before the closing tags.
  QCOMPARE(Lines(dir.File("movie_spu.xml")),
           (std::vector<std::string>{"<subpictures>\r", "  <stream>\r", line, line, "  </stream>\r",
                                     "</subpictures>\r"}));
  QVERIFY(ui.messages.empty());

  // The PNG is the subtitle's own rectangle, its words as decoded, alpha 0 included.
  QImage img(QString::fromStdString(png));
  QCOMPARE(img.size(), QSize(33, 8));
  img = img.convertToFormat(QImage::Format_ARGB32);
  Picture decoded;
  // Decodes with the ctx.State that the last show left, so no other subtitle may be shown in
  // between.
  QVERIFY(DecodeToPicture(ctx, sub.Body(), ctx.State, decoded));
  QCOMPARE(QSize(decoded.width, decoded.height), QSize(33, 8));
  // Compared as hex text so that a mismatch prints readable words.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 33; ++x) QCOMPARE(Hex(At(img, x, y)), Hex(decoded.WordAt(x, y)));
  QCOMPARE(At(img, 0, 1), 0u);           // value 0: transparent
  // Row 0 has value 2 from x = 5 to 14. The word keeps its alpha of 0x88, unlike the canvas, where
  // it is blended with the background.
  QCOMPARE(At(img, 6, 0), 0x88FFFFFFu);  // value 2: white at opacity 8
}

// Links planted at the names the export makes up (a picture, the list) are replaced: what
// they point to is neither read nor written.
void tst_View::exportReplacesPlantedLinks() {
  TempDir dir;
  ViewContext ctx;
  ctx.SavePics = true;
  const std::string name = dir.File("movie.sup");
  const std::string victimPng = dir.WriteText("victim.png", "not a picture of the export\n");
  const std::string victimList = dir.WriteText("victim.xml", "a file of someone else\n");
  // Made in advance so that the link can be placed where the first picture will go.
  QVERIFY(QDir().mkdir(QString::fromStdString(dir.File("movie_SubPng"))));
  const std::string png = dir.File("movie_SubPng/00+00+01+00.png");
  const std::string list = dir.File("movie_spu.xml");
  // Checked, because without the links in place the rest of the test would prove nothing.
  QCOMPARE(::symlink(victimPng.c_str(), png.c_str()), 0);
  QCOMPARE(::symlink(victimList.c_str(), list.c_str()), 0);

  QVERIFY(Show(ctx, Make(Shape(120, 400, 33)), 90000, name));
  QCOMPARE(Lines(victimPng), (std::vector<std::string>{"not a picture of the export"}));
  QCOMPARE(Lines(victimList), (std::vector<std::string>{"a file of someone else"}));
  struct stat st {};
  // lstat examines the name itself, so a link that survived would not count as a regular file.
  QCOMPARE(::lstat(png.c_str(), &st), 0);
  QVERIFY(S_ISREG(st.st_mode));
  QCOMPARE(QImage(QString::fromStdString(png)).size(), QSize(33, 8));
  QCOMPARE(::lstat(list.c_str(), &st), 0);
  QVERIFY(S_ISREG(st.st_mode));
  // A single entry, under a fresh opening tag: nothing was carried over from the file the link
  // pointed to.
  QCOMPARE(SpuLines(list), size_t{1});
  QCOMPARE(Lines(list).front(), std::string("<subpictures>\r"));
}

void tst_View::listFileError() {
  TempDir dir;
  ScriptedInteraction ui;
  ViewContext ctx;
  ctx.SavePics = true;
  // Routes the view's notices into the scripted dialogs, where the test can read them back.
  ctx.notify = [&ui](const std::string& m) { ui.Message(m, MsgButtons::Ok, MsgIcon::None); };
  const std::string name = dir.File("movie.sup");
  QVERIFY(QDir().mkdir(QString::fromStdString(dir.File("movie_spu.xml"))));  // cannot be opened
  // The show succeeds even though the list cannot be written; only the notice tells of it.
  QVERIFY(Show(ctx, Make(Shape(120, 400, 33)), 90000, name));
  QVERIFY(Show(ctx, Make(Shape(120, 400, 33)), 180000, name));
  const std::string msg = "Error: Cannot open Spufile " + dir.File("movie_spu.xml") + " !";
  // The notice is repeated for each show that fails to save its line, unlike the one for an
  // unreadable background, which comes once.
  QCOMPARE(ui.messages, (std::vector<std::string>{msg, msg}));
  QVERIFY(QFile::exists(QString::fromStdString(dir.File("movie_SubPng/00+00+01+00.png"))));
  QVERIFY(QFile::exists(QString::fromStdString(dir.File("movie_SubPng/00+00+02+00.png"))));
}

void tst_View::redrawFromPickers() {
  TempDir dir;
  ViewContext ctx;
  const SpuDescription shape = Shape(120, 400, 33);
  const SubtitleStore store = StoreOf({BuildSpu(shape)});
  const std::string name = dir.File("movie.sup");
  ctx.SavePics = true;
  // Start 90000 names the picture 00+00+01+00; the path is kept in ctx.State.pngPath, where the
  // redraws below find it again.
  QVERIFY(ShowSubtitle(ctx, store.Body(0), store[0].control, 90000, name));
  const ArgbImage shown = ctx.canvas;

  // No subtitle on view: nothing is drawn.
  for (const int32_t none : {-1, 1, -2}) {
    // The store holds one subtitle, so 1 is just past the end. The canvas is cleared to 0 first;
    // any redraw would put the opaque checker at (0, 0).
    Overwrite(ctx, WholeOf(ctx.canvas), 0u);
    // First the palette entry for each pixel value, then its opacity from 0 to 15, both starting
    // at value 0. These are the figures that the show itself sets.
    RedrawFromPickers(ctx, store, none, {0, 1, 2, 3}, {0, 15, 8, 15});
    QCOMPARE(At(ctx.canvas, 0, 0), 0u);
  }
  // The pickers as the show left them draw the same frame.
  RedrawFromPickers(ctx, store, 0, {0, 1, 2, 3}, {0, 15, 8, 15});
  QVERIFY(Same(ctx.canvas, shown));

  // New colours: the PNG is written again with them, no new list line.
  RedrawFromPickers(ctx, store, 0, {0, 12, 2, 3}, {0, 15, 15, 15});
  QCOMPARE(ctx.SlotARGB[1], 0xFF828282u);
  QCOMPARE(At(ctx.canvas, 120, 400), 0xFF828282u);
  QImage png(QString::fromStdString(ctx.State.pngPath));
  QCOMPARE(png.convertToFormat(QImage::Format_ARGB32).pixel(0, 0), 0xFF828282u);
  // Several redraws have run with SavePics on, yet the list still holds just the line from the
  // show.
  QCOMPARE(SpuLines(dir.File("movie_spu.xml")), size_t{1});

  // After a cancelled Load SUP (count 0) the old stream is still on view and redraws.
  SubtitleStore cancelled = store;
  // Only the count goes to 0; the packets stay in the store, and the redraw must go by them.
  cancelled.counted = 0;
  Overwrite(ctx, WholeOf(ctx.canvas), 0u);
  RedrawFromPickers(ctx, cancelled, 0, {0, 1, 2, 3}, {0, 15, 8, 15});
  QVERIFY(Same(ctx.canvas, shown));

  // Unticked meanwhile: the redraw saves nothing.
  ctx.SavePics = false;
  // Deleted first, so that finding the file again would prove that the redraw had written it.
  QFile::remove(QString::fromStdString(ctx.State.pngPath));
  RedrawFromPickers(ctx, store, 0, {0, 1, 2, 3}, {0, 15, 8, 15});
  QVERIFY(!QFile::exists(QString::fromStdString(ctx.State.pngPath)));
}

void tst_View::reusedCanvas_data() {
  QTest::addColumn<QString>("before");
  QTest::newRow("another subtitle") << "subtitle";
  QTest::newRow("a write by another drawer") << "foreign";
  QTest::newRow("another frame") << "frame";
  QTest::newRow("another background") << "background";
  QTest::newRow("the picture changed on disk") << "picture";
}

// The background is painted once and copied back where the view drew: after whatever came
// before, a show leaves the canvas as a fresh view's show of the same subtitle does.
void tst_View::reusedCanvas() {
  QFETCH(QString, before);
  TempDir dir;
  const std::string picture = WriteBackground(dir);
  ViewContext ctx;
  // This case alone needs the picture in use from the first show on, so that the view already
  // holds the old version when the file changes.
  if (before == "picture") {
    ctx.frame.pictureBackground = true;
    ctx.frame.graphFile = picture;
  }
  QVERIFY(Show(ctx, Make(Shape(100, 400, 60))));
  if (before == "foreign") {
    // Rows 100 to 149 lie clear of both subtitles, so only the reported rectangle can get them
    // restored.
    Overwrite(ctx, {300, 100, 50, 50}, 0xFFFF0000u);  // as the merged view draws
  } else if (before == "frame") {
    ctx.frame.size = FrameSize::HD1080;
  } else if (before == "background") {
    ctx.frame.pictureBackground = true;
    ctx.frame.graphFile = picture;
  } else if (before == "picture") {
    QImage other(64, 64, QImage::Format_RGB32);
    other.fill(0xFF00A0A0u);
    QVERIFY(other.save(QString::fromStdString(picture)));
    // Moves the modification time five seconds ahead, so that the file counts as changed even when
    // both writes fall within one tick of the file system clock. The time is set on the open file,
    // and ReadWrite keeps its contents.
    QFile file(QString::fromStdString(picture));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                             QFileDevice::FileModificationTime));
  }
  // The remainder keeps x inside the frame: 280 at 720 wide, while a frame wider than 1000 keeps
  // 1000.
  const Shown second = Make(Shape(1000 % ctx.frame.Width(), 200, 40));
  QVERIFY(Show(ctx, second));

  ViewContext fresh;
  fresh.frame = ctx.frame;
  QVERIFY(Show(fresh, second));
  // Compared separately because a mismatch then prints both sizes, where Same would only say
  // false.
  QCOMPARE(QSize(ctx.canvas.width, ctx.canvas.height),
           QSize(fresh.canvas.width, fresh.canvas.height));
  QVERIFY(Same(ctx.canvas, fresh.canvas));
}

void tst_View::unreadableBackground_data() {
  QTest::addColumn<QByteArray>("contents");  // empty: no such file
  QTest::newRow("missing") << QByteArray();
  QTest::newRow("not a picture") << QByteArray("this is no picture at all");
  // The length is given because the bytes include zeros, at which a plain C string would end.
  QTest::newRow("cut short") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
}

// Said once for the choice, and the checker is drawn instead (not a black frame).
void tst_View::unreadableBackground() {
  QFETCH(QByteArray, contents);
  TempDir dir;
  const std::string file = dir.File("background.png");
  if (!contents.isEmpty()) dir.WriteText("background.png", contents.toStdString());
  // The first view keeps the plain checker and serves as the reference for the second.
  ViewContext checker, ctx;
  std::vector<std::string> told;
  ctx.notify = [&told](const std::string& m) { told.push_back(m); };
  ctx.frame.pictureBackground = true;
  ctx.frame.graphFile = file;
  QVERIFY(Show(checker, Make(Shape(100, 400, 60))));
  // Three shows with the same choice of file must produce a single notice.
  for (int step = 0; step < 3; ++step) QVERIFY(Show(ctx, Make(Shape(100, 400, 60))));
  QCOMPARE(told, std::vector<std::string>{"Cannot read the background picture " + file});
  QVERIFY(Same(ctx.canvas, checker.canvas));
}

// A picture beyond the reader's allocation limit is read already scaled to the frame.
void tst_View::largeBackgroundReadScaled() {
  TempDir dir;
  QImage big(1600, 1300, QImage::Format_RGB32);
  big.fill(0xFF2060A0u);
  // The temporary painter is destroyed at the end of the statement, so painting is finished before
  // the image is saved.
  QPainter(&big).fillRect(0, 0, 800, 1300, QColor(0xA0, 0x60, 0x20));  // left half other
  const std::string file = dir.File("large.jpg");
  QVERIFY(big.save(QString::fromStdString(file), "JPEG", 95));
  const int limit = QImageReader::allocationLimit();
  // 1600 * 1300 pixels at four bytes are 8320000 bytes, about twice the limit, so reading at full
  // size is refused.
  QImageReader::setAllocationLimit(4);  // MB: the whole picture needs 8
  ViewContext ctx;
  std::vector<std::string> told;
  ctx.notify = [&told](const std::string& m) { told.push_back(m); };
  ctx.frame.pictureBackground = true;
  ctx.frame.graphFile = file;
  const bool shown = Show(ctx, Make(Shape(100, 400, 60)));
  // The limit applies to the whole process. It is restored before the first QVERIFY, which returns
  // from the function on failure and would leave it lowered for later tests.
  QImageReader::setAllocationLimit(limit);
  QVERIFY(shown);
  QVERIFY(told.empty());
  // JPEG is lossy and the picture is scaled, so each channel may be off by up to 6.
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6 &&
           std::abs(qBlue(a) - qBlue(b)) <= 6;
  };
  // The halves meet at x = 360 in the frame. Both sample points are far from that edge and above
  // the subtitle, which starts at row 400.
  QVERIFY(near(At(ctx.canvas, 50, 100), qRgb(0xA0, 0x60, 0x20)));
  QVERIFY(near(At(ctx.canvas, 650, 100), qRgb(0x20, 0x60, 0xA0)));
}

QTEST_GUILESS_MAIN(tst_View)
#include "tst_view.moc"
