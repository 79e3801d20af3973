// The current-subtitle model: its number as the box shows it, the subtitle it puts on view, and
// the real window keeping it and following it.
#include <QSignalSpy>
#include <QtTest>

#include "stream/loader.h"
#include "ui/current_subtitle.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

class tst_CurrentSubtitle : public QObject {
  Q_OBJECT

 private slots:
  void state_data();
  void state();
  void windowFollowsIt();
};

void tst_CurrentSubtitle::state_data() {
  QTest::addColumn<int>("index");  // -2: failed
  QTest::addColumn<int>("count");  // of the three stored entries
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("number");
  QTest::addColumn<int>("onView");
  QTest::newRow("none") << -1 << 3 << "0" << 0 << -1;
  QTest::newRow("first") << 0 << 3 << "1" << 1 << 0;
  QTest::newRow("last") << 2 << 3 << "3" << 3 << 2;
  QTest::newRow("past the entries") << 3 << 3 << "4" << 4 << -1;
  QTest::newRow("failed") << -2 << 3 << "?" << 0 << -1;
  // Load SUP has the count at 0 while the old stream is still on view.
  QTest::newRow("count 0 during a load") << 1 << 0 << "2" << 2 << 1;
}

void tst_CurrentSubtitle::state() {
  QFETCH(int, index);
  QFETCH(int, count);
  QFETCH(QString, text);
  QFETCH(int, number);
  QFETCH(int, onView);
  ScriptedInteraction quiet;
  SubtitleStore store;
  LoadPrimaryImage(Stream({SpuDescription{}, SpuDescription{}, SpuDescription{}}), store, quiet,
                   {});
  store.counted = count;
  CurrentSubtitle current;
  QSignalSpy spy(&current, &CurrentSubtitle::changed);
  if (index == -2) {
    current.SetFailed();
  } else {
    current.Set(index);
  }
  QCOMPARE(current.Text(), text);
  QCOMPARE(current.Number(), number);
  QCOMPARE(current.OnView(store), onView);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), index == -2 ? -1 : index);
  // A kept state comes back as it was.
  const CurrentSubtitle::State kept = current.Saved();
  current.Set(0);
  current.Restore(kept);
  QCOMPARE(current.Text(), text);
}

// Navigation moves it and the number box shows it; a subtitle that cannot be shown leaves it
// failed, and Next goes on from the first.
void tst_CurrentSubtitle::windowFollowsIt() {
  Harness h;
  h.start();
  h.loadSup(h.write("film.sup", Stream({SpuDescription{}, Invalid(), SpuDescription{}})));
  const CurrentSubtitle& current = h.w->Current();
  QCOMPARE(current.Saved().index, 0);
  QSignalSpy spy(&current, &CurrentSubtitle::changed);
  h.click(QStringLiteral("Command_Next"));
  QVERIFY(current.Failed());
  QCOMPARE(h.text(QStringLiteral("Text_SubNum")), QStringLiteral("?"));
  QCOMPARE(spy.takeLast().at(0).toInt(), -1);
  h.click(QStringLiteral("Command_Next"));
  QCOMPARE(h.text(QStringLiteral("Text_SubNum")), QStringLiteral("1"));
  h.ui.inputAnswers.push_back("3");
  h.click(QStringLiteral("Command_GoTo"));
  QCOMPARE(h.text(QStringLiteral("Text_SubNum")), QStringLiteral("3"));
  QCOMPARE(spy.takeLast().at(0).toInt(), 2);
  QCOMPARE(current.OnView(h.w->Store()), 2);
}

QTEST_MAIN(tst_CurrentSubtitle)
#include "current_subtitle_test.moc"
