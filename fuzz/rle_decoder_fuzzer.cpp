// The RLE decoder on arbitrary pixel data, display areas (empty and reversed ones included)
// and field offsets inside, at and beyond the body. The area is bounded to keep runs fast.
// The run decoder must show the very pixels the bitmap decoder fills.

#include <cstdint>

#include "fuzz_support.h"
#include "rle/rle_decoder.h"

using namespace tivrano;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Fields in(data, size);
  const auto x1 = static_cast<int16_t>(in.U16());
  const auto x2 = static_cast<int16_t>(x1 + in.U16() % 1100 - 50);
  const auto y1 = static_cast<int16_t>(in.U16());
  const auto y2 = static_cast<int16_t>(y1 + in.U16() % 300 - 20);
  const int32_t top = static_cast<int32_t>(in.U32() % 140001) - 70000;
  const int32_t bottom = static_cast<int32_t>(in.U32() % 140001) - 70000;
  const ByteSpan body(in.Rest(), in.RestSize());

  const ColorTable colors{0x11000001u, 0x22000002u, 0x33000003u, 0x44000004u};
  const SpuBitmap bmp = DecodeSpuBitmap(body, x1, x2, y1, y2, top, bottom, colors);
  SpuRuns runs;
  DecodeSpuRuns(body, x1, x2, y1, y2, top, bottom, runs);
  // Values as pixels: an unset pixel is 0, like a decoded value 0.
  const SpuBitmap values = DecodeSpuBitmap(body, x1, x2, y1, y2, top, bottom, {0, 1, 2, 3});
  const int width = static_cast<int16_t>(x2 - x1 + 1);
  const int height = static_cast<int16_t>(y2 - y1 + 1);
  if (width <= 0 || height <= 0) {
    FUZZ_CHECK(bmp.width == 0 && bmp.height == 0 && bmp.pixels.empty());
    FUZZ_CHECK(runs.width == 0 && runs.height == 0 && runs.runs.empty());
    return 0;
  }
  FUZZ_CHECK(bmp.width == width && bmp.height == height);
  FUZZ_CHECK(bmp.pixels.size() == static_cast<size_t>(width) * height);
  for (const uint32_t p : bmp.pixels) {
    FUZZ_CHECK(p == 0 || p == colors[0] || p == colors[1] || p == colors[2] || p == colors[3]);
  }
  FUZZ_CHECK(runs.width == width && runs.height == height);
  FUZZ_CHECK(runs.rowStart.size() == static_cast<size_t>(height) + 1);
  FUZZ_CHECK(runs.rowStart.back() == runs.runs.size());
  for (int r = 0; r < height; ++r) {
    int x = 0;
    int last = -1;
    for (uint32_t k = runs.rowStart[r]; k < runs.rowStart[r + 1]; ++k) {
      const SpuRun& run = runs.runs[k];
      FUZZ_CHECK(run.length >= 1 && x + run.length <= width && run.value != last);
      for (int i = 0; i < run.length; ++i)
        FUZZ_CHECK(values.pixels[static_cast<size_t>(r) * width + x + i] == run.value);
      x += run.length;
      last = run.value;
    }
    FUZZ_CHECK(x == width);
  }
  return 0;
}
