// The picture export: one subtitle picture encoded as PNG (Qt's RGBA writer, the way every
// picture was written before, against the palette encoder at the zlib levels and filters
// it could use), the export of a whole stream of 1,500 subtitles as tivrano-cli export
// runs it, first into a new folder and again over the set of a first export, and the floor
// under both: the same 2-bit rows deflated on every core, one file created per picture.
// The whole-stream figures count the CPU of every thread of the process.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/bench_files.h"
#include "common/bench_streams.h"
#include "compose/subtitle_picture.h"
#include "imaging/png_encoder.h"
#include "palette/color_match.h"
#include "palette/palette.h"
#include "platform/scripted_interaction.h"
#include "render/export.h"
#include "rle/rle_decoder.h"
#include "rle/spu_picture.h"
#include "stream/control_parser.h"
#include "stream/loader.h"

namespace {

using namespace tivrano;

// The ARGB words of a text-like subtitle picture, as the export decodes them.
struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> words;
  explicit DecodedPicture(unsigned seed) {
    const bench::Subtitle sub = bench::MakeSubtitle(seed);
    const ByteSpan body(sub.spu.data() + 4, sub.spu.size() - 4);
    const ControlInfo info = WalkControlSequence(body, (sub.spu[2] << 8) | sub.spu[3]);
    ColorTable slotColors{};
    const Palette palette = Palette::Startup();
    for (int v = 0; v < 4; ++v)
      slotColors[v] = GetARGBColor(palette.Colors[info.Colors[v] & 0x0F],
                                   static_cast<uint8_t>(info.Alphas[v] & 0x0F));
    width = info.Width();
    height = info.Height();
    words.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    DecodeSpuBitmapInto(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                        info.BottomFieldOffset, slotColors, words.data());
  }
};

void BM_QtPngWriter(benchmark::State& state) {
  const DecodedPicture p(11);
  const QImage img(reinterpret_cast<const uchar*>(p.words.data()), p.width, p.height,
                   QImage::Format_ARGB32);
  qint64 size = 0;
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(img);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_QtPngWriter)->Unit(benchmark::kMicrosecond);

// Arguments: zlib level, adaptive filters (1) or none (0).
void BM_PalettePng(benchmark::State& state) {
  const DecodedPicture p(11);
  const PngSettings settings{static_cast<int>(state.range(0)), state.range(1) != 0};
  size_t size = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> png = EncodePng(p.words.data(), p.width, p.height, 0, settings);
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PalettePng)
    ->ArgsProduct({{1, 3, 6, 9}, {0, 1}})
    ->ArgNames({"level", "filters"})
    ->Unit(benchmark::kMicrosecond);

// Every picture of 1,500 subtitles decoded and encoded as PNG on one thread, no file made:
// through a byte per pixel (0) or straight into the 2-bit rows (1), as the export does.
void BM_EncodeEveryPicture1500(benchmark::State& state) {
  const std::vector<uint8_t> stream = bench::MakeStream(1500, 3);
  const bench::StreamFile file(stream);
  ScriptedInteraction ui;
  SubtitleStore store;
  LoadPrimaryStream(file.path, store, ui, LoadHooks{});
  const Palette palette = Palette::Startup();
  const bool twoBit = state.range(0) != 0;
  Picture picture;
  TwoBitPicture rows;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int32_t i = 0; i < store.Count(); ++i) {
      const ControlInfo& info = store[i].control;
      if (twoBit && DecodeSpuTwoBit(store.Body(i), info, SpuPaletteWords(info, palette), rows)) {
        bytes += EncodePng(rows).size();
        continue;
      }
      DecodeSubtitlePicture(store, i, palette, picture);
      bytes += EncodePng(picture).size();
    }
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.counters["per_subtitle"] = benchmark::Counter(
      1500, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EncodeEveryPicture1500)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("two_bit")
    ->Unit(benchmark::kMillisecond);

