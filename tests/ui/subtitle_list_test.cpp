// The subtitle list beside the view, in the real window offscreen: its cells against the
// streams the tests build, choosing a subtitle by click and key, following the view, several
// rows selected, the pictures, the cells painted as Qt's own delegate paints them and no more
// of the list repainted at a step than its selection changed, and the keys inside its in-place
// editor.
#include <QAbstractItemView>
#include <QHeaderView>
#include <QPaintEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include "stream/timecode.h"
#include "ui/subtitle_list_model.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

class tst_SubtitleList : public QObject {
  Q_OBJECT

 private slots:
  void cells_data();
  void cells();
  void typedTimes_data();
  void typedTimes();
  void besideTheView();
  void clickAndKeysShow();
  void followsTheView();
  void severalSelected();
  void pictures();
  void paintedAsQtPaints_data();
  void paintedAsQtPaints();
  void stepRepaintsTheTwoRows();
  void editorKeepsItsKeys();
  void shiftSelection();
  void forcedAndDelete();
  void deletingTheLastRowsShowsTheNewLastOne();
  void wholeSelectionAfterAnEdit();
  void timesInPlace_data();
  void timesInPlace();
  void undoGoesToTheEdit();
};

namespace {

constexpr int64_t kSecond = 90000;

// Four subtitles 2 s apart from 1 s, the second forced, the third not accepted.
std::vector<uint8_t> ListStream() {
  SpuDescription plain;
  SpuDescription forced;
  forced.forced = true;
  forced.x1 = 10;
  forced.x2 = 729 - 10;  // 710 wide
  forced.y1 = 500;
  forced.y2 = 549;
  return Stream({plain, forced, Invalid(), plain});
}

struct ListHarness : Harness {
  QTableView* table = nullptr;
  explicit ListHarness(const std::vector<uint8_t>& stream = ListStream()) {
    start();
    loadSup(write("list.sup", stream));
    table = c<QTableView>(QStringLiteral("List_Subtitles"));
  }
  QString cell(int row, int column) { return table->model()->index(row, column).data().toString(); }
  QPoint at(int row, int column = SubtitleListModel::kStart) {
    return table->visualRect(table->model()->index(row, column)).center();
  }
  void clickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, mods, at(row));
  }
  // The time stamps of a saved SUP file's packets, read from their headers.
  std::vector<int64_t> savedStarts() {
    ui.saveAnswers.push_back(dir.File("saved.sup"));
    click(QStringLiteral("Command_SaveSup"));
    std::vector<int64_t> starts;
    const std::vector<uint8_t> b = ReadBytes(dir.File("saved.sup"));
    for (size_t at = 0; at + 14 <= b.size();) {
      int64_t pts = 0;
      for (int k = 7; k >= 0; --k) pts = pts << 8 | b[at + 2 + size_t(k)];
      starts.push_back(pts);
      at += 10 + (size_t(b[at + 10]) << 8 | b[at + 11]);  // the SPU size field
    }
    return starts;
  }
  // Types text into the cell's editor and presses Enter; the edit runs from the event loop.
  // The window's shortcuts act while it is active.
  void activate() {
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get())) qFatal("window not active");
  }
  void typeInto(int row, int column, const QString& text) {
    activate();
    const QModelIndex cell = table->model()->index(row, column);
    table->setFocus();
    table->setCurrentIndex(cell);
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = table->findChild<QLineEdit*>();
    if (editor == nullptr) qFatal("no editor");
    editor->selectAll();
    QTest::keyClicks(editor, text);
    const QString before = cell.data().toString();
    const size_t said = ui.messages.size();
    QTest::keyClick(editor, Qt::Key_Return);
    for (int waited = 0;
         waited < 5000 && cell.data().toString() == before && ui.messages.size() == said;
         waited += 10)
      QTest::qWait(10);
  }
  void undo() {
    activate();
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
  }
  void redo() {
    activate();
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  }
  std::vector<int> selectedRows() {
    std::vector<int> rows;
    for (const QModelIndex& i : table->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

}  // namespace

void tst_SubtitleList::cells_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<QStringList>("texts");  // #, Start, End, Duration, Forced, Size
  // The builder's stop delay of 90 units of 1000 ticks: one second.
  QTest::newRow("plain") << 0
                         << QStringList{"1", "00:00:01.000", "00:00:02.000", "1.000", "", "20x4"};
  QTest::newRow("forced") << 1 << QStringList{"2",     "00:00:03.000", "00:00:04.000",
                                              "1.000", "forced",       "710x50"};
}

