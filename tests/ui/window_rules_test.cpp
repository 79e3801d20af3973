// The window's small rules: number reading of the input boxes, the enabled states after a
// load, the command line, the stored-name path lookup of start-up, and the raw file readers.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "platform/file_helpers.h"
#include "platform/qt_interaction.h"
#include "support/spu_builder.h"
#include "ui/window_rules.h"

using namespace tivrano;

// Checks the window's helper functions directly, without creating a window. Each test is a pair:
// the _data method fills a table of named rows, and Qt Test runs the method of the same name once
// per row, fetching the columns by name. The first four pairs and the filter pair pass plain
// values in and compare what comes back. The path and file reader tests build a temporary folder
// for each row, so rows share no files and can run in any order.
class tst_WindowRules : public QObject {
  Q_OBJECT

 private slots:
  void goToNumber_data();
  void goToNumber();
  void offsetFromAnswer_data();
  void offsetFromAnswer();
  void enablesAfterLoad_data();
  void enablesAfterLoad();
  void startupArgs_data();
  void startupArgs();
  void resolveLongPath_data();
  void resolveLongPath();
  void nameFilter_data();
  void nameFilter();
  void rawReaders_data();
  void rawReaders();
};

void tst_WindowRules::goToNumber_data() {
  QTest::addColumn<QString>("answer");
  QTest::addColumn<int>("expected");  // 0: "Illegal number!"
  QTest::newRow("plain") << "3" << 3;
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; plain rounding up would give
  // 3 for the first.
  QTest::newRow("half to even, down") << "2.5" << 2;
  QTest::newRow("half to even, up") << "3.5" << 4;
  QTest::newRow("above half") << "2.51" << 3;
  QTest::newRow("leading blanks and tail") << "  4 apples" << 4;
  QTest::newRow("not a number") << "abc" << 0;
  QTest::newRow("zero") << "0" << 0;
  // The range is judged after rounding: 0.5 becomes 0, which is below the first subtitle.
  QTest::newRow("half rounds to zero") << "0.5" << 0;
  QTest::newRow("above the count") << "11" << 0;
  QTest::newRow("last") << "10" << 10;
  QTest::newRow("negative") << "-1" << 0;
  // Far beyond a 32-bit integer, so the range has to be judged before the value is narrowed;
  // converting such a double straight to int32_t is undefined.
  QTest::newRow("huge") << "1e300" << 0;
  // Reading stops at the x and leaves 0. strtod would take this as 5, and would accept "inf" in
  // the next row as well.
  QTest::newRow("hex is not read") << "0x5" << 0;
  QTest::newRow("inf is not read") << "inf" << 0;
  // The exponent is read, giving 0.5 and so 0; a reader that stopped at the e would return 5.
  QTest::newRow("exponent") << "5e-1" << 0;
}

void tst_WindowRules::goToNumber() {
  QFETCH(QString, answer);
  QFETCH(int, expected);
  // The count is 10 for all rows, which makes "10" the last valid answer and "11" the first one
  // too high. An empty result is compared as 0, a number no subtitle has.
  const std::optional<int32_t> n = GoToNumber(answer.toStdString(), 10);
  QCOMPARE(n.value_or(0), expected);
}

void tst_WindowRules::offsetFromAnswer_data() {
  QTest::addColumn<QString>("answer");
  QTest::addColumn<int>("expected");
  QTest::newRow("default") << "-400" << -400;
  QTest::newRow("number then text") << "12abc" << 12;
  QTest::newRow("text") << "abc" << 0;
  // An empty answer gives 0 just as "abc" does, so a caller that must tell a cancel from an offset
  // of 0 has to look at the answer itself.
  QTest::newRow("cancelled") << "" << 0;
  QTest::newRow("half to even") << "-2.5" << -2;
  // Values outside the signed 16-bit range stop at its ends. Wrapping instead would turn 40000
  // into -25536 and move the text the wrong way.
  QTest::newRow("above 16 bits") << "40000" << 32767;
  QTest::newRow("below 16 bits") << "-40000" << -32768;
  // Too large even for 32 bits, so the limit has to be applied before any integer conversion.
  QTest::newRow("beyond 32 bits") << "-1e12" << -32768;
}

void tst_WindowRules::offsetFromAnswer() {
  QFETCH(QString, answer);
  QFETCH(int, expected);
  QCOMPARE(int(OffsetFromAnswer(answer.toStdString())), expected);
}

