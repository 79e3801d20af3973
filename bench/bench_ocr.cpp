// OCR: one DVD subtitle of known English text prepared for the recogniser, one read by one
// engine, and a stream of 1,500 read on every core as tivrano-cli ocr reads it. The pictures
// are drawn as a DVD authoring tool draws them (tools/text_pictures: anti-aliased DejaVu Sans,
// white in a black outline, four colours, the 720x576 frame's anamorphic squeeze) and coded
// as spumux codes them (bench_streams). scripts/bench-ocr sets the whole run beside the
// tesseract program run once per picture, the way the well-known editors read them.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/bench_files.h"
#include "common/bench_streams.h"
#include "compose/subtitle_picture.h"
#include "ocr/prepare.h"
#include "ocr/recognizer.h"
#include "ocr/stream_ocr.h"
#include "palette/palette.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "text_pictures.h"

namespace {

using namespace tivrano;

const std::vector<std::vector<std::string>> kTexts = {
    {"Where were you last night?"},
    {"I waited for you until midnight,", "and then I went home alone."},
    {"The train leaves at 7:45 from platform 12."},
    {"Don't tell anyone what you saw.", "Not even your brother."},
    {"Quick, bring the lamp", "and the old map from the desk!"},
    {"She paid $250 for a broken radio."},
    {"Nobody knows where the river ends."},
    {"We have twenty minutes, maybe less.", "Keep your voice down."},
    {"Jack and Olivia moved to Glasgow in June."},
    {"It's colder than yesterday,", "isn't it?"},
    {"Where were you on the night of the storm?"},
    {"I never saw the lighthouse", "from the road that evening."},
    {"Keep the lamps lit until morning."},
    {"They said the ferry would not run", "while the wind held from the north."},
    {"Nobody answers the telephone there any more."},
};

// Fonts need a QGuiApplication; the benchmarks' main makes none. It is left to the end of the
// process: destroyed among the other statics at exit, it would crash.
void NeedGui() {
  static int argc = 1;
  static char name[] = "bench_ocr";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = nullptr;
  if (app) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  app = new QGuiApplication(argc, argv);
}

// The SPU of text k, placed as a subtitle sits in the frame. Entries of the drawing (clear,
// fill, outline, shade) become bench_streams' values (clear, fill 3, outline 1, antialias 2).
std::vector<uint8_t> TextSpu(size_t k) {
  NeedGui();
  const Picture drawn = tools::DrawDvdTextPicture(kTexts[k % kTexts.size()], tools::TextStyle{},
                                                  720.0 / 1920, 576.0 / 1080);
  bench::Picture values;
  values.width = drawn.width;
  values.height = drawn.height;
  constexpr uint8_t kValueOf[] = {0, 3, 1, 2};
  for (uint8_t entry : drawn.pixels) values.values.push_back(kValueOf[entry & 3]);
  return bench::EncodeSpu(values, (720 - drawn.width) / 2, 540 - drawn.height, 100);
}

// bench_streams' SET_COLOR sends fill, antialias and outline to entries 2, 1 and 0.
Palette TextPalette() {
  Palette p = Palette::Startup();
  p.Colors[0] = RgbWord(0, 0, 0);
  p.Colors[1] = RgbWord(128, 128, 128);
  p.Colors[2] = RgbWord(255, 255, 255);
  return p;
}

// count subtitles of two seconds, a second apart, cycling through the texts.
std::vector<uint8_t> TextStream(int count) {
  std::vector<std::vector<uint8_t>> spus;
  for (size_t k = 0; k < kTexts.size(); ++k) spus.push_back(TextSpu(k));
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    const auto pts = static_cast<uint64_t>(90000 + i * 270000);
    out.push_back('S');
    out.push_back('P');
    for (int b = 0; b < 8; ++b) out.push_back(static_cast<uint8_t>(pts >> (8 * b)));
    const std::vector<uint8_t>& spu = spus[static_cast<size_t>(i) % spus.size()];
    out.insert(out.end(), spu.begin(), spu.end());
  }
  return out;
}

// The stream written to a file and loaded as tivrano-cli loads it.
struct LoadedStream {
  bench::StreamFile file;
  SubtitleStore store;
  explicit LoadedStream(int count) : file(TextStream(count)) {
    ScriptedInteraction ui;
    LoadPrimaryStream(file.path, store, ui, LoadHooks{});
  }
};

// A two-line subtitle's picture, as the reader decodes it.
Picture TwoLinePicture() {
  const LoadedStream stream(2);
  Picture picture;
  DecodeSubtitlePicture(stream.store, 1, TextPalette(), picture);
  return picture;
}

void BM_PrepareDvdSubtitle(benchmark::State& state) {
  const Picture picture = TwoLinePicture();
  size_t lines = 0;
  for (auto _ : state) {
    const ocr::PreparedPicture prepared = ocr::PreparePicture(picture);
    lines = prepared.lines.size();
    benchmark::DoNotOptimize(prepared.lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_PrepareDvdSubtitle)->Unit(benchmark::kMicrosecond);

// One engine reading the two lines, preparation included.
void BM_RecognizeDvdSubtitle(benchmark::State& state) {
  const Picture picture = TwoLinePicture();
  std::string error;
  const std::unique_ptr<ocr::Recognizer> engine = ocr::Recognizer::Open("eng", &error);
  if (!engine) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const ocr::RecognizedText text = engine->Read(ocr::PreparePicture(picture));
    benchmark::DoNotOptimize(text.lines.data());
  }
}
BENCHMARK(BM_RecognizeDvdSubtitle)->Unit(benchmark::kMillisecond);

// The whole stream on every core, as tivrano-cli ocr runs it (engines opened included).
void BM_OcrStream1500(benchmark::State& state) {
  constexpr int kCount = 1500;
  const LoadedStream stream(kCount);
  ocr::StreamOcrOptions options;
  options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  size_t read = 0;
  for (auto _ : state) {
    const ocr::StreamOcrResult result = ocr::RecognizeStream(stream.store, TextPalette(), options);
    if (!result.error.empty()) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    read = result.subtitles.size();
  }
  state.counters["threads"] = options.threads;
  state.counters["read"] = static_cast<double>(read);
  state.counters["per_subtitle"] = benchmark::Counter(
      kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OcrStream1500)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
