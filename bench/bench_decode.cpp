// Decoding every subtitle of a large stream into ARGB words.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "common/bench_streams.h"
#include "rle/rle_decoder.h"
#include "stream/control_parser.h"

namespace {

using namespace tivrano;

constexpr int kSubtitles = 3000;
const ColorTable kColors = {0x00000000u, 0xFF000000u, 0xFF808080u, 0xFFFFFFFFu};

// The body points into Fixture::stream and owns nothing, so that vector must not grow or move once
// the entries exist.
struct Decodable {
  ByteSpan body;
  ControlInfo info;
};

// Members are initialised in declaration order, so stream has to stay above spuBytes, which reads
// it.
struct Fixture {
  std::vector<uint8_t> stream = bench::MakeStream(kSubtitles, 2);
  std::vector<Decodable> subtitles;
  int64_t spuBytes = bench::SpuBytes(stream);
  size_t largestArea = 0;
  Fixture() {
    // The size word counts itself and the control offset word after it, hence size - 4 for the
    // body. A size of 500 gives a body of 496 bytes, and the packet takes 510 with its header.
    for (size_t pos = 0; pos + kBodyFileOffset <= stream.size();) {
      const uint16_t size = ReadBE16(&stream[pos + 10]);
      const ByteSpan body(&stream[pos + kBodyFileOffset], size - 4u);
      const ControlInfo info = WalkControlSequence(body, ReadBE16(&stream[pos + 12]));
      subtitles.push_back({body, info});
      largestArea = std::max(largestArea, static_cast<size_t>(info.Width()) * info.Height());
      pos += kPacketHeaderSize + size;
    }
  }
};

// Both benchmarks call this before their loops, so building the stream is not timed.
const Fixture& Data() {
  static const Fixture f;
  return f;
}

// Call it after the loop, when the iteration count is final. The inverted rate is seconds per
// subtitle: 3,000 in 30 ms show as 10 us.
void Rates(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kSubtitles);
  state.SetBytesProcessed(state.iterations() * Data().spuBytes);
  state.counters["per_subtitle"] = benchmark::Counter(
      kSubtitles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One buffer for the whole stream, cleared before each subtitle, as the view reuses its bitmap.
void BM_DecodeEverySubtitleInto(benchmark::State& state) {
  const Fixture& f = Data();
  std::vector<uint32_t> buffer(f.largestArea);
  for (auto _ : state) {
    for (const Decodable& d : f.subtitles) {
      const ControlInfo& i = d.info;
      // Clears just the words this picture covers, and the clearing is part of the measured time.
      std::fill_n(buffer.begin(), static_cast<size_t>(i.Width()) * i.Height(), 0u);
      DecodeSpuBitmapInto(d.body, i.X1, i.X2, i.Y1, i.Y2, i.TopFieldOffset, i.BottomFieldOffset,
                          kColors, buffer.data());
      benchmark::DoNotOptimize(buffer.data());
    }
    // Makes the pixel writes count as observed, so the compiler cannot drop them.
    benchmark::ClobberMemory();
  }
  Rates(state);
}
BENCHMARK(BM_DecodeEverySubtitleInto)->Unit(benchmark::kMillisecond);

// The allocating form: a fresh SpuBitmap per subtitle.
void BM_DecodeEverySubtitle(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    for (const Decodable& d : f.subtitles) {
      const ControlInfo& i = d.info;
      // The bitmap dies at the end of each pass, so freeing it is timed too.
      SpuBitmap bmp = DecodeSpuBitmap(d.body, i.X1, i.X2, i.Y1, i.Y2, i.TopFieldOffset,
                                      i.BottomFieldOffset, kColors);
      benchmark::DoNotOptimize(bmp.pixels.data());
    }
  }
  Rates(state);
}
BENCHMARK(BM_DecodeEverySubtitle)->Unit(benchmark::kMillisecond);

}  // namespace