void tst_SubtitleList::cells() {
  QFETCH(int, row);
  QFETCH(QStringList, texts);
  ListHarness h;
  QCOMPARE(h.table->model()->rowCount(), 4);
  for (int column = 0; column < texts.size(); ++column)
    QCOMPARE(h.cell(row, column), texts[column]);
}

void tst_SubtitleList::typedTimes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qlonglong>("ticks");  // -1: refused
  QTest::newRow("as shown") << "01:02:03.456" << qlonglong((3723 * 1000 + 456) * 90);
  QTest::newRow("minutes") << "2:03.5" << qlonglong((123 * 1000 + 500) * 90);
  QTest::newRow("seconds") << " 75,25 " << qlonglong(75250 * 90);
  QTest::newRow("whole seconds") << "9" << qlonglong(9 * kSecond);
  QTest::newRow("seconds past 59 after minutes") << "1:60" << qlonglong(-1);
  QTest::newRow("minutes past 59 after hours") << "1:60:00" << qlonglong(-1);
  QTest::newRow("four decimals") << "1.2345" << qlonglong(-1);
  QTest::newRow("words") << "soon" << qlonglong(-1);
  QTest::newRow("empty") << "" << qlonglong(-1);
}

void tst_SubtitleList::typedTimes() {
  QFETCH(QString, text);
  QFETCH(qlonglong, ticks);
  const std::optional<int64_t> read = ParseListTime(text);
  QCOMPARE(read.value_or(-1), int64_t(ticks));
  if (read) QCOMPARE(ParseListTime(ListTimeText(*read)).value_or(-1), *read);
}

// Between the view and the column, clear of both; the view keeps the design's size.
void tst_SubtitleList::besideTheView() {
  ListHarness h;
  auto* view = h.c<QWidget>(QStringLiteral("Picture1"));
  auto* panel = h.table->parentWidget();
  QCOMPARE(view->size(), QSize(721, 577));
  QVERIFY(panel->geometry().left() > view->geometry().right());
  QCOMPARE(panel->geometry().top(), view->geometry().top());
  QVERIFY(h.c<QWidget>(QStringLiteral("Command_Prev"))->geometry().left() >
          panel->geometry().right());
  QVERIFY(h.c<QWidget>("WindowBody")->rect().contains(panel->geometry()));
  // Every column of the list shows without scrolling.
  QHeaderView* columns = h.table->horizontalHeader();
  QVERIFY(columns->sectionViewportPosition(SubtitleListModel::kPicture) +
              columns->sectionSize(SubtitleListModel::kPicture) <=
          h.table->viewport()->width());
}

void tst_SubtitleList::clickAndKeysShow() {
  ListHarness h;
  h.clickRow(1);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QCOMPARE(h.text("Text_StartTime"), QString::fromStdString(TimecodeText(3 * kSecond)));
  QVERIFY(h.enabled("Command_Prev") && h.enabled("Command_Next"));
  h.table->setFocus();
  QTest::keyClick(h.table, Qt::Key_Down);
  // The third cannot be shown: the window says so as for Next.
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("?"));
  QTest::keyClick(h.table, Qt::Key_Down);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("4"));
  QVERIFY(!h.enabled("Command_Next"));
  QVERIFY(h.enabled("Command_Prev"));
}

void tst_SubtitleList::followsTheView() {
  ListHarness h;
  QCOMPARE(h.table->currentIndex().row(), 0);
  h.click(QStringLiteral("Command_Next"));
  QCOMPARE(h.table->currentIndex().row(), 1);
  QCOMPARE(h.selectedRows(), std::vector<int>{1});
  h.ui.inputAnswers.push_back("4");
  h.click(QStringLiteral("Command_GoTo"));
  QCOMPARE(h.table->currentIndex().row(), 3);
  QCOMPARE(h.selectedRows(), std::vector<int>{3});
}