// The whole export of 1,500 subtitles: load, pictures on the pool, the list.
void BM_ExportStream1500(benchmark::State& state) {
  constexpr int kCount = 1500;
  const std::vector<uint8_t> stream = bench::MakeStream(kCount, 3);
  const bench::StreamFile file(stream);
  const std::string& path = file.path;
  int exported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(QString::fromStdString(ExportFolder(path))).removeRecursively();
    state.ResumeTiming();
    ScriptedInteraction ui;
    SubtitleStore store;
    LoadPrimaryStream(path, store, ui, LoadHooks{});
    exported = ExportStream(store, Palette::Startup(), path).exported;
  }
  state.counters["exported"] = exported;
  state.counters["per_subtitle"] = benchmark::Counter(
      kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportStream1500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same export again over the set of a first one: every picture name is taken, and the
// old list is there.
void BM_ReExportStream1500(benchmark::State& state) {
  constexpr int kCount = 1500;
  const std::vector<uint8_t> stream = bench::MakeStream(kCount, 3);
  const bench::StreamFile file(stream);
  const std::string& path = file.path;
  ScriptedInteraction ui;
  SubtitleStore first;
  LoadPrimaryStream(path, first, ui, LoadHooks{});
  QDir(QString::fromStdString(ExportFolder(path))).removeRecursively();
  ExportStream(first, Palette::Startup(), path);
  int exported = 0;
  for (auto _ : state) {
    SubtitleStore store;
    LoadPrimaryStream(path, store, ui, LoadHooks{});
    exported = ExportStream(store, Palette::Startup(), path).exported;
  }
  state.counters["exported"] = exported;
  state.counters["per_subtitle"] = benchmark::Counter(
      kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReExportStream1500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The rows a PNG of each picture of the stream holds before deflate: a filter byte, then
// the pixel values at 2 bits each.
std::vector<std::vector<uint8_t>> PngRows(const SubtitleStore& store) {
  std::vector<std::vector<uint8_t>> out;
  Picture picture;
  for (int32_t i = 0; i < store.Count(); ++i) {
    DecodeSubtitlePicture(store, i, Palette::Startup(), picture);
    const size_t rowBytes = (static_cast<size_t>(picture.width) + 3) / 4 + 1;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
      uint8_t* row = rows.data() + rowBytes * static_cast<size_t>(y) + 1;
      const uint8_t* in = picture.Row(y);
      for (int x = 0; x < picture.width; ++x)
        row[x >> 2] |= static_cast<uint8_t>((in[x] & 3) << (6 - 2 * (x & 3)));
    }
    out.push_back(std::move(rows));
  }
  return out;
}

// Deflates rows at the export's level and writes them as a new file of folder.
void DeflateIntoFile(int folder, const std::string& name, const std::vector<uint8_t>& rows,
                     std::vector<uint8_t>& packed) {
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  packed.resize(size);
  compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()),
            PngSettings{}.zlibLevel);
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  benchmark::DoNotOptimize(::write(fd, packed.data(), size));
  ::close(fd);
}

// The floor of an export of 1,500 subtitles: their 2-bit rows deflated on every core, each
// thread creating the files of its pictures in one new folder. Decoding, the palette, the
// PNG chunks, the list and the folder's replacement are left out.
void BM_ExportFloor1500(benchmark::State& state) {
  constexpr int kCount = 1500;
  const std::vector<uint8_t> stream = bench::MakeStream(kCount, 3);
  const bench::StreamFile file(stream);
  ScriptedInteraction ui;
  SubtitleStore store;
  LoadPrimaryStream(file.path, store, ui, LoadHooks{});
  const std::vector<std::vector<uint8_t>> rows = PngRows(store);
  const std::string folder = file.folder + "/floor";
  const int threads = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  for (auto _ : state) {
    state.PauseTiming();
    QDir(QString::fromStdString(folder)).removeRecursively();
    state.ResumeTiming();
    ::mkdir(folder.c_str(), 0700);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        std::vector<uint8_t> packed;
        for (size_t i; (i = next++) < rows.size();)
          DeflateIntoFile(dir, std::to_string(i) + ".png", rows[i], packed);
      });
    }
    for (std::thread& t : pool) t.join();
    ::close(dir);
  }
  state.counters["threads"] = threads;
  state.counters["per_subtitle"] = benchmark::Counter(
      kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportFloor1500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
