// HD streams in the window: the frame chosen after a load, the whole frame scaled into
// Picture1, the window resized, one paint a step, a 125 % font; and the "forced" label.

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "cli/cli.h"
#include "support/shared_samples.h"
#include "ui/picture_box.h"
#include "window_harness.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

SpuDescription Area(int x1, int y1, int x2, int y2) {
  SpuDescription s;
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  return s;
}

constexpr int kScaleTolerance = 2;

QString CheckedSize(Harness& h) {
  for (const char* name :
       {"Option_720x576", "Option_720x480", "Option_1280x720", "Option_1920x1080"})
    if (h.c<QRadioButton>(name)->isChecked()) return name;
  return {};
}

// The largest difference of a colour channel between two pictures of one size.
int Farthest(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q))});
    }
  return most;
}

// The frame scaled down as Qt's smooth scaling does it, within rounding of the averages.
bool ScaledSmoothly(const QImage& shown, const QImage& canvas, const QRect& frame, QString* why) {
  const QImage want = canvas.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const int most = Farthest(shown.copy(frame), want);
  *why = QString("a channel differs by %1").arg(most);
  return most <= kScaleTolerance;
}

QSize SizeOf(const ArgbImage& canvas) { return {canvas.width, canvas.height}; }

// What a new box of the same size shows for the canvas as it is now: a box that scaled
// only the changed parts again must show exactly that.
QImage Fresh(const ArgbImage& canvas, const QSize& size) {
  PictureBox box;
  box.resize(size);
  box.SetImage(&canvas);
  return box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

int RunRender(const QStringList& args) {
  const auto& commands = cli::Commands();
  const auto it = std::find_if(commands.begin(), commands.end(),
                               [](const auto& c) { return QByteArray(c.name) == "render"; });
  return it == commands.end() ? -1 : it->run(args);
}

}  // namespace

class tst_HdWindow : public QObject {
  Q_OBJECT
 private slots:
  void hdSampleShown_data();
  void hdSampleShown();
  void frameChosenAfterLoad_data();
  void frameChosenAfterLoad();
  void resizedWindow();
  void onePaintPerStep();
  void hdSecondary();
  void forcedLabel();
  void fitsASmallScreen_data();
  void fitsASmallScreen();
};

void tst_HdWindow::hdSampleShown_data() {
  QTest::addColumn<QString>("sample");
  QTest::addColumn<QString>("x");
  QTest::addColumn<QString>("y");
  QTest::newRow("se-nonstandardlength") << "se-nonstandardlength.sup"
                                        << "532"
                                        << "941";
  QTest::newRow("se-stuffing") << "se-stuffing.sup"
                               << "532"
                               << "941";
  QTest::newRow("se-windowstuffing") << "se-windowstuffing.sup"
                                     << "520"
                                     << "874";
  QTest::newRow("srs-example") << "srs-example.sup"
                               << "750"
                               << "916";
}

// The window's frame is the command-line render's (which the peer test holds against
// spuunmux), and Picture1 shows all of it, scaled down smoothly.
void tst_HdWindow::hdSampleShown() {
  QFETCH(QString, sample);
  QFETCH(QString, x);
  QFETCH(QString, y);
  const QString source = QString(TIVRANO_SHARED_SAMPLES) + "/" + sample;
  TIVRANO_NEED_SHARED_QTEST(source.toStdString());
  Harness h;
  h.start();
  h.loadSup(source.toStdString());
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("1"));
  QCOMPARE(CheckedSize(h), QStringLiteral("Option_1920x1080"));
  QCOMPARE(h.text("Text_XPos"), x);  // stream coordinates, not the view's
  QCOMPARE(h.text("Text_YPos"), y);
  const ArgbImage& words = h.w->View().canvas;
  const QImage canvas = CanvasImage(words);  // follows the canvas: the same words
  QCOMPARE(canvas.size(), QSize(1920, 1080));

  const QString rendered = QString::fromStdString(h.dir.File("r.png"));
  QCOMPARE(RunRender({source, "1", "-o", rendered}), 0);
  QCOMPARE(canvas, QImage(rendered).convertToFormat(QImage::Format_ARGB32));

  auto* box = h.c<PictureBox>("Picture1");
  const QRect frame = box->FrameRect();
  QCOMPARE(frame.topLeft(), QPoint(0, 0));
  QCOMPARE(frame.width(), box->width() - 1);  // the width limits a 16:9 frame in the design's box
  QCOMPARE(frame.height(), (frame.width() * 1080 + 960) / 1920);
  const QImage shown = h.picture().convertToFormat(QImage::Format_ARGB32);
  QString why;
  QVERIFY2(ScaledSmoothly(shown, canvas, frame, &why), qPrintable(why));
  QCOMPARE(shown.pixelColor(10, frame.height() + 2), QColor(Qt::black));

  // Stepping on scales only what changed, and shows what a whole new scale shows.
  if (h.w->Store().Count() < 2) return;
  h.click("Command_Next");
  QCOMPARE(h.text("Text_SubNum"), QStringLiteral("2"));
  QCOMPARE(h.picture().convertToFormat(QImage::Format_ARGB32), Fresh(words, box->size()));
  h.click("Command_Prev");
  QCOMPARE(h.picture().convertToFormat(QImage::Format_ARGB32), shown);
}