// Ctrl clicks select several, each shown in turn, keeping the others.
void tst_SubtitleList::severalSelected() {
  ListHarness h;
  h.clickRow(1);
  h.clickRow(3, Qt::ControlModifier);
  QCOMPARE(h.selectedRows(), (std::vector<int>{1, 3}));
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("4"));
  h.clickRow(0, Qt::ControlModifier);
  QCOMPARE(h.selectedRows(), (std::vector<int>{0, 1, 3}));
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  // Going to one of them keeps them; to another, that one alone is selected.
  h.ui.inputAnswers.push_back("2");
  h.click(QStringLiteral("Command_GoTo"));
  QCOMPARE(h.selectedRows(), (std::vector<int>{0, 1, 3}));
  h.ui.inputAnswers.push_back("3");
  h.click(QStringLiteral("Command_GoTo"));  // not accepted: "?", the list as it was
  QCOMPARE(h.selectedRows(), (std::vector<int>{0, 1, 3}));
  h.click(QStringLiteral("Command_Prev"));  // after "?" the number is 1 again, not shown
  h.ui.inputAnswers.push_back("4");
  h.click(QStringLiteral("Command_GoTo"));
  QCOMPARE(h.selectedRows(), (std::vector<int>{0, 1, 3}));
}

// A subtitle's picture in its cell; one that is not accepted shows the bare ground.
void tst_SubtitleList::pictures() {
  SpuDescription wide;
  wide.x1 = 0;
  wide.x2 = 399;
  wide.y1 = 0;
  wide.y2 = 99;
  // Rows of colour 1 (fill), each line one run to its end.
  wide.top = std::vector<uint8_t>(50 * 2, 0);
  wide.bottom = wide.top;
  for (size_t k = 0; k < wide.top.size(); k += 2) wide.top[k + 1] = wide.bottom[k + 1] = 0x01;
  ListHarness h(Stream({wide, Invalid()}));
  const QImage shown = h.table->model()
                           ->index(0, SubtitleListModel::kPicture)
                           .data(Qt::DecorationRole)
                           .value<QImage>();
  const QImage bare = h.table->model()
                          ->index(1, SubtitleListModel::kPicture)
                          .data(Qt::DecorationRole)
                          .value<QImage>();
  QCOMPARE(shown.size(),
           QSize(SubtitleListModel::kPictureWidth, SubtitleListModel::kPictureHeight));
  QCOMPARE(bare.size(), shown.size());
  const QColor ground = bare.pixelColor(0, 0);
  for (int y = 0; y < bare.height(); ++y)
    for (int x = 0; x < bare.width(); ++x) QCOMPARE(bare.pixelColor(x, y), ground);
  // 400 x 100 fitted into 80 x 24: its middle is picture.
  QVERIFY(shown.pixelColor(shown.width() / 2, shown.height() / 2) != ground);
}

