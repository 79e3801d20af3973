// The window's Load/Merge secondary taking a text file (SRT), offscreen: over a Blu-ray PGS
// primary the text is drawn on its frame, over a DVD primary as DVD subtitles; either way the
// merged view shows the primary subtitle with the translation's white letters where the
// offset puts them. A broken SRT file is named with its line and loads no secondary. Over a
// DVD primary the text's colours go into the swatches the primary leaves, so that Save merged
// writes what tivrano-cli merge writes, and come out again with the secondary.

#include <QFile>

#include "cli/cli.h"
#include "palette/palette_writer.h"

#include "pgs_builder.h"
#include "support/screen.h"
#include "ui/picture_box.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

// One subtitle near the bottom of a 1920x1080 frame at 1.0-2.0 s.
std::vector<uint8_t> PgsPrimary() {
  PgsStreamBuilder b(1920, 1080);
  b.Show(90000, {{PgsPlace(0, 0, 500, 960), BandedBitmap(700, 70, 1)}}, SamplePgsPalette())
      .Clear(180000);
  return b.Bytes();
}

// One DVD subtitle near the bottom of the 576-line frame at 1.0 s, shown 1.8 s, its values
// drawn with entries 1..3 (or, of one colour, with entry 1 alone).
std::vector<uint8_t> DvdPrimary(bool oneColour = false) {
  SpuDescription d;
  d.x1 = 200, d.x2 = 519, d.y1 = 520, d.y2 = 559;
  d.stopDelay = 180;
  const Fields f =
      RandomFields(3, 320, 40, oneColour ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2, 3});
  d.top = f.top;
  d.bottom = f.bottom;
  return Stream({d});
}

// Four subtitles whose values 0..3 show entries 0..15 between them, every one opaque.
std::vector<uint8_t> DvdPrimaryUsingEveryEntry() {
  std::vector<SpuDescription> all;
  for (uint8_t e = 0; e < 16; e += 4) {
    SpuDescription d;
    d.x1 = 200, d.x2 = 519, d.y1 = 520, d.y2 = 559;
    d.stopDelay = 180;
    d.color0 = static_cast<uint8_t>((e + 3) << 4 | (e + 2));
    d.color1 = static_cast<uint8_t>((e + 1) << 4 | e);
    d.alpha0 = d.alpha1 = 0xFF;
    const Fields f = RandomFields(e, 320, 40, {0, 1, 2, 3});
    d.top = f.top;
    d.bottom = f.bottom;
    all.push_back(d);
  }
  return Stream(all);
}

// Dark blues, none near the text's white or black: a text mapped to the nearest of them
// would show in neither.
Palette DarkBlues() {
  Palette p;
  for (uint32_t k = 0; k < 16; ++k) p.Colors[k] = (40 + 4 * k) | (60 + 3 * k) << 8 | 140u << 16;
  return p;
}

constexpr char kSrt[] = "1\n00:00:00,900 --> 00:00:02,100\nGood evening\n";

QString Path(const std::string& s) { return QString::fromStdString(s); }

// The pixels of rows [top, bottom) of the canvas that are near white.
int WhiteIn(const QImage& canvas, int top, int bottom) {
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, canvas.height()); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const QRgb p = canvas.pixel(x, y);
      n += qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220;
    }
  return n;
}

}  // namespace

class tst_TextSecondaryWindow : public QObject {
  Q_OBJECT

 private slots:
  void textIsDrawnWhereTheOffsetPutsIt_data();
  void textIsDrawnWhereTheOffsetPutsIt();
  void brokenTextLoadsNoSecondary();
  void saveMergedWritesWhatTheCliWrites_data();
  void saveMergedWritesWhatTheCliWrites();
  void textShowsInItsOwnColours();
  void closingTheTextGivesTheSwatchesBack();
};

void tst_TextSecondaryWindow::textIsDrawnWhereTheOffsetPutsIt_data() {
  QTest::addColumn<bool>("dvd");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("offset");
  QTest::newRow("PGS primary") << false << 1080 << -400;
  QTest::newRow("DVD primary") << true << 576 << -200;
}

