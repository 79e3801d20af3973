// The exact merge of 1,500 + 1,500 subtitles written to a file, on every core and on one,
// beside the paired merge of the same streams, and of 24,000 + 24,000 on every core and on
// one (the cost per packet stays the same); per_packet is the time per written packet.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/bench_files.h"
#include "common/bench_streams.h"
#include "edit/exact_merge_file.h"
#include "edit/merged_writer.h"
#include "palette/palette.h"
#include "stream/loader.h"

namespace {

using namespace tivrano;

constexpr int kSubtitles = 1500;
constexpr int kManySubtitles = 24000;

using bench::TempPath;

// Both merges read these same stores, which keeps their times comparable.
struct Streams : bench::MergeInputs {
  Streams() : MergeInputs(kSubtitles, kSubtitles, -400) {}
};

const Streams& Loaded() {
  static const Streams s;
  return s;
}

struct ManyStreams : bench::MergeInputs {
  ManyStreams() : MergeInputs(kManySubtitles, kManySubtitles, -400) {}
};

// packets is the count of one iteration, and the library scales it by the number of iterations.
// With 3,000 packets in 0.6 s, per_packet is 200 us.
void Report(benchmark::State& state, int32_t packets) {
  state.counters["packets"] = static_cast<double>(packets);
  state.counters["per_packet"] = benchmark::Counter(
      static_cast<double>(packets),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * packets);
}

// threads: 0 for one per core; offset: -400, or 1 for --offset auto (the placement's own cost).
void RunExactMerge(benchmark::State& state, const bench::MergeInputs& s, int threads, int offset) {
  const std::string out = TempPath("tivrano-bench-exact.sup");
  ExactMergeOptions options;
  if (offset != 1) options.offset = offset;
  options.palette = Palette::Startup().Colors;
  options.threads = threads;
  int32_t packets = 0;
  for (auto _ : state) {
    const ExactMergeResult r = WriteExactMergedFile(out, s.primary, s.secondary.store, options, {});
    if (r.outcome != ExactMergeOutcome::Written)
      state.SkipWithError("the merged stream was not written");
    packets = r.segments;
  }
  Report(state, packets);
  std::remove(out.c_str());
}

void BM_ExactMerge(benchmark::State& state) {
  RunExactMerge(state, Loaded(), static_cast<int>(state.range(0)),
                static_cast<int>(state.range(1)));
}
BENCHMARK(BM_ExactMerge)
    ->Args({0, -400})
    ->Args({1, -400})
    ->Args({0, 1})
    ->ArgNames({"threads", "offset"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ExactMergeMany(benchmark::State& state) {
  static const ManyStreams many;
  RunExactMerge(state, many, static_cast<int>(state.range(0)), -400);
}
BENCHMARK(BM_ExactMergeMany)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The paired merge of the same two streams, for the per-packet comparison.
void BM_PairedMergeSameStreams(benchmark::State& state) {
  const Streams& s = Loaded();
  const std::string out = TempPath("tivrano-bench-paired.sup");
  int32_t packets = 0;
  for (auto _ : state) {
    // Leaves the thread count at its default of 0, as in the first run of the exact merge.
    const MergedWriteResult r = bench::PairedMerge(s, out);
    if (r.outcome != MergedWriteOutcome::Written)
      state.SkipWithError("the merged stream was not written");
    // Each merge is divided by its own packet count, so per_packet can be compared even where the
    // two counts differ.
    packets = r.packets;
  }
  Report(state, packets);
  std::remove(out.c_str());
}
BENCHMARK(BM_PairedMergeSameStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