namespace {

// The parts of a widget that were painted, and how often.
struct PaintWatch : QObject {
  int paints = 0;
  QRegion painted;
  explicit PaintWatch(QWidget* watched) { watched->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
};

// Where two pictures of the same size differ, as "x,y" of the first few.
QString Differences(const QImage& a, const QImage& b) {
  QStringList at;
  for (int y = 0; y < a.height() && at.size() < 8; ++y)
    for (int x = 0; x < a.width() && at.size() < 8; ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) at << QStringLiteral("%1,%2").arg(x).arg(y);
  return at.join(QLatin1Char(' '));
}

}  // namespace

void tst_SubtitleList::paintedAsQtPaints_data() {
  QTest::addColumn<int>("startWidth");  // 0: as the list sizes it
  QTest::addColumn<bool>("focused");
  QTest::addColumn<int>("rows");  // 0: the list stream's four
  QTest::addColumn<QString>("locale");
  QTest::newRow("as sized") << 0 << false << 0 << "C";
  QTest::newRow("texts wider than their column") << 40 << false << 0 << "C";
  QTest::newRow("with the focus") << 0 << true << 0 << "C";
  QTest::newRow("numbers in Arabic digits") << 0 << false << 4 << "ar_EG";
  QTest::newRow("numbers in Devanagari digits") << 0 << false << 4 << "mr_IN";
}

// Every cell, selected or not, the forced and the failed one, looks as Qt's own delegate
// draws it: a text that does not fit elided as Qt elides it, the focus frame where Qt has it.
void tst_SubtitleList::paintedAsQtPaints() {
  QFETCH(int, startWidth);
  QFETCH(bool, focused);
  QFETCH(int, rows);
  QFETCH(QString, locale);
  ListHarness h(rows > 0 ? Stream(std::vector<SpuDescription>(size_t(rows))) : ListStream());
  h.table->setLocale(QLocale(locale));
  if (startWidth > 0) h.table->setColumnWidth(SubtitleListModel::kStart, startWidth);
  h.clickRow(1);
  h.clickRow(3, Qt::ControlModifier);
  if (rows > 0) h.table->scrollToBottom();
  if (focused) {
    h.activate();
    h.table->setFocus();
  }
  QTest::qWait(0);
  const QImage ours = h.table->viewport()->grab().toImage();
  QAbstractItemDelegate* kept = h.table->itemDelegate();
  QStyledItemDelegate qt;
  h.table->setItemDelegate(&qt);
  const QImage theirs = h.table->viewport()->grab().toImage();
  h.table->setItemDelegate(kept);
  QVERIFY2(ours == theirs, qPrintable(Differences(ours, theirs)));
}

// Next repaints the row left and the row shown, not the rest of the list or its header.
void tst_SubtitleList::stepRepaintsTheTwoRows() {
  ListHarness h;
  // The window opens with the keyboard on the list; the click below would take it to Next,
  // and the list repaints whole as it loses the focus. That comes first, with the load's paints.
  h.c<QWidget>(QStringLiteral("Command_Next"))->setFocus();
  QTest::qWait(0);
  PaintWatch rows(h.table->viewport());
  PaintWatch header(h.table->horizontalHeader()->viewport());
  h.click(QStringLiteral("Command_Next"));
  QTest::qWait(0);
  QRegion changed;
  for (int row : {0, 1}) {
    changed += h.table->visualRect(h.table->model()->index(row, 0)) |
               h.table->visualRect(h.table->model()->index(row, SubtitleListModel::kPicture));
  }
  QVERIFY(rows.paints >= 1);
  QVERIFY2(
      changed.boundingRect().contains(rows.painted.boundingRect()),
      qPrintable(QStringLiteral("painted %1 rows high").arg(rows.painted.boundingRect().height())));
  QCOMPARE(header.paints, 0);
}

// Inside the in-place editor the arrows and Home/End move the text cursor, not the view.
void tst_SubtitleList::editorKeepsItsKeys() {
  ListHarness h;
  h.w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(h.w.get()));
  h.clickRow(1);
  const QModelIndex start = h.table->model()->index(1, SubtitleListModel::kStart);
  h.table->setFocus();
  h.table->setCurrentIndex(start);
  QTest::keyClick(h.table, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(h.table->indexWidget(start));
  if (editor == nullptr) editor = h.table->findChild<QLineEdit*>();
  QVERIFY(editor != nullptr);
  QCOMPARE(editor->text(), QStringLiteral("00:00:03.000"));
  QVERIFY(editor->hasFocus());
  QTest::keyClick(editor, Qt::Key_End);
  QCOMPARE(editor->cursorPosition(), 12);
  QTest::keyClick(editor, Qt::Key_Left);
  QCOMPARE(editor->cursorPosition(), 11);
  QTest::keyClick(editor, Qt::Key_Home);
  QCOMPARE(editor->cursorPosition(), 0);
  QTest::keyClick(editor, Qt::Key_Right);
  QCOMPARE(editor->cursorPosition(), 1);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QTest::keyClick(editor, Qt::Key_Escape);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
}

// Shift… moves the selected subtitles and nothing else; undo and redo put them back and
// forth, and the saved file carries the new time stamps.
void tst_SubtitleList::shiftSelection() {
  ListHarness h;
  h.clickRow(0);
  h.clickRow(1, Qt::ControlModifier);
  h.ui.inputAnswers.push_back("+0.5");
  h.click(QStringLiteral("List_Shift"));
  QCOMPARE(h.cell(0, SubtitleListModel::kStart), QStringLiteral("00:00:01.500"));
  QCOMPARE(h.cell(1, SubtitleListModel::kEnd), QStringLiteral("00:00:04.500"));
  QCOMPARE(h.cell(3, SubtitleListModel::kStart), QStringLiteral("00:00:07.000"));
  QCOMPARE(h.selectedRows(), (std::vector<int>{0, 1}));
  QVERIFY(h.w->isWindowModified());
  QCOMPARE(h.text("Text_StartTime"), QString::fromStdString(TimecodeText(3 * kSecond + 45000)));
  h.undo();
  QCOMPARE(h.cell(0, SubtitleListModel::kStart), QStringLiteral("00:00:01.000"));
  QVERIFY(!h.w->isWindowModified());
  h.redo();
  QCOMPARE(h.cell(1, SubtitleListModel::kStart), QStringLiteral("00:00:03.500"));
  QCOMPARE(h.savedStarts(), (std::vector<int64_t>{135000, 315000, 450000, 630000}));

  // A time that is none, and a shift the stream cannot take: said, nothing changed.
  h.ui.inputAnswers.push_back("soon");
  h.click(QStringLiteral("List_Shift"));
  QVERIFY(h.messaged("Illegal time!"));
  h.ui.inputAnswers.push_back("-5");
  h.click(QStringLiteral("List_Shift"));
  QVERIFY(h.ui.messages.back().find("subtitle 1 would start at -") != std::string::npos);
  QCOMPARE(h.cell(0, SubtitleListModel::kStart), QStringLiteral("00:00:01.500"));
  QVERIFY(h.enabled("List_Shift") && h.enabled("List_Forced") && h.enabled("List_Delete"));
}

// Forced sets the flag on the selection unless all of it has it, then clears it; Delete drops
// the selection; each is one undo step, and the saved file holds the result.
void tst_SubtitleList::forcedAndDelete() {
  ListHarness h;
  h.clickRow(0);
  h.clickRow(1, Qt::ControlModifier);
  h.click(QStringLiteral("List_Forced"));
  QCOMPARE(h.cell(0, SubtitleListModel::kForced), h.cell(1, SubtitleListModel::kForced));
  QVERIFY(h.w->Store()[0].forced && h.w->Store()[1].forced);
  h.click(QStringLiteral("List_Forced"));
  QVERIFY(!h.w->Store()[0].forced && !h.w->Store()[1].forced);
  h.undo();
  QVERIFY(h.w->Store()[0].forced && h.w->Store()[1].forced);

  h.clickRow(3);
  h.click(QStringLiteral("List_Delete"));
  QCOMPARE(h.w->Store().Count(), 3);
  QCOMPARE(h.table->model()->rowCount(), 3);
  QCOMPARE(h.savedStarts(), (std::vector<int64_t>{90000, 270000, 450000}));
  h.undo();
  QCOMPARE(h.w->Store().Count(), 4);
  h.undo();
  QVERIFY(!h.w->Store()[0].forced && h.w->Store()[1].forced);
  QVERIFY(h.w->isWindowModified());  // against the file saved after the delete
}

// The subtitle on view went with the last rows: the new last one shows, and steps still work
// (it used to show nothing, with Prev and Next off, as if every subtitle had gone).
void tst_SubtitleList::deletingTheLastRowsShowsTheNewLastOne() {
  ListHarness h(Stream(std::vector<SpuDescription>(6)));
  h.clickRow(4);
  h.clickRow(5, Qt::ShiftModifier);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("6"));
  h.click(QStringLiteral("List_Delete"));
  QCOMPARE(h.w->Store().Count(), 4);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("4"));
  QVERIFY(h.enabled("Command_Prev") && !h.enabled("Command_Next"));
  h.undo();
  QCOMPARE(h.w->Store().Count(), 6);
  QVERIFY(h.enabled("Command_Next"));
}

