// The window's step: Next (and Prev back) on a stream of 1920 x 1080 subtitles and on one of
// 720 x 576 subtitles, each step shown and painted once, as holding the key does; a stream of
// up to 100,000 subtitles opened and painted; and the subtitle list scrolled a page at a time
// through such a stream, each page's pictures made as it comes into view, or read again with
// every row selected. Runs the real window on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/bench_streams.h"
#include "platform/file_helpers.h"
#include "platform/scripted_interaction.h"
#include "ui/main_window.h"
#include "ui/subtitle_list_panel.h"

namespace {

using namespace tivrano;

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_window";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A stream of `count` subtitles; HD ones are 1,400 pixels wide near the bottom of 1080 lines.
std::vector<uint8_t> Stream(int count, bool hd) {
  std::vector<uint8_t> out;
  int64_t pts = 90000;
  for (int k = 0; k < count; ++k) {
    const bench::Picture picture =
        bench::MakePicture(static_cast<unsigned>(k + 1), hd ? 1400 : 720);
    const std::vector<uint8_t> spu =
        bench::EncodeSpu(picture, hd ? 260 : 0, (hd ? 1070 : 570) - picture.height, 200);
    const uint8_t header[10] = {'S',
                                'P',
                                static_cast<uint8_t>(pts),
                                static_cast<uint8_t>(pts >> 8),
                                static_cast<uint8_t>(pts >> 16),
                                static_cast<uint8_t>(pts >> 24),
                                0,
                                0,
                                0,
                                0};
    out.insert(out.end(), header, header + 10);
    out.insert(out.end(), spu.begin(), spu.end());
    pts += 270000;
  }
  return out;
}

// The window shown, with its own folder for the stream and its settings.
struct BenchWindow {
  QTemporaryDir dir;
  ScriptedInteraction ui;
  std::string path;
  std::unique_ptr<MainWindow> w;

  explicit BenchWindow(const std::vector<uint8_t>& stream)
      : path(dir.filePath("bench.sup").toStdString()) {
    App();
    WriteFileAtomically(path, stream.data(), stream.size());
    // Recent files go to the run's own settings, not the user's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
    w = std::make_unique<MainWindow>(ui);
    w->Startup({});
    w->show();
    QApplication::processEvents();
  }
  // Opens the stream by the Load SUP button and paints the window once.
  void Open() {
    ui.openAnswers.push_back(path);
    w->onLoadSupClicked();
    QApplication::processEvents();
    ui.messages.clear();  // the load report
  }
};

void BM_WindowStep(benchmark::State& state) {
  const bool hd = state.range(0) != 0;
  BenchWindow b(Stream(8, hd));
  b.Open();
  MainWindow& w = *b.w;
  int step = 0;
  for (auto _ : state) {
    // Forwards to the last subtitle and back again.
    if ((step / 7) % 2 == 0) {
      w.onNextClicked();
    } else {
      w.onPrevClicked();
    }
    ++step;
    QApplication::processEvents();  // the one paint of the step
  }
  state.counters["canvas_width"] = w.View().canvas.width;
}
BENCHMARK(BM_WindowStep)->Arg(0)->Arg(1)->ArgName("hd")->Unit(benchmark::kMillisecond);

// The time from a start to the view's next paint.
struct PaintClock : QObject {
  std::chrono::steady_clock::time_point start;
  double seconds = 0;
  bool painted = false;
  explicit PaintClock(QWidget* view) { view->installEventFilter(this); }
  void Start() {
    painted = false;
    start = std::chrono::steady_clock::now();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return false;
  }
};

// Open to first paint: the file read, every packet parsed, the first subtitle drawn and the
// view painted (wall time); the CPU time counts the whole open, what follows the paint too.
void BM_WindowOpen(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::vector<uint8_t> stream = bench::MakeStream(count, 27);
  BenchWindow b(stream);
  PaintClock clock(b.w->findChild<QWidget*>(QStringLiteral("Picture1")));
  for (auto _ : state) {
    clock.Start();
    b.Open();
    state.SetIterationTime(clock.seconds);
  }
  state.counters["subtitles"] = count;
  state.counters["subtitles_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_WindowOpen)->Arg(1500)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A page down in the subtitle list and its paint, through rows not seen before: their texts
// and pictures are made as they come into view. Wraps to the top after the last page.
void BM_ListScroll(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  BenchWindow b(bench::MakeStream(count, 27));
  b.Open();
  auto* table = b.w->findChild<QTableView*>(QStringLiteral("List_Subtitles"));
  QScrollBar* bar = table->verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    QApplication::processEvents();  // the page's paint
  }
  state.counters["rows_per_page"] = bar->pageStep();
}
BENCHMARK(BM_ListScroll)->Arg(100000)->Unit(benchmark::kMillisecond);

// The list read again after an edit of every subtitle (Ctrl+A, then Shift… or Forced): the
// selection kept and the list painted.
void BM_ListReloadAllSelected(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  BenchWindow b(bench::MakeStream(count, 27));
  b.Open();
  auto* list = static_cast<SubtitleListPanel*>(
      b.w->findChild<QWidget*>(QStringLiteral("SubtitleListPanel")));
  list->Table()->selectAll();
  QApplication::processEvents();
  for (auto _ : state) {
    list->Reload();
    QApplication::processEvents();
  }
  state.counters["selected"] = static_cast<double>(list->Selection().size());
}
BENCHMARK(BM_ListReloadAllSelected)->Arg(1500)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
