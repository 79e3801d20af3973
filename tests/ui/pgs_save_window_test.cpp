// Save SUP and Save merged in the window write Blu-ray PGS when the save dialog's "Blu-ray PGS
// (*.sup)" filter is chosen, and DVD SUP under the DVD filter for the same name.

#include "compose/subtitle_picture.h"
#include "pgs/pgs_decoder.h"
#include "pgs/pgs_reader.h"
#include "platform/file_helpers.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

constexpr int kDvdFilter = 0;
constexpr int kPgsFilter = 1;

SubtitleStore ReadPgs(const std::string& path) {
  SubtitleStore s;
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return s;
  s.bytes = FileImage(*bytes);
  ReadPgsStream(s);
  return s;
}

}  // namespace

class tst_PgsSaveWindow : public QObject {
  Q_OBJECT
 private slots:
  void saveSupWritesPgsUnderItsFilter();
};

void tst_PgsSaveWindow::saveSupWritesPgsUnderItsFilter() {
  Harness h;
  h.start();
  h.loadSup(h.copySample("film.sup"));
  const SubtitleStore& dvd = h.w->Store();
  QVERIFY(dvd.Count() > 1);

  h.ui.saveAnswers.push_back(h.dir.File("dvd.sup"));
  h.ui.saveFilterAnswers.push_back(kDvdFilter);
  h.click("Command_SaveSup");
  QCOMPARE(h.ui.filters.back(),
           std::string("SUP Files (*.SUP)|Blu-ray PGS (*.sup)|VobSub (*.idx)"));
  const auto kept = ReadWholeFile(h.dir.File("dvd.sup"));
  QVERIFY(kept && kept->size() > 2 && (*kept)[0] == 'S' && (*kept)[1] == 'P');

  h.ui.saveAnswers.push_back(h.dir.File("pgs.sup"));
  h.ui.saveFilterAnswers.push_back(kPgsFilter);
  h.click("Command_SaveSup");
  const SubtitleStore pgs = ReadPgs(h.dir.File("pgs.sup"));
  QCOMPARE(pgs.kind, StreamKind::Pgs);
  QCOMPARE(pgs.Count(), dvd.Count());
  const Palette palette;  // the opacities and places are compared, which it does not change
  for (int32_t i = 0; i < dvd.Count(); ++i) {
    QCOMPARE(pgs[i].start, dvd[i].start);
    Picture given, written;
    QVERIFY(DecodeSubtitlePicture(dvd, i, palette, given));
    QVERIFY(DecodeComposition(pgs, i, written));
    QCOMPARE(written.x, given.x);
    QCOMPARE(written.y, given.y);
    QCOMPARE(written.width, given.width);
    QCOMPARE(written.height, given.height);
    for (int y = 0; y < given.height; ++y)
      for (int x = 0; x < given.width; ++x)
        QCOMPARE(AlphaOf(written.WordAt(x, y)), AlphaOf(given.WordAt(x, y)));
  }

  // The merged stream of the sample over itself, moved up, as PGS too.
  h.ui.openAnswers.push_back(h.copySample("second.sup"));
  h.ui.inputAnswers.push_back("-300");
  h.click("Command_LoadSecond");
  h.ui.saveAnswers.push_back(h.dir.File("merged.sup"));
  h.ui.saveFilterAnswers.push_back(kPgsFilter);
  h.click("Command_SaveSecond");
  const SubtitleStore merged = ReadPgs(h.dir.File("merged.sup"));
  QCOMPARE(merged.kind, StreamKind::Pgs);
  QVERIFY(merged.Count() >= dvd.Count());
}

QTEST_MAIN(tst_PgsSaveWindow)
#include "pgs_save_window_test.moc"
