// File > Export text… in the real window, on Blu-ray streams of known text (tools/text_pictures
// through the PGS writer): the file is the one tivrano-cli ocr writes for each format, and the
// report its closing line; the stream's language is offered, a missing one says the CLI's
// message; a file is replaced only when the user says so; Cancel leaves no file behind; the
// text read shows under the view for the subtitle on view.
// Needs Tesseract's English data (skipped without).

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "ocr/recognizer.h"
#include "pgs/pgs_writer.h"
#include "text_pictures.h"
#include "vobsub/vobsub.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

struct Known {
  int64_t start;
  std::optional<int64_t> end;
  std::vector<std::string> lines;
  bool italic = false, forced = false;
};

// Times off the millisecond grid, two lines, an italic one, a forced one, one without an end.
const std::vector<Known> kKnown = {
    {90123, 274567, {"Where were you last night?"}},
    {370001, 500044, {"We waited until midnight,", "and then we went home."}, false, true},
    {600089, std::nullopt, {"She never came back."}, true},
};

std::string WriteKnownStream(const TempDir& dir, const std::string& name, int repeats = 1) {
  PgsStreamWriter writer(PgsWriteOptions{});
  int64_t shift = 0;
  for (int r = 0; r < repeats; ++r, shift += 900000) {
    for (const Known& k : kKnown) {
      tools::TextStyle style;
      style.italic = k.italic;
      Picture p = tools::DrawTextPicture(k.lines, style);
      p.x = (1920 - p.width) / 2;
      p.y = 1000 - p.height;
      const std::optional<int64_t> end = k.end ? std::optional<int64_t>(*k.end + shift) : k.end;
      writer.Add(PgsSubtitle{k.start + shift, end, k.forced, &p, nullptr});
    }
  }
  return dir.Write(name, writer.Finish());
}

struct CliRun {
  int exitCode = -1;
  std::string out, err;
};

CliRun RunCli(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(TIVRANO_CLI), args);
  CliRun r;
  if (!p.waitForFinished(120000)) return r;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Chomped(std::string line) {
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

bool EnglishInstalled() {
  std::string error;
  return ocr::Recognizer::Open("eng", &error) != nullptr;
}

void ExportText(Harness& h) {
  h.w->findChild<QAction*>(QStringLiteral("Action_ExportText"))->trigger();
}

QStringList FilesIn(const TempDir& dir) {
  return QDir(Q(dir.path())).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class tst_ExportTextWindow : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void writesWhatTheCliWrites_data();
  void writesWhatTheCliWrites();
  void replacesAFileOnlyWhenTold();
  void offersTheStreamsLanguageAndSaysWhatIsMissing();
  void cancelLeavesNoFile();
  void textUnderTheViewFollowsTheSubtitleOnView();
};

void tst_ExportTextWindow::init() {
  if (!EnglishInstalled()) QSKIP("no Tesseract data for English");
}

void tst_ExportTextWindow::writesWhatTheCliWrites_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("filter");  // the save dialog's filter: SubRip, WebVTT, ASS
  QTest::newRow("srt") << "out.srt" << 0;
  QTest::newRow("webvtt") << "out.vtt" << 1;
  QTest::newRow("ass") << "out.ass" << 2;
  QTest::newRow("the name's extension over the filter") << "out.vtt" << 0;
}

void tst_ExportTextWindow::writesWhatTheCliWrites() {
  QFETCH(QString, name);
  QFETCH(int, filter);
  Harness h;
  h.start();
  const std::string sup = WriteKnownStream(h.dir, "known.sup");
  const std::string out = h.dir.File(name.toStdString());
  const CliRun cli = RunCli({"ocr", Q(sup), "-o", Q(out)});
  QVERIFY2(cli.exitCode == 0, cli.err.c_str());
  const std::vector<uint8_t> expected = ReadBytes(out);
  QVERIFY(!expected.empty());
  QVERIFY(QFile::remove(Q(out)));

  h.loadSup(sup);
  QCOMPARE(h.w->Store().Count(), 3);
  h.ui.saveAnswers.push_back(out);
  h.ui.saveFilterAnswers.push_back(filter);
  h.ui.inputAnswers.push_back("eng");
  h.ui.messages.clear();
  ExportText(h);
  QCOMPARE(h.lastAsked("save").text, h.dir.File("known.srt"));
  QCOMPARE(h.ui.filters.back(), std::string("SubRip (*.srt)|WebVTT (*.vtt)|ASS (*.ass)"));
  QCOMPARE(h.ui.inputDefaults.back(), std::string("eng"));
  QCOMPARE(ReadBytes(out), expected);
  QCOMPARE(h.ui.messages, std::vector<std::string>{Chomped(cli.out)});
}