// An edit of every subtitle keeps them selected as one range: Qt's selection answers in time
// growing with its ranges, and a range a row made each step and each read of the selection as
// long as the stream (an edit of 6,000 took a second to read the list again).
void tst_SubtitleList::wholeSelectionAfterAnEdit() {
  ListHarness h(Stream(std::vector<SpuDescription>(50)));
  h.clickRow(1);
  h.table->selectAll();
  h.click(QStringLiteral("List_Forced"));
  QVERIFY(h.w->Store()[0].forced && h.w->Store()[49].forced);
  QCOMPARE(h.selectedRows().size(), size_t(50));
  QCOMPARE(h.table->selectionModel()->selection().size(), 1);
  // Rows apart stay apart.
  h.clickRow(2);
  h.clickRow(3, Qt::ControlModifier);
  h.clickRow(5, Qt::ControlModifier);
  h.click(QStringLiteral("List_Forced"));
  QCOMPARE(h.selectedRows(), (std::vector<int>{2, 3, 5}));
  QCOMPARE(h.table->selectionModel()->selection().size(), 2);
}

void tst_SubtitleList::timesInPlace_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QStringList>("times");  // the row's start, end and duration afterwards
  QTest::addColumn<QString>("refusal");
  QTest::newRow("start") << int(SubtitleListModel::kStart) << "00:00:02.250"
                         << QStringList{"00:00:02.250", "00:00:03.250", "1.000"} << "";
  QTest::newRow("end") << int(SubtitleListModel::kEnd) << "3.5"
                       << QStringList{"00:00:03.000", "00:00:03.500", "0.500"} << "";
  QTest::newRow("start past the next one")
      << int(SubtitleListModel::kStart) << "00:00:06"
      << QStringList{"00:00:03.000", "00:00:04.000", "1.000"} << "subtitle 2 would start";
  QTest::newRow("end before the start")
      << int(SubtitleListModel::kEnd) << "00:00:02.000"
      << QStringList{"00:00:03.000", "00:00:04.000", "1.000"} << "subtitle 2 would stop";
}