void tst_WindowRules::enablesAfterLoad_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("shown");  // the number on show, 0 for none
  QTest::addColumn<bool>("next");
  QTest::addColumn<bool>("editing");
  QTest::newRow("several, first shown") << 7 << 1 << true << true;
  // Editing needs a subtitle on show, while next and go-to also need a second one to move to.
  QTest::newRow("one, shown") << 1 << 1 << false << true;
  // Three subtitles are held but none is shown, so even moving on stays disabled: the count alone
  // does not enable anything.
  QTest::newRow("first failed") << 3 << 0 << false << false;
  QTest::newRow("nothing loaded") << 0 << 0 << false << false;
  // The number on show can be left from before the cancelled load; with a count of 0 it must not
  // enable editing.
  QTest::newRow("cancelled while 3 on show") << 0 << 3 << false << false;
}

void tst_WindowRules::enablesAfterLoad() {
  QFETCH(int, count);
  QFETCH(int, shown);
  QFETCH(bool, next);
  QFETCH(bool, editing);
  const LoadEnables e = EnablesAfterLoad(count, shown);
  QCOMPARE(e.nextAndGoTo, next);
  QCOMPARE(e.editing, editing);
}

void tst_WindowRules::startupArgs_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("help");
  QTest::addColumn<bool>("version");
  QTest::addColumn<bool>("savePics");
  QTest::addColumn<QString>("path");
  QTest::newRow("none") << QStringList{} << false << false << false << "";
  QTest::newRow("one path") << QStringList{"/a/b.sup"} << false << false << false << "/a/b.sup";
  // The shell has split the path at its blank: the words are joined again with one space and the
  // quotes dropped.
  QTest::newRow("quoted words are one path")
      << QStringList{"\"/my", "subs/b.sup\""} << false << false << false << "/my subs/b.sup";
  // Without quotes the words are joined just the same, giving one text that names no file. The
  // "two paths" row of resolveLongPath shows that looking up such a text finds nothing.
  QTest::newRow("two paths stay one text")
      << QStringList{"/a.sup", "/b.sup"} << false << false << false << "/a.sup /b.sup";
  QTest::newRow("save pics") << QStringList{"--save-pics", "/a.sup"} << false << false << true
                             << "/a.sup";
  QTest::newRow("help opens nothing") << QStringList{"--help"} << true << false << false << "";
  // Help and version win over a path given with them: the path comes back empty, so nothing is
  // opened.
  QTest::newRow("short help") << QStringList{"-h", "/a.sup"} << true << false << false << "";
  QTest::newRow("version opens nothing")
      << QStringList{"--version", "/a.sup"} << false << true << false << "";
  // Options are matched as whole words, so the leading ./ is enough to make this a path.
  QTest::newRow("a file named --help by its path")
      << QStringList{"./--help"} << false << false << false << "./--help";
}

void tst_WindowRules::startupArgs() {
  QFETCH(QStringList, args);
  QFETCH(bool, help);
  QFETCH(bool, version);
  QFETCH(bool, savePics);
  QFETCH(QString, path);
  const StartupArgs a = ParseStartupArgs(args);
  QCOMPARE(a.help, help);
  QCOMPARE(a.version, version);
  QCOMPARE(a.savePics, savePics);
  QCOMPARE(QString::fromStdString(a.path), path);
}

void tst_WindowRules::resolveLongPath_data() {
  QTest::addColumn<QString>("given");     // relative to the temporary folder's root
  QTest::addColumn<QString>("expected");  // the same; "" for nothing
  QTest::newRow("exact") << "Sub Dir/Film.SUP"
                         << "Sub Dir/Film.SUP";
  // The lookup ignores case but returns the names as stored on disk, so the result can differ in
  // spelling from what was given.
  QTest::newRow("case differs") << "sub dir/film.sup"
                                << "Sub Dir/Film.SUP";
  QTest::newRow("dot dot") << "Sub Dir/../Sub Dir/Film.SUP"
                           << "Sub Dir/Film.SUP";
  QTest::newRow("hidden file") << "Sub Dir/.Hidden.sup"
                               << "Sub Dir/.Hidden.sup";
  QTest::newRow("missing file") << "Sub Dir/none.sup"
                                << "";
  QTest::newRow("missing folder") << "Other/Film.SUP"
                                  << "";
  QTest::newRow("two paths") << "Sub Dir/Film.SUP Sub Dir/Film.SUP"
                             << "";
}

