// Scaling a Blu-ray stream's pictures to a DVD frame and a DVD stream's back: 1,500 bottom
// lines of outlined, anti-aliased text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "convert/scale.h"

namespace {

using namespace tivrano;

constexpr int kSubtitles = 1500;

// Letters as outlined strokes on a transparent line: 0 transparent, 1 white fill, 2 black
// outline, 3 and 4 the anti-alias shades between them and the background.
Picture TextLine(int width, int height, int seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.palette = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0x80000000, 0xFF808080};
  p.pixels.assign(static_cast<size_t>(width) * height, 0);
  const int top = height / 5;
  const int bottom = height - height / 5;
  for (int x = 8, letter = seed; x + 40 < width; ++letter) {
    const int stroke = 8 + letter % 5 * 4;  // a letter's stem, then a gap
    for (int y = top; y < bottom; ++y)
      for (int dx = 0; dx < stroke; ++dx) {
        const bool edge = dx < 3 || dx >= stroke - 3 || y < top + 3 || y >= bottom - 3;
        const bool rim = dx == 0 || dx == stroke - 1 || y == top || y == bottom - 1;
        p.Row(y)[x + dx] = static_cast<uint8_t>(rim ? 3 : edge ? 2 : (dx == 3 ? 4 : 1));
      }
    x += stroke + 6 + letter % 3 * 4;
  }
  return p;
}

void ScaleStream(benchmark::State& state, FrameDimensions from, FrameDimensions to,
                 PlaceRect place) {
  std::vector<Picture> pictures;
  for (int i = 0; i < kSubtitles; ++i) pictures.push_back(TextLine(place.width, place.height, i));
  const FrameMapping mapping = MapFrame(from, to, DvdAspect::Anamorphic);
  const PlaceRect target = MapPlace(place, mapping);
  for (auto _ : state) {
    for (const Picture& p : pictures) {
      ArgbImage scaled = ScalePicture(p, target.width, target.height);
      benchmark::DoNotOptimize(scaled.words.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSubtitles);
  state.counters["source_pixels"] = static_cast<double>(place.width) * place.height;
  state.counters["target_pixels"] = static_cast<double>(target.width) * target.height;
}

// 1400x120 on 1920x1080 to 525x64 on 720x576.
void BM_ScaleBluRayToDvd(benchmark::State& state) {
  ScaleStream(state, {1920, 1080}, {720, 576}, {260, 930, 1400, 120});
}
BENCHMARK(BM_ScaleBluRayToDvd)->Unit(benchmark::kMillisecond);

// 525x64 on 720x576 to 1400x120 on 1920x1080.
void BM_ScaleDvdToBluRay(benchmark::State& state) {
  ScaleStream(state, {720, 576}, {1920, 1080}, {98, 496, 525, 64});
}
BENCHMARK(BM_ScaleDvdToBluRay)->Unit(benchmark::kMillisecond);

}  // namespace
