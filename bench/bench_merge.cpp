// Writing a merged stream: every primary subtitle with a partner decoded with its partner,
// composed into a frame, re-encoded and written through a temporary file; and the encoder
// alone on one merged frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

constexpr int kPairs = 1000;

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// Both streams loaded as the window loads them.
struct Streams {
  SubtitleStore primary;
  SecondaryStore secondary;
  int32_t pairs = 0;
  Streams() {
    ScriptedInteraction ui;
    LoadHooks hooks;
    hooks.showFirst = [](const SpuPacketView&) { return true; };
    const std::string p = TempPath("tivrano-bench-primary.sup");
    const std::string s = TempPath("tivrano-bench-secondary.sup");
    const auto a = bench::MakeStream(kPairs, 7), b = bench::MakeStream(kPairs + 100, 8);
    WriteFileAtomically(p, a.data(), a.size());
    WriteFileAtomically(s, b.data(), b.size());
    LoadPrimaryStream(p, primary, ui, hooks);
    LoadSecondaryStream(s, secondary, primary.SubStart.back(), ui, {});
    secondary.SecYOffset = -400;
    std::remove(p.c_str());
    std::remove(s.c_str());
    for (int32_t i = 0; i < primary.SubCount; ++i) pairs += FindSecondaryPartner(i, primary, secondary) >= 0;
  }
};

const Streams& Loaded() {
  static const Streams s;
  return s;
}

void BM_WriteMergedStream(benchmark::State& state) {
  const Streams& s = Loaded();
  const std::string out = TempPath("tivrano-bench-merged.sup");
  int32_t packets = 0;
  for (auto _ : state) {
    ScriptedInteraction ui;
    ui.saveAnswers = {out};
    ViewContext ctx(ui);
    MergedWriteHooks hooks;
    hooks.compose = MakeMergedComposer(ctx, s.primary, s.secondary);
    const MergedWriteResult r = WriteMergedStream(s.primary, s.secondary, "/bench/a.sup", "/bench", ui, hooks);
    if (r.outcome != MergedWriteOutcome::Written) state.SkipWithError("the merged stream was not written");
    packets = r.packets;
  }
  state.counters["pairs"] = static_cast<double>(packets);
  state.counters["per_pair"] = benchmark::Counter(
      static_cast<double>(packets), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * packets);
  std::remove(out.c_str());
}
BENCHMARK(BM_WriteMergedStream)->Unit(benchmark::kMillisecond);

// One 720 x 576 merged frame, built from two subtitle pictures, encoded into a packet.
void BM_EncodeMergedFrame(benchmark::State& state) {
  const bench::Subtitle a = bench::MakeSubtitle(1), b = bench::MakeSubtitle(2);
  const std::array<uint32_t, 4> words = {0x00000000u, 0xFF101010u, 0xFF808080u, 0xFFF0F0F0u};
  std::vector<uint32_t> frame(720 * 576, 0);
  auto place = [&](const bench::Picture& p, int y0) {
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        frame[static_cast<size_t>((y0 + y) * 720 + x)] = words[p.values[static_cast<size_t>(y * p.width + x)]];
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