// The text's line lies in the lowest tenth of the frame (its bottom margin is 5 %); moved by
// the offset, its white letters show there and not in their own place.
void tst_TextSecondaryWindow::textIsDrawnWhereTheOffsetPutsIt() {
  QFETCH(bool, dvd);
  QFETCH(int, height);
  QFETCH(int, offset);
  Harness h;
  h.start();
  h.loadSup(h.write("primary.sup", dvd ? DvdPrimary() : PgsPrimary()));
  const QImage alone = CanvasImage(h.w->View().canvas).copy();
  h.ui.openAnswers.push_back(h.dir.WriteText("translation.srt", kSrt));
  h.ui.inputAnswers.push_back(std::to_string(offset));
  h.click("Command_LoadSecond");
  QVERIFY(h.w->Secondary().has_value());
  QCOMPARE(h.w->Secondary()->store.Count(), 1);
  QCOMPARE(h.w->Secondary()->store.IsDvd(), dvd);
  QTest::qWait(0);
  const QImage merged = CanvasImage(h.w->View().canvas).copy();
  QCOMPARE(merged.height(), height);
  const int band = height / 10;
  QVERIFY(WhiteIn(alone, height - band + offset, height + offset) == 0);
  QVERIFY2(WhiteIn(merged, height - band + offset, height + offset) > 100,
           qPrintable(QString::number(WhiteIn(merged, height - band + offset, height + offset))));
}

void tst_TextSecondaryWindow::brokenTextLoadsNoSecondary() {
  Harness h;
  h.start();
  h.loadSup(h.write("primary.sup", PgsPrimary()));
  const std::string broken = h.dir.WriteText("broken.srt", "1\n00:00:01,000 -> 00:00:02,000\nx\n");
  h.ui.openAnswers.push_back(broken);
  h.click("Command_LoadSecond");
  QVERIFY(!h.w->Secondary().has_value());
  QVERIFY(h.messaged("Error: " + broken +
                     ": line 2: a broken time line; expected a time line such as 00:00:01,000 "
                     "--> 00:00:02,500"));
  QCOMPARE(h.lastAsked("input").text, std::string());  // no offset asked
}

void tst_TextSecondaryWindow::saveMergedWritesWhatTheCliWrites_data() {
  QTest::addColumn<bool>("everyEntry");
  QTest::addColumn<bool>("paletteLoaded");
  QTest::newRow("start-up palette") << false << false;
  QTest::newRow("palette loaded") << false << true;
  QTest::newRow("primary uses every entry") << true << true;
}

// Save merged with Exact timing ticked and the offset the command line takes by default:
// the same .sup and the same .pal beside it as tivrano-cli merge P T -o OUT writes.
void tst_TextSecondaryWindow::saveMergedWritesWhatTheCliWrites() {
  QFETCH(bool, everyEntry);
  QFETCH(bool, paletteLoaded);
  Harness h;
  h.start();
  const std::string primary =
      h.write("primary.sup", everyEntry ? DvdPrimaryUsingEveryEntry() : DvdPrimary());
  const std::string palette = h.dir.File("blues.rgb");
  QVERIFY(SavePalette(DarkBlues(), palette));
  const std::string srt = h.dir.WriteText("translation.srt", kSrt);
  h.loadSup(primary);
  if (paletteLoaded) {
    h.ui.openAnswers.push_back(palette);
    h.click("Command_LoadPalette");
  }
  h.click("Check_ExactTiming");
  h.ui.openAnswers.push_back(srt);
  h.ui.inputAnswers.push_back("-400");
  h.click("Command_LoadSecond");
  QVERIFY(h.w->Secondary().has_value());
  const std::string warning =
      "Warning: " + primary +
      " uses every palette entry: the text takes the nearest of its colours";
  const bool warned = std::any_of(h.ui.messages.begin(), h.ui.messages.end(),
                                  [&](const std::string& m) { return m.find(warning) == 0; });
  QCOMPARE(warned, everyEntry);
  const std::string windowOut = h.dir.File("window.sup");
  h.ui.saveAnswers.push_back(windowOut);
  h.click("Command_SaveSecond");

  const std::string cliOut = h.dir.File("cli.sup");
  QStringList args{Path(primary), Path(srt), "-o", Path(cliOut)};
  if (paletteLoaded) args << "--palette" << Path(palette);
  QCOMPARE(cli::RunMerge(args), 0);
  QVERIFY(ReadBytes(cliOut).size() > 0);
  QVERIFY(ReadBytes(windowOut) == ReadBytes(cliOut));
  QVERIFY(ReadBytes(h.dir.File("window.pal")).size() > 0);
  QVERIFY(ReadBytes(h.dir.File("window.pal")) == ReadBytes(h.dir.File("cli.pal")));
}