void tst_ExportTextWindow::replacesAFileOnlyWhenTold() {
  Harness h;
  h.start();
  h.loadSup(WriteKnownStream(h.dir, "known.sup"));
  const std::string out = h.dir.WriteText("old.srt", "kept\n");
  // No: the dialog comes again on the refused name, and is cancelled.
  h.ui.saveAnswers = {out, ""};
  h.ui.yesNoAnswers.push_back(MsgAnswer::No);
  ExportText(h);
  QVERIFY(h.messaged("old.srt already exists.\r\nDo you want to replace it?"));
  QCOMPARE(h.lastAsked("save").text, out);
  QVERIFY(h.ui.inputDefaults.empty());
  QCOMPARE(ReadBytes(out), std::vector<uint8_t>({'k', 'e', 'p', 't', '\n'}));
  // Yes: replaced by the text.
  h.ui.saveAnswers = {out};
  h.ui.yesNoAnswers.push_back(MsgAnswer::Yes);
  h.ui.inputAnswers.push_back("en");
  ExportText(h);
  const std::vector<uint8_t> written = ReadBytes(out);
  QVERIFY(std::string(written.begin(), written.end()).find("Where were you last night?") !=
          std::string::npos);
}

void tst_ExportTextWindow::offersTheStreamsLanguageAndSaysWhatIsMissing() {
  Harness h;
  h.start();
  const std::string sup = WriteKnownStream(h.dir, "known.sup");
  SubtitleStore store;
  ScriptedInteraction quiet;
  LoadPrimaryImage(Stream({{}}), store, quiet, {});
  const std::string idx = h.dir.File("film.idx");
  QVERIFY(WriteVobSub(idx, store, Palette::Startup().Colors, 720, 576, "fr").ok);
  h.loadSup(idx);
  const std::string out = h.dir.File("film.srt");
  h.ui.saveAnswers = {out, out};
  h.ui.inputAnswers = {"x", "zzz"};
  ExportText(h);  // "x" is no language
  ExportText(h);  // "zzz" has no data
  QCOMPARE(h.ui.inputDefaults, (std::vector<std::string>{"fra", "fra"}));
  const CliRun cli = RunCli({"ocr", Q(idx), "-o", Q(out), "--lang", "zzz"});
  QCOMPARE(cli.exitCode, 1);
  QCOMPARE(h.ui.messages.back(), Chomped(cli.err));
  QCOMPARE(h.ui.messages[h.ui.messages.size() - 2],
           std::string("Error: \"x\" names no language; give one such as eng, deu or fr"));
  QVERIFY(!QFile::exists(Q(out)));
  // Another stream that names no language: English.
  h.loadSup(sup);
  h.ui.saveAnswers = {out};
  ExportText(h);
  QCOMPARE(h.ui.inputDefaults.back(), std::string("eng"));
}

