// The window's step: Next (and Prev back) on a stream of 1920 x 1080 subtitles and on one of
// 720 x 576 subtitles, each step shown and painted once, as holding the key does. Runs the
// real window on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "common/bench_streams.h"
#include "platform/file_helpers.h"
#include "platform/scripted_interaction.h"
#include "ui/main_window.h"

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

void BM_WindowStep(benchmark::State& state) {
  App();
  const bool hd = state.range(0) != 0;
  QTemporaryDir dir;
  const std::string path = dir.filePath("bench.sup").toStdString();
  const std::vector<uint8_t> bytes = Stream(8, hd);
  WriteFileAtomically(path, bytes.data(), bytes.size());
  ScriptedInteraction ui;
  ui.openAnswers.push_back(path);
  // Recent files go to the run's own settings, not the user's.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
  MainWindow w(ui);
  w.Startup({});
  w.show();
  w.onLoadSupClicked();
  QApplication::processEvents();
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

}  // namespace