void tst_WindowRules::resolveLongPath() {
  QFETCH(QString, given);
  QFETCH(QString, expected);
  testing::TempDir dir;
  // Links in the temporary folder's path are resolved first. The system may report the current
  // folder in resolved form, and the relative lookup below would then differ from the expected
  // text only by the link.
  const std::string root = QDir(QString::fromStdString(dir.path())).canonicalPath().toStdString();
  QVERIFY(QDir().mkpath(QString::fromStdString(root + "/Sub Dir")));
  for (const char* name : {"Film.SUP", ".Hidden.sup"}) {
    QFile f(QString::fromStdString(root + "/Sub Dir/" + name));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  // Nothing found is an empty string, so the root must not be put in front of an empty
  // expectation.
  const std::string want = expected.isEmpty() ? "" : root + "/" + expected.toStdString();
  QCOMPARE(QString::fromStdString(ResolveLongPath(root + "/" + given.toStdString())),
           QString::fromStdString(want));
  // A relative path is taken from the current folder.
  const QString saved = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(root));
  const std::string relative = ResolveLongPath(given.toStdString());
  // The current folder belongs to the whole process. It is put back before the comparison, because
  // a failing QCOMPARE returns at once and would leave later rows in a folder that is deleted.
  QDir::setCurrent(saved);
  QCOMPARE(QString::fromStdString(relative), QString::fromStdString(want));
}

void tst_WindowRules::nameFilter_data() {
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("patterns");
  QTest::addColumn<QString>("filter");
  // The bracketed patterns in the description are replaced by a list separated by spaces, with
  // lower-case forms added after the given ones, since file names may be matched by case.
  QTest::newRow("sup") << "SUP Files (*.SUP)"
                       << "*.SUP"
                       << "SUP Files (*.SUP *.sup)";
  QTest::newRow("palette") << "IFO + Palette Files (*.IFO;*.PAL;*.RGB)"
                           << "*.IFO;*.PAL;*.RGB"
                           << "IFO + Palette Files (*.IFO *.PAL *.RGB *.ifo *.pal *.rgb)";
  // A pattern already in lower case is not listed twice.
  QTest::newRow("no brackets") << "Pictures"
                               << "*.png"
                               << "Pictures (*.png)";
}

void tst_WindowRules::nameFilter() {
  QFETCH(QString, description);
  QFETCH(QString, patterns);
  QFETCH(QString, filter);
  QCOMPARE(BuildNameFilter(description.toStdString(), patterns.toStdString()), filter);
}

void tst_WindowRules::rawReaders_data() {
  QTest::addColumn<QString>("file");  // in a folder holding "five" (bytes 1..5) and "sub/"
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("offset");
  QTest::addColumn<bool>("fromEnd");
  QTest::addColumn<QByteArray>("bytes");  // "none": an empty buffer
  QTest::addColumn<bool>("exists");
  QTest::addColumn<int>("length");
  const QByteArray none("none");
  // For a file that exists the result has the full requested length: 12 bytes asked of 5 give the
  // 5 and then 7 zeros.
  QTest::newRow("short read") << "five" << 12 << 0 << false
                              << QByteArray("\1\2\3\4\5", 5).append(7, '\0') << true << 5;
  QTest::newRow("from the start") << "five" << 2 << 1 << false << QByteArray("\2\3") << true << 5;
  // The offset is the distance from the end: 5 - 2 starts at index 3, which holds the bytes 4 and
  // 5.
  QTest::newRow("counted back from the end")
      << "five" << 2 << 2 << true << QByteArray("\4\5") << true << 5;
  // 5 - 9 lies before the file, so nothing is read and the buffer stays zero; the start is not
  // moved up to 0, which would give 1 and 2.
  QTest::newRow("back past the start")
      << "five" << 2 << 9 << true << QByteArray(2, '\0') << true << 5;
  QTest::newRow("past the end") << "five" << 2 << 9 << false << QByteArray(2, '\0') << true << 5;
  QTest::newRow("missing file") << "none.bin" << 4 << 0 << false << none << false << 0;
  // A folder counts as no file: it does not exist for these readers, has length 0 and gives an
  // empty buffer, not a zero-filled one.
  QTest::newRow("a folder") << "sub" << 4 << 0 << false << none << false << 0;
}

void tst_WindowRules::rawReaders() {
  QFETCH(QString, file);
  QFETCH(int, count);
  QFETCH(int, offset);
  QFETCH(bool, fromEnd);
  QFETCH(QByteArray, bytes);
  QFETCH(bool, exists);
  QFETCH(int, length);
  testing::TempDir dir;
  dir.Write("five", {1, 2, 3, 4, 5});
  QVERIFY(QDir().mkpath(QString::fromStdString(dir.File("sub"))));
  const std::string path = dir.File(file.toStdString());
  const std::string got = ReadFileBytes(path, count, offset, fromEnd);
  // The size is passed along because the bytes can hold zeros, at which a plain C string would
  // end.
  QCOMPARE(QByteArray(got.data(), int(got.size())), bytes == "none" ? QByteArray() : bytes);
  QCOMPARE(FileExists(path), exists);
  QCOMPARE(GetFileLength(path), int64_t(length));
}

// Runs under QCoreApplication, without a display, so a test that needs a widget cannot be added
// here.
QTEST_GUILESS_MAIN(tst_WindowRules)
#include "window_rules_test.moc"