// Start and End typed into the second subtitle's cells.
void tst_SubtitleList::timesInPlace() {
  QFETCH(int, column);
  QFETCH(QString, typed);
  QFETCH(QStringList, times);
  QFETCH(QString, refusal);
  ListHarness h;
  h.clickRow(1);
  h.typeInto(1, column, typed);
  QCOMPARE((QStringList{h.cell(1, SubtitleListModel::kStart), h.cell(1, SubtitleListModel::kEnd),
                        h.cell(1, SubtitleListModel::kDuration)}),
           times);
  QCOMPARE(h.cell(0, SubtitleListModel::kStart), QStringLiteral("00:00:01.000"));
  if (!refusal.isEmpty()) {
    QVERIFY(h.ui.messages.back().find(refusal.toStdString()) != std::string::npos);
    QVERIFY(!h.w->isWindowModified());
    return;
  }
  QCOMPARE(h.text("Text_StartTime"),
           QString::fromStdString(TimecodeText(*ParseListTime(times[0]))));
  h.undo();
  QCOMPARE(h.cell(1, column), column == SubtitleListModel::kStart ? QStringLiteral("00:00:03.000")
                                                                  : QStringLiteral("00:00:04.000"));
}

// Undo and redo of an edit of another subtitle show that subtitle.
void tst_SubtitleList::undoGoesToTheEdit() {
  ListHarness h;
  h.clickRow(1);
  h.typeInto(1, SubtitleListModel::kEnd, "3.5");
  h.clickRow(3);
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("4"));
  h.undo();
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QCOMPARE(h.table->currentIndex().row(), 1);
  h.clickRow(0);
  h.redo();
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QCOMPARE(h.cell(1, SubtitleListModel::kDuration), QStringLiteral("0.500"));
}

QTEST_MAIN(tst_SubtitleList)
#include "subtitle_list_test.moc"
