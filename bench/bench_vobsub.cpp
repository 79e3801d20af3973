// A VobSub pair: written from a loaded stream (the .sub packs and the .idx text), and read
// back into a SUP image (the program stream demux and the index); the pair saved to files.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/bench_files.h"
#include "common/bench_streams.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "vobsub/vobsub.h"

namespace {

using namespace tivrano;

constexpr int kSubtitles = 3000;

const SubtitleStore& Store() {
  static const SubtitleStore store = [] {
    const bench::StreamFile file(bench::MakeStream(kSubtitles, 1));
    SubtitleStore s;
    ScriptedInteraction ui;
    LoadHooks hooks;
    hooks.showFirst = [](const SpuPacketView&) { return true; };
    LoadPrimaryStream(file.path, s, ui, hooks);
    return s;
  }();
  return store;
}

void BM_BuildVobSub(benchmark::State& state) {
  const SubtitleStore& store = Store();
  for (auto _ : state) {
    const VobSubPair pair = BuildVobSub(store, {}, 720, 576, "eng");
    benchmark::DoNotOptimize(pair.sub.data());
  }
  state.SetItemsProcessed(state.iterations() * store.Count());
}
BENCHMARK(BM_BuildVobSub)->Unit(benchmark::kMillisecond);

// The pair saved as the window and convert save it: both files written, synced and renamed.
void BM_WriteVobSub(benchmark::State& state) {
  const SubtitleStore& store = Store();
  const bench::StreamFile folder({});
  const std::string idx = folder.folder + "/bench.idx";
  for (auto _ : state) {
    const VobSubWritten written = WriteVobSub(idx, store, {}, 720, 576, "eng");
    if (!written.ok) state.SkipWithError(written.error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * store.Count());
}
BENCHMARK(BM_WriteVobSub)->Unit(benchmark::kMillisecond);

void BM_ReadVobSub(benchmark::State& state) {
  const VobSubPair pair = BuildVobSub(Store(), {}, 720, 576, "eng");
  for (auto _ : state) {
    const VobSubImage image = ReadVobSubData(pair.idx, pair.sub, std::nullopt, "a.idx", "a.sub");
    benchmark::DoNotOptimize(image.sup.data());
  }
  state.SetItemsProcessed(state.iterations() * Store().Count());
}
BENCHMARK(BM_ReadVobSub)->Unit(benchmark::kMillisecond);

}  // namespace
