// The window keeps what the user has: a save asks before it replaces a file, and the states
// a session can lose work in, driven through the real window offscreen.
#include <QtTest>

#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

class tst_WindowSafety : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void saveOverAnExistingFileAsks_data();
  void saveOverAnExistingFileAsks();
};

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return {b.begin(), b.end()};
}

int CountAsked(const ScriptedInteraction& ui, const std::string& kind) {
  return static_cast<int>(std::count_if(ui.asked.begin(), ui.asked.end(),
                                        [&](const auto& a) { return a.kind == kind; }));
}

}  // namespace

void tst_WindowSafety::initTestCase() {
  if (!QFile::exists(kSample)) QSKIP("bundled sample stream in samples/ is missing");
}

void tst_WindowSafety::saveOverAnExistingFileAsks_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("target");  // loaded: the stream's own file; other; new
  QTest::addColumn<bool>("replace");    // the answer to the question, where it comes
  QTest::newRow("Save SUP over the loaded file, No") << "Command_SaveSup"
                                                     << "loaded" << false;
  QTest::newRow("Save SUP over the loaded file, Yes") << "Command_SaveSup"
                                                      << "loaded" << true;
  QTest::newRow("Save SUP over another file, No") << "Command_SaveSup"
                                                  << "other.sup" << false;
  QTest::newRow("Save SUP over another file, Yes") << "Command_SaveSup"
                                                   << "other.sup" << true;
  QTest::newRow("Save SUP to a new name") << "Command_SaveSup"
                                          << "new" << true;
  QTest::newRow("Save Palette over a file, No") << "Command_SavePalette"
                                                << "other.pal" << false;
  QTest::newRow("Save Palette over a file, Yes") << "Command_SavePalette"
                                                 << "other.pal" << true;
}

void tst_WindowSafety::saveOverAnExistingFileAsks() {
  QFETCH(QString, button);
  QFETCH(QString, target);
  QFETCH(bool, replace);
  Harness h;
  const std::string loaded = h.copySample("film.sup");
  h.loadSup(loaded);
  std::string path = loaded;
  if (target == "new") path = h.dir.File("new.sup");
  if (target.startsWith("other")) path = h.write(target.toStdString(), {'o', 'l', 'd'});
  const std::vector<uint8_t> before = Bytes(path);
  const bool exists = target != "new";
  const std::string name = path.substr(path.rfind('/') + 1);

  h.ui.saveAnswers.push_back(path);
  h.ui.yesNoAnswers.push_back(replace ? MsgAnswer::Yes : MsgAnswer::No);
  h.click(button);

  QCOMPARE(h.messaged(name + " already exists.\r\nDo you want to replace it?"), exists);
  if (exists && !replace) {
    // No goes back to the dialog, on the refused name; cancelled there, nothing is written.
    QCOMPARE(CountAsked(h.ui, "save"), 2);
    QCOMPARE(h.lastAsked("save").text, path);
    QVERIFY(Bytes(path) == before);
  } else {
    QCOMPARE(CountAsked(h.ui, "save"), 1);
    QVERIFY(!Bytes(path).empty());
    if (target == "other.sup") QCOMPARE(Bytes(path), Bytes(loaded));
    if (target == "other.pal") QVERIFY(Bytes(path) != before);
  }
}

QTEST_MAIN(tst_WindowSafety)
#include "window_safety_test.moc"
