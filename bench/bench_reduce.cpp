// Reducing a stream of 1,500 DVD-size subtitle pictures to a DVD palette and four slots each:
// anti-aliased, outlined text of one or two lines as a PGS stream scaled to 720x576 gives it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "convert/reduce.h"
#include "convert/scale.h"

namespace {

using namespace tivrano;

constexpr int kSubtitles = 1500;
constexpr int kDistinctPictures = 24;  // drawn once each, then repeated across the stream

// Distance to a row of letter-like strokes (bars, a diagonal, a ring per letter).
double StrokeDistance(double px, double py, double top, int letters) {
  const int letter = std::clamp(static_cast<int>((px - 10) / 36), 0, letters - 1);
  const double left = 10 + letter * 36.0;
  auto segment = [&](double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double t = std::clamp(((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
  };
  switch (letter % 3) {
    case 0:
      return std::min({segment(left + 6, top, left + 6, top + 30),
                       segment(left + 6, top + 15, left + 24, top + 15),
                       segment(left + 24, top, left + 24, top + 30)});
    case 1: return segment(left + 4, top + 30, left + 26, top);
    default: return std::fabs(std::hypot(px - (left + 15), py - (top + 15)) - 12);
  }
}

// Text drawn `scale` times larger than on a DVD frame (about 2.7 for a Blu-ray frame's).
Picture TextPicture(int seed, double scale = 1) {
  const int lines = 1 + seed % 2, letters = 10 + seed % 9;
  Picture p;
  p.width = static_cast<int>((20 + letters * 36) * scale);
  p.height = static_cast<int>((16 + lines * 44) * scale);
  p.x = (720 - p.width) / 2, p.y = 560 - p.height;
  const bool yellow = seed % 5 == 0;
  std::map<ArgbWord, uint8_t> indexOf;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      double d = 1e9;
      for (int l = 0; l < lines; ++l)
        d = std::min(d,
                     StrokeDistance((x + 0.5) / scale, (y + 0.5) / scale, 12 + 44.0 * l, letters));
      d *= scale;
      const double fill = std::clamp(2.5 * scale - d + 0.5, 0.0, 1.0);
      const double outer = std::clamp(4.5 * scale - d + 0.5, 0.0, 1.0);
      const auto level = [](double v) { return static_cast<uint32_t>(std::lround(v * 15)) * 17; };
      const uint32_t mix = outer > 0 ? level(fill / outer) : 0;
      const ArgbWord w =
          outer > 0 ? level(outer) << 24 | mix << 16 | mix << 8 | (yellow ? 0 : mix) : 0;
      auto [it, added] = indexOf.emplace(w, static_cast<uint8_t>(p.palette.size()));
      if (added) p.palette.push_back(w);
      p.pixels.push_back(it->second);
    }
  }
  return p;
}

struct Fixture {
  std::vector<Picture> pictures;
  std::vector<PlacedImage> images;
  std::vector<PlacedImage> scaled;  // Blu-ray pictures scaled to 720x576: thousands of colours
  int64_t pixels = 0;
  Fixture() {
    std::vector<Picture> distinct;
    std::vector<PlacedImage> distinctScaled;
    for (int i = 0; i < kDistinctPictures; ++i) {
      distinct.push_back(TextPicture(i));
      // Drawn for 1920x1080, scaled to 720x576 anamorphic: to the DVD picture's size.
      const Picture bluRay = TextPicture(i, 1080 / 576.0);
      const int w = static_cast<int>(std::lround(bluRay.width * 0.375 * 1080 / 576.0));
      distinctScaled.push_back(
          {distinct[i].x, distinct[i].y, ScalePicture(bluRay, w, distinct[i].height)});
    }
    for (int i = 0; i < kSubtitles; ++i) {
      const Picture& p = distinct[static_cast<size_t>(i) % distinct.size()];
      pictures.push_back(p);
      PlacedImage im{p.x, p.y, ArgbImage(p.width, p.height)};
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) im.image.Row(y)[x] = p.WordAt(x, y);
      images.push_back(std::move(im));
      scaled.push_back(distinctScaled[static_cast<size_t>(i) % distinctScaled.size()]);
      pixels += static_cast<int64_t>(p.width) * p.height;
    }
  }
};

const Fixture& Data() {
  static const Fixture f;
  return f;
}

void Rates(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kSubtitles);
  state.counters["per_subtitle"] = benchmark::Counter(
      kSubtitles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["pixels"] = static_cast<double>(Data().pixels);
}

// Indexed pictures (a PGS object's palette): the clustering.
void BM_ReducePictures(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(ReduceToDvd(f.pictures));
  Rates(state);
}
BENCHMARK(BM_ReducePictures)->Unit(benchmark::kMillisecond);

// ARGB words, as a scaler hands them on: each picture's colours counted first.
void BM_ReduceImages(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(ReduceToDvd(f.images));
  Rates(state);
}
BENCHMARK(BM_ReduceImages)->Unit(benchmark::kMillisecond);

// Pictures as the scaler hands them on from a Blu-ray stream.
void BM_ReduceScaledImages(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(ReduceToDvd(f.scaled));
  Rates(state);
}
BENCHMARK(BM_ReduceScaledImages)->Unit(benchmark::kMillisecond);

// The same on a worker per core beside the caller, as convert --to dvd runs it.
void BM_ReduceScaledImagesOnWorkers(benchmark::State& state) {
  const Fixture& f = Data();
  const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  for (auto _ : state) benchmark::DoNotOptimize(ReduceToDvd(f.scaled, workers));
  Rates(state);
}
BENCHMARK(BM_ReduceScaledImagesOnWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The classic thresholds over the same pictures.
void BM_ReducePicturesByThresholds(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(ReduceToDvdByThresholds(f.pictures, {}));
  Rates(state);
}
BENCHMARK(BM_ReducePicturesByThresholds)->Unit(benchmark::kMillisecond);

}  // namespace