void tst_ExportTextWindow::cancelLeavesNoFile() {
  Harness h;
  h.start();
  h.loadSup(WriteKnownStream(h.dir, "long.sup", 40));
  const QStringList before = FilesIn(h.dir);
  const std::string out = h.dir.File("long.srt");
  h.ui.saveAnswers = {out};
  h.ui.inputAnswers = {"eng"};
  h.ui.messages.clear();
  // Cancel is clicked as soon as the progress dialog shows: the window's events go on while
  // the stream is read.
  bool clicked = false;
  QTimer watch;
  connect(&watch, &QTimer::timeout, this, [&] {
    auto* progress = h.w->findChild<QProgressDialog*>();
    if (clicked || !progress || !progress->isVisible()) return;
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    clicked = true;
  });
  watch.start(5);
  ExportText(h);
  watch.stop();
  QVERIFY(clicked);
  QVERIFY(h.w->findChild<QProgressDialog*>() == nullptr);
  QVERIFY(!QFile::exists(Q(out)));
  QCOMPARE(FilesIn(h.dir), before);  // no temporary file either
  QCOMPARE(h.ui.messages, std::vector<std::string>{});
  QCOMPARE(h.w->Store().Count(), 120);
}

// The box's paragraphs, an italic one in "<i>" as the SRT writes it.
std::vector<std::string> Shown(QTextEdit* box) {
  std::vector<std::string> lines;
  for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
    const std::string text = b.text().toStdString();
    if (text.empty()) continue;
    lines.push_back(b.begin().fragment().charFormat().fontItalic() ? "<i>" + text + "</i>" : text);
  }
  return lines;
}

void tst_ExportTextWindow::textUnderTheViewFollowsTheSubtitleOnView() {
  Harness h;
  h.start();
  h.loadSup(WriteKnownStream(h.dir, "known.sup"));
  auto* box = h.c<QTextEdit>(QStringLiteral("Text_Recognized"));
  QWidget* view = h.c<QWidget>(QStringLiteral("Picture1"));
  const int fullHeight = view->height();
  QVERIFY(box->isHidden());  // nothing read yet
  // Cancelled: still nothing to show.
  h.ui.saveAnswers = {h.dir.File("a.srt")};
  ExportText(h);
  QVERIFY(box->isHidden());

  h.ui.saveAnswers = {h.dir.File("a.srt")};
  h.ui.inputAnswers = {"eng"};
  ExportText(h);
  QVERIFY(!box->isHidden());
  QVERIFY(box->isReadOnly());
  QVERIFY(view->height() < fullHeight);
  QVERIFY(box->geometry().top() > view->geometry().bottom());
  QCOMPARE(Shown(box), std::vector<std::string>{"Where were you last night?"});
  h.click(QStringLiteral("Command_Next"));
  QCOMPARE(Shown(box),
           (std::vector<std::string>{"We waited until midnight,", "and then we went home."}));
  auto* table = h.c<QTableView>(QStringLiteral("List_Subtitles"));
  table->setCurrentIndex(table->model()->index(2, 0));
  QCOMPARE(h.text(QStringLiteral("Text_SubNum")), QStringLiteral("3"));
  QCOMPARE(Shown(box), std::vector<std::string>{"<i>She never came back.</i>"});

  // A deletion leaves subtitles the text no longer lines up with: it goes.
  h.click(QStringLiteral("List_Delete"));
  QCOMPARE(h.w->Store().Count(), 2);
  QVERIFY(box->isHidden());
  QCOMPARE(view->height(), fullHeight);
  h.w->UndoEdit();
  QCOMPARE(h.w->Store().Count(), 3);
  h.ui.saveAnswers = {h.dir.File("a.srt")};  // replaced: the question's answer is Yes
  h.ui.inputAnswers = {"eng"};
  ExportText(h);
  QCOMPARE(Shown(box), std::vector<std::string>{"<i>She never came back.</i>"});

  // A file that cannot be read gives the text back with the stream; another stream clears it.
  h.loadSup(h.dir.File("missing.sup"));
  QCOMPARE(h.w->Store().Count(), 3);
  QVERIFY(!box->isHidden());
  QCOMPARE(Shown(box), std::vector<std::string>{"<i>She never came back.</i>"});
  h.loadSup(WriteKnownStream(h.dir, "other.sup"));
  QVERIFY(box->isHidden());
  QVERIFY(box->toPlainText().isEmpty());
  QCOMPARE(view->height(), fullHeight);
}

QTEST_MAIN(tst_ExportTextWindow)
#include "export_text_window_test.moc"