// Over dark blues the text keeps its white letters, in entries the primary leaves, while the
// primary's own rows and swatches stay as they were. The primary has one colour, so that the
// packet's four slots hold both (the text's shade goes into its nearest colour).
void tst_TextSecondaryWindow::textShowsInItsOwnColours() {
  Harness h;
  h.start();
  h.loadSup(h.write("primary.sup", DvdPrimary(true)));
  const std::string palette = h.dir.File("blues.rgb");
  QVERIFY(SavePalette(DarkBlues(), palette));
  h.ui.openAnswers.push_back(palette);
  h.click("Command_LoadPalette");
  h.click("Check_ExactTiming");
  QTest::qWait(0);
  const QImage alone = CanvasImage(h.w->View().canvas).copy();
  const Palette loaded = h.w->View().palette;
  h.ui.openAnswers.push_back(h.dir.WriteText("translation.srt", kSrt));
  h.ui.inputAnswers.push_back("-400");
  h.click("Command_LoadSecond");
  QVERIFY(h.w->Secondary().has_value());
  QTest::qWait(0);
  const QImage merged = CanvasImage(h.w->View().canvas).copy();
  QVERIFY2(WhiteIn(merged, 0, 300) > 100, qPrintable(QString::number(WhiteIn(merged, 0, 300))));
  QCOMPARE(merged.copy(0, 400, 720, 176), alone.copy(0, 400, 720, 176));
  // Entry 1 is the primary's; the text took some of the others.
  QCOMPARE(h.swatch(1), Rgb(loaded.Colors[1]));
  int white = 0;
  for (int k = 0; k < 16; ++k) white += h.swatch(k).lightness() > 220;
  QVERIFY(white >= 1);
}

// The text's colours are part of its load: Close secondary, a new primary, or a cancelled
// offset question leave the swatches as the primary had them.
void tst_TextSecondaryWindow::closingTheTextGivesTheSwatchesBack() {
  Harness h;
  h.start();
  const std::string primary = h.write("primary.sup", DvdPrimary());
  h.loadSup(primary);
  const Palette before = h.w->View().palette;
  const std::string srt = h.dir.WriteText("translation.srt", kSrt);
  auto loadText = [&](const std::string& offset) {
    h.ui.openAnswers.push_back(srt);
    h.ui.inputAnswers.push_back(offset);
    h.click("Command_LoadSecond");
  };
  loadText("-400");
  QVERIFY(h.w->View().palette.Colors != before.Colors);
  loadText("-300");  // a second load starts from the primary's own swatches
  const Palette withText = h.w->View().palette;
  h.c<QAction>("Action_CloseSecondary")->trigger();
  QVERIFY(!h.w->Secondary().has_value());
  QVERIFY(h.w->View().palette.Colors == before.Colors);
  for (int k = 0; k < 16; ++k) QCOMPARE(h.swatch(k), Rgb(before.Colors[k]));

  loadText("-400");
  QVERIFY(h.w->View().palette.Colors == withText.Colors);
  loadText("");  // Cancel: the text loaded before stays, in its colours
  QVERIFY(h.w->Secondary().has_value());
  QVERIFY(h.w->View().palette.Colors == withText.Colors);
  h.loadSup(primary);
  QVERIFY(!h.w->Secondary().has_value());
  QVERIFY(h.w->View().palette.Colors == before.Colors);
}

QTEST_MAIN(tst_TextSecondaryWindow)
#include "text_secondary_window_test.moc"
