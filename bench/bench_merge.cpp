// Writing a merged stream: every primary subtitle with a partner decoded with its partner,
// composed into a frame, re-encoded and written through a temporary file, on the worker
// threads and on one; one pair composed and coded; and the encoder alone on one merged frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bench_files.h"
#include "common/bench_streams.h"
#include "edit/merged_writer.h"
#include "edit/partner.h"
#include "platform/file_helpers.h"
#include "platform/scripted_interaction.h"
#include "render/merged_view.h"
#include "rle/rle_encoder.h"
#include "stream/loader.h"

namespace {

using namespace tivrano;

constexpr int kPairs = 1500;

using bench::TempPath;

// Both streams loaded as the window loads them.
struct Streams : bench::MergeInputs {
  int32_t pairs = 0;
  Streams() : MergeInputs(kPairs, kPairs + 100, -400) {
    for (int32_t i = 0; i < primary.Count(); ++i)
      pairs += FindSecondaryPartner(i, primary, secondary.store) >= 0;
  }
};

const Streams& Loaded() {
  static const Streams s;
  return s;
}

// Argument: worker threads (0: one per processor, at most 8). The counters count pairs.
void BM_WriteMergedStream(benchmark::State& state) {
  const Streams& s = Loaded();
  const std::string out = TempPath("tivrano-bench-merged.sup");
  for (auto _ : state) {
    const MergedWriteResult r = bench::PairedMerge(s, out, static_cast<int>(state.range(0)));
    if (r.outcome != MergedWriteOutcome::Written || r.merged != s.pairs) {
      state.SkipWithError("the merged stream was not written");
    }
  }
  state.counters["pairs"] = static_cast<double>(s.pairs);
  state.counters["per_pair"] = benchmark::Counter(
      static_cast<double>(s.pairs),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * s.pairs);
  std::remove(out.c_str());
}
BENCHMARK(BM_WriteMergedStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pair composed into the reused frame and coded, as a worker does it.
void BM_ComposeAndEncodePair(benchmark::State& state) {
  const Streams& s = Loaded();
  ViewContext ctx;
  const MergedComposer compose = MakeMergedComposer(ctx, s.primary, s.secondary);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < s.primary.Count(); ++i) {
    const int32_t k = FindSecondaryPartner(i, s.primary, s.secondary.store);
    if (k >= 0) pairs.emplace_back(i, k);
  }
  MergedFrame frame;
  std::vector<uint8_t> packet;
  size_t n = 0;
  for (auto _ : state) {
    const auto [i, k] = pairs[n++ % pairs.size()];
    packet.clear();
    if (!compose(i, k, frame)) state.SkipWithError("a pair could not be composed");
    benchmark::DoNotOptimize(
        EncodeSubtitlePacket(frame.start, frame.controls, frame.colors, frame.picture, packet));
  }
}
BENCHMARK(BM_ComposeAndEncodePair)->Unit(benchmark::kMicrosecond);

// One 720 x 576 merged frame, built from two subtitle pictures, encoded into a packet.
void BM_EncodeMergedFrame(benchmark::State& state) {
  const bench::Subtitle a = bench::MakeSubtitle(1), b = bench::MakeSubtitle(2);
  const std::array<uint32_t, 4> words = {0x00000000u, 0xFF101010u, 0xFF808080u, 0xFFF0F0F0u};
  std::vector<uint32_t> frame(720 * 576, 0);
  auto place = [&](const bench::Picture& p, int y0) {
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        frame[static_cast<size_t>((y0 + y) * 720 + x)] =
            words[p.values[static_cast<size_t>(y * p.width + x)]];
      }
    }
  };
  place(a.picture, 450);
  place(b.picture, 60);
  EncoderColors colors;
  colors.SlotARGB = words;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(EncodeSubtitlePacket(0, {}, colors, frame.data(), 720, 576, out));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size() * 4));
}
BENCHMARK(BM_EncodeMergedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
