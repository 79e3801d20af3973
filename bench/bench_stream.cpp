// Loading a large stream: the whole primary loader from a file, the walk that keeps no bytes
// (report, list) against a plain read of the file as dd does it, and the control-sequence
// walk alone over the file image.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/bench_files.h"
#include "common/bench_streams.h"
#include "platform/scripted_interaction.h"
#include "stream/control_parser.h"
#include "stream/loader.h"

namespace {

using namespace tivrano;

constexpr int kSubtitles = 3000;

// Built on the first call and kept until exit, so spans into it stay valid between calls.
const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> stream = bench::MakeStream(kSubtitles, 1);
  return stream;
}

// subtitles and spuBytes are the amounts for one iteration. Call it after the loop, since it
// multiplies them by the final iteration count.
void Rates(benchmark::State& state, int64_t subtitles, int64_t spuBytes) {
  state.SetItemsProcessed(state.iterations() * subtitles);
  state.SetBytesProcessed(state.iterations() * spuBytes);
  state.counters["per_subtitle"] = benchmark::Counter(
      static_cast<double>(subtitles),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole primary load from a file in the page cache, at the 1,500 and 24,000 subtitles of
// the report comparison (and the 3,000 of the other benchmarks).
void BM_LoadPrimaryStream(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::vector<uint8_t> stream = count == kSubtitles ? Stream() : bench::MakeStream(count, 1);
  const bench::StreamFile file(stream);
  LoadHooks hooks;
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  int32_t loaded = 0;
  for (auto _ : state) {
    SubtitleStore store;
    ScriptedInteraction ui;
    const LoadResult r = LoadPrimaryStream(file.path, store, ui, hooks);
    benchmark::DoNotOptimize(r.report.data());
    loaded = store.Count();
  }
  if (loaded != count) state.SkipWithError("the loader did not read every subtitle");
  Rates(state, count, bench::SpuBytes(stream));
}
BENCHMARK(BM_LoadPrimaryStream)
    ->Arg(1500)
    ->Arg(kSubtitles)
    ->Arg(24000)
    ->Unit(benchmark::kMillisecond);

// The walk of the report and the list: the same load keeping none of the bytes, the file
// read through a window.
void BM_WalkPrimaryStream(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::vector<uint8_t> stream = bench::MakeStream(count, 1);
  const bench::StreamFile file(stream);
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.keepBytes = false;
  int32_t loaded = 0;
  for (auto _ : state) {
    SubtitleStore store;
    ScriptedInteraction ui;
    const LoadResult r = LoadPrimaryStream(file.path, store, ui, hooks);
    benchmark::DoNotOptimize(r.report.data());
    loaded = store.Count();
  }
  if (loaded != count) state.SkipWithError("the walk did not read every subtitle");
  Rates(state, count, bench::SpuBytes(stream));
}
BENCHMARK(BM_WalkPrimaryStream)->Arg(24000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What dd does with the same file: read through one 1 MiB buffer, nothing parsed. The floor
// of the walk above.
void BM_ReadLikeDd(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::vector<uint8_t> stream = bench::MakeStream(count, 1);
  const bench::StreamFile file(stream);
  std::vector<uint8_t> buffer(size_t{1} << 20);
  for (auto _ : state) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  Rates(state, count, bench::SpuBytes(stream));
}
BENCHMARK(BM_ReadLikeDd)->Arg(24000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The body starts after the SPU's first four bytes, but controlOffset is the word as stored,
// counted from the start of the SPU.
struct PacketRef {
  ByteSpan body;
  int32_t controlOffset;
};

// The spans point into s, which must outlive the result; a temporary would leave them dangling.
std::vector<PacketRef> Packets(const std::vector<uint8_t>& s) {
  std::vector<PacketRef> out;
  for (size_t pos = 0; pos + kBodyFileOffset <= s.size();) {
    const uint16_t size = ReadBE16(&s[pos + 10]);
    out.push_back({ByteSpan(&s[pos + kBodyFileOffset], size - 4u), ReadBE16(&s[pos + 12])});
    // The size word leaves out the packet header, so the step adds it.
    pos += kPacketHeaderSize + size;
  }
  return out;
}

void BM_ControlWalk(benchmark::State& state) {
  const std::vector<PacketRef> packets = Packets(Stream());
  int accepted = 0;
  for (auto _ : state) {
    // Reset for each pass, so that the check below compares one pass with kSubtitles and not the
    // sum of all passes.
    accepted = 0;
    for (const PacketRef& p : packets)
      accepted += WalkControlSequence(p.body, p.controlOffset).Accepted;
    benchmark::DoNotOptimize(accepted);
  }
  if (accepted != kSubtitles) state.SkipWithError("a generated subtitle was not accepted");
  Rates(state, kSubtitles, bench::SpuBytes(Stream()));
}
BENCHMARK(BM_ControlWalk);

}  // namespace