void tst_HdWindow::frameChosenAfterLoad_data() {
  QTest::addColumn<int>("x2");
  QTest::addColumn<int>("y2");
  QTest::addColumn<QString>("option");
  QTest::addColumn<QSize>("canvas");
  // The user's 720 x 480 stays while everything fits 720 x 576.
  QTest::newRow("fits 576") << 719 << 575 << "Option_720x480" << QSize(720, 480);
  QTest::newRow("one column wider") << 720 << 100 << "Option_1280x720" << QSize(1280, 720);
  QTest::newRow("hd720") << 1279 << 719 << "Option_1280x720" << QSize(1280, 720);
  QTest::newRow("one line past hd720") << 1000 << 720 << "Option_1920x1080" << QSize(1920, 1080);
  QTest::newRow("past every frame") << 1999 << 1099 << "Option_1920x1080" << QSize(1920, 1080);
}

void tst_HdWindow::frameChosenAfterLoad() {
  QFETCH(int, x2);
  QFETCH(int, y2);
  QFETCH(QString, option);
  QFETCH(QSize, canvas);
  Harness h;
  h.start();
  h.click("Option_720x480");
  // The widest picture is the second one: the first alone fits 720 x 576.
  h.loadSup(h.write("s.sup", Stream({Area(100, 400, 119, 403), Area(x2 - 19, y2 - 3, x2, y2)})));
  QCOMPARE(CheckedSize(h), option);
  QCOMPARE(SizeOf(h.w->View().canvas), canvas);  // the first subtitle drawn again in it
  QCOMPARE(h.ui.messages.size(), size_t(1));     // the load report, nothing else
  h.click("Command_Next");
  QCOMPARE(SizeOf(h.w->View().canvas), canvas);
  // A stream that fits 720 x 576 afterwards gets the frame the user chose again.
  h.loadSup(h.write("sd.sup", Stream({Area(100, 400, 119, 403)})));
  QCOMPARE(CheckedSize(h), QStringLiteral("Option_720x480"));
  QCOMPARE(SizeOf(h.w->View().canvas), QSize(720, 480));
}

void tst_HdWindow::resizedWindow() {
  Harness h;
  h.start();
  h.loadSup(h.write("s.sup", Stream({Area(1800, 1000, 1839, 1003)})));
  auto* box = h.c<PictureBox>("Picture1");
  auto* next = h.c<QWidget>("Command_Next");
  auto* duration = h.c<QWidget>("Text_Dur");
  const QSize before = box->size();
  const QRect frameBefore = box->FrameRect();
  const QPoint nextAt = next->pos() - box->geometry().topRight();
  const QPoint durationAt = duration->pos() - box->geometry().topRight();

  h.w->resize(h.w->width() + 400, h.w->height() + 150);
  QCOMPARE(box->size(), before + QSize(400, 150));
  QCOMPARE(next->pos() - box->geometry().topRight(), nextAt);
  QCOMPARE(duration->pos() - box->geometry().topRight(), durationAt);
  QVERIFY(box->FrameRect().width() > frameBefore.width());
  // The picture at the far right edge is inside the grown view too.
  const QImage shown = h.picture().convertToFormat(QImage::Format_ARGB32);
  QString why;
  QVERIFY2(ScaledSmoothly(shown, CanvasImage(h.w->View().canvas), box->FrameRect(), &why),
           qPrintable(why));
  QCOMPARE(shown, Fresh(h.w->View().canvas, box->size()));

  // A 720-wide frame stays pixel for pixel until the box holds it twice.
  h.click("Option_720x576");
  h.click("Command_Reload");
  QCOMPARE(box->FrameRect(), QRect(0, 0, 720, 576));
  h.w->resize(h.w->width() - box->width() + 2 * 720 + 1, h.w->height() + 1000);
  QCOMPARE(box->FrameRect().size(), QSize(1440, 1152));
  const QImage doubled = h.picture().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(doubled.copy(box->FrameRect()), CanvasImage(h.w->View().canvas).scaled(1440, 1152));
}

// A secondary stream that reaches past 720 x 576 where its offset puts it selects the HD
// frame for the merged view.
void tst_HdWindow::hdSecondary() {
  Harness h;
  h.start();
  h.loadSup(h.write("p.sup", Stream({Area(100, 400, 119, 403), Area(100, 400, 119, 403)})));
  QCOMPARE(CheckedSize(h), QStringLiteral("Option_720x576"));
  h.ui.openAnswers.push_back(
      h.write("s.sup", Stream({Area(100, 900, 119, 903), Area(100, 900, 119, 903)})));
  h.ui.inputAnswers.push_back("100");
  h.click("Command_LoadSecond");
  QCOMPARE(CheckedSize(h), QStringLiteral("Option_1920x1080"));  // lines 1000 to 1003
  QCOMPARE(SizeOf(h.w->View().canvas), QSize(1920, 1080));
  QCOMPARE(h.text("Text_Width"), QStringLiteral("1920"));  // the merged packet's area
}

