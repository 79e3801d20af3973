// The subtitle view: one show at 720 x 576 (checker, decode, blend), and exporting 300
// subtitles as stepping through them with the export ticked does.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "common/bench_files.h"
#include "common/bench_streams.h"
#include "platform/scripted_interaction.h"
#include "render/view.h"
#include "stream/loader.h"

namespace {

using namespace tivrano;

struct OneSubtitle {
  bench::Subtitle sub = bench::MakeSubtitle(7);
  ByteSpan Body() const { return ByteSpan(sub.spu.data() + 4, sub.spu.size() - 4); }
  int32_t Ctrl() const { return (sub.spu[2] << 8) | sub.spu[3]; }
  // Parsed once, as a load does.
  ControlInfo Control() const { return WalkControlSequence(Body(), Ctrl()); }
};

void BM_ShowSubtitleChecker(benchmark::State& state) {
  const OneSubtitle s;
  const ControlInfo control = s.Control();
  ViewContext ctx;
  for (auto _ : state) {
    const bool shown = ShowSubtitle(ctx, s.Body(), control, 90000, "bench.sup");
    benchmark::DoNotOptimize(shown);
    benchmark::DoNotOptimize(ctx.canvas.words.data());
  }
  state.counters["rows"] = s.sub.picture.height;
}
BENCHMARK(BM_ShowSubtitleChecker)->Unit(benchmark::kMicrosecond);

// The same show over a 720 x 576 picture background, loaded from disk for every show.
void BM_ShowSubtitlePicture(benchmark::State& state) {
  const OneSubtitle s;
  QTemporaryDir dir;
  QImage background(720, 576, QImage::Format_RGB32);
  background.fill(0xFF204060u);
  const QString file = dir.filePath("background.bmp");
  background.save(file);
  ViewContext ctx;
  ctx.frame.pictureBackground = true;
  ctx.frame.graphFile = file.toStdString();
  const ControlInfo control = s.Control();
  for (auto _ : state) {
    const bool shown = ShowSubtitle(ctx, s.Body(), control, 90000, "bench.sup");
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_ShowSubtitlePicture)->Unit(benchmark::kMicrosecond);

// Load with the first show, then every further subtitle shown and exported, as the window
// does while the export box is ticked: 300 PNGs, and the list written again for each line.
// (A whole stream is exported on the pool: bench_export.)
void BM_ExportWhileShowing300(benchmark::State& state) {
  constexpr int kCount = 300;
  const std::vector<uint8_t> stream = bench::MakeStream(kCount, 3);
  const bench::StreamFile file(stream);
  const std::string& path = file.path;
  int exported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(QString::fromStdString(ExportFolder(path))).removeRecursively();
    QFile::remove(QString::fromStdString(ExportListFile(path)));
    state.ResumeTiming();

    ScriptedInteraction ui;
    ViewContext ctx;
    ctx.SavePics = true;
    SubtitleStore store;
    LoadHooks hooks;
    hooks.showFirst = [&](const SpuPacketView& p) {
      return ShowSubtitle(ctx, p.body, p.control, p.start, path);
    };
    LoadPrimaryStream(path, store, ui, hooks);
    exported = 1;
    for (int32_t i = 1; i < store.Count(); ++i) {
      const ByteSpan body = store.Body(i);
      exported += ShowSubtitle(ctx, body, store[i].control, store[i].start, path) ? 1 : 0;
    }
  }
  state.counters["exported"] = exported;
  // Seconds per subtitle.
  state.counters["per_subtitle"] = benchmark::Counter(
      kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportWhileShowing300)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