// A step paints Picture1 once, from the event loop.
void tst_HdWindow::onePaintPerStep() {
  Harness h;
  h.start();
  h.loadSup(h.write("s.sup", Stream({Area(200, 1000, 1599, 1003), Area(300, 900, 1299, 903),
                                     Area(200, 1000, 1599, 1003)})));
  QTest::qWait(20);
  auto* box = h.c<PictureBox>("Picture1");
  PaintCounter counter;
  box->installEventFilter(&counter);
  for (int step = 0; step < 2; ++step) {
    counter.paints = 0;
    h.click("Command_Next");
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1);
  }
  box->removeEventFilter(&counter);
}

void tst_HdWindow::forcedLabel() {
  Harness h;
  h.start();
  SpuDescription forced = Area(100, 400, 119, 403);
  forced.forced = true;
  h.loadSup(h.write("s.sup", Stream({forced, Area(100, 400, 119, 403), forced})));
  auto* label = h.c<QLabel>("Label_Forced");
  QCOMPARE(label->text(), QStringLiteral("forced"));
  QVERIFY(label->isVisible());
  // Beside the start time's caption, inside the window.
  QCOMPARE(label->y(), h.c<QWidget>("Label13")->y());
  QVERIFY(label->x() > h.c<QWidget>("Label13")->geometry().right());
  QVERIFY(h.c<QWidget>("WindowBody")->rect().contains(label->geometry()));
  h.click("Command_Next");
  QVERIFY(!label->isVisible());
  h.click("Command_Next");
  QVERIFY(label->isVisible());
}

void tst_HdWindow::fitsASmallScreen_data() {
  QTest::addColumn<double>("font");
  QTest::addColumn<QSize>("room");
  // 1366 x 768 less a title bar and a panel, in the window's own pixels: at 125 % display
  // scaling everything is a quarter larger; with a 125 % font only the texts are.
  QTest::newRow("display at 125 %") << 1.0 << QSize(1366 * 4 / 5, (768 - 60) * 4 / 5);
  QTest::newRow("font at 125 %") << 1.25 << QSize(1366, 768 - 60);
}

// The window's least size fits that room; there every control is inside the window, the
// column clear of the view and of each other, and the captions of the Size frame and the
// buttons beside the view fit them.
void tst_HdWindow::fitsASmallScreen() {
  QFETCH(double, font);
  QFETCH(QSize, room);
  const QFont original = QApplication::font();
  QFont larger = original;
  larger.setPointSizeF(original.pointSizeF() * font);
  QApplication::setFont(larger);
  {
    Harness h;
    h.start();
    QVERIFY2(h.w->minimumWidth() <= room.width() && h.w->minimumHeight() <= room.height(),
             qPrintable(
                 QString("least size %1 x %2").arg(h.w->minimumWidth()).arg(h.w->minimumHeight())));
    h.w->resize(room);
    QCOMPARE(h.w->size(), room);
    auto* view = h.c<QWidget>("Picture1");
    QVERIFY(view->width() >= 360 && view->height() >= 288);
    QList<QWidget*> placed;
    // The controls lie on the window's body, between the menu and the status bar.
    auto* body = h.c<QWidget>("WindowBody");
    for (QObject* child : body->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w == nullptr || w->isHidden() || w == view) continue;
      QVERIFY2(body->rect().contains(w->geometry()), qPrintable(w->objectName()));
      QVERIFY2(!w->geometry().intersects(view->geometry()), qPrintable(w->objectName()));
      for (QWidget* other : placed)
        QVERIFY2(!w->geometry().intersects(other->geometry()),
                 qPrintable(w->objectName() + " over " + other->objectName()));
      placed << w;
      if (auto* b = qobject_cast<QPushButton*>(w))
        QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 12,
                 qPrintable(b->objectName()));
    }
    auto* sizes = h.c<QGroupBox>("Frame2");
    QRect previous;
    for (const char* name :
         {"Option_720x576", "Option_720x480", "Option_1280x720", "Option_1920x1080"}) {
      auto* o = h.c<QRadioButton>(name);
      QVERIFY2(sizes->rect().contains(o->geometry()), name);
      QVERIFY2(o->width() >= o->sizeHint().width(), name);
      QVERIFY2(!o->geometry().intersects(previous), name);
      previous = o->geometry();
    }
    QVERIFY(h.c<QWidget>("Frame1")->rect().contains(sizes->geometry()));
  }
  QApplication::setFont(original);
}

QTEST_MAIN(tst_HdWindow)
#include "hd_window_test.moc"
