// Blu-ray PGS: a stream of 1,500 subtitles on a 1920x1080 frame (text-like pictures of
// bench_streams, 1400 wide, coded by a segment writer of the bench's own) read as report
// and list read it, exported as tivrano-cli export does, converted to DVD subtitles as
// convert --to dvd does and to PGS as convert --to pgs does; beside them ffprobe -show_frames,
// ffmpeg's decode to PNGs and its dvdsub encoder (the route users post) on the same file, run as
// programs.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <string>
#include <vector>

#include "common/bench_files.h"
#include "common/bench_streams.h"
#include "convert/to_dvd.h"
#include "convert/to_pgs.h"
#include "palette/palette.h"
#include "platform/scripted_interaction.h"
#include "render/export.h"
#include "stream/loader.h"

namespace {

using namespace tivrano;

constexpr int kCount = 1500;
constexpr int kWidth = 1920, kHeight = 1080;

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// "PG", PTS, DTS 0, type, size, payload.
void Segment(std::vector<uint8_t>& out, uint32_t pts, uint8_t type,
             const std::vector<uint8_t>& payload) {
  out.push_back('P');
  out.push_back('G');
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(pts >> s));
  for (int k = 0; k < 4; ++k) out.push_back(0);
  out.push_back(type);
  Put16(out, static_cast<int>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

// The PGS run code of the picture's rows; value 0 is the transparent entry 0xFF.
std::vector<uint8_t> Code(const bench::Picture& p) {
  std::vector<uint8_t> out;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.values.data() + static_cast<size_t>(y) * p.width;
    for (int x = 0; x < p.width;) {
      int run = 1;
      while (x + run < p.width && row[x + run] == row[x] && run < 16383) ++run;
      const uint8_t color = row[x] == 0 ? 0xFF : row[x];
      if (run < 3) {
        for (int k = 0; k < run; ++k) out.push_back(color);
      } else {
        out.push_back(0);
        out.push_back(
            static_cast<uint8_t>(0x80 | (run > 63 ? 0x40 : 0) | (run > 63 ? run >> 8 : run)));
        if (run > 63) out.push_back(static_cast<uint8_t>(run));
        out.push_back(color);
      }
      x += run;
    }
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> Composition(uint16_t number, uint8_t state, bool withObject, int x, int y) {
  std::vector<uint8_t> p;
  Put16(p, kWidth);
  Put16(p, kHeight);
  p.push_back(0x10);  // 23.976
  Put16(p, number);
  p.push_back(state);
  p.push_back(0);  // no palette update
  p.push_back(0);  // palette 0
  p.push_back(withObject ? 1 : 0);
  if (withObject) {
    Put16(p, 0);     // object 0
    p.push_back(0);  // window 0
    p.push_back(0);  // not cropped, not forced
    Put16(p, x);
    Put16(p, y);
  }
  return p;
}

std::vector<uint8_t> Window(int x, int y, int w, int h) {
  std::vector<uint8_t> p{1, 0};
  Put16(p, x);
  Put16(p, y);
  Put16(p, w);
  Put16(p, h);
  return p;
}

// Each subtitle an epoch start (window, palette, object in fragments, end), then a set that
// clears it; two to five seconds apart.
std::vector<uint8_t> MakePgsStream() {
  std::vector<std::vector<uint8_t>> codes;
  std::vector<bench::Picture> pictures;
  for (unsigned i = 0; i < 64; ++i) {
    pictures.push_back(bench::MakePicture(7000 + i, 1400));
    codes.push_back(Code(pictures.back()));
  }
  const std::vector<uint8_t> palette = {0,   0, 1,   235, 128, 128, 255,  2,  16,  128, 128,
                                        255, 3, 180, 128, 128, 160, 0xFF, 16, 128, 128, 0};
  std::vector<uint8_t> out;
  uint32_t pts = 90000;
  uint16_t number = 0;
  for (int i = 0; i < kCount; ++i) {
    const size_t k = static_cast<size_t>(i) * 37 % pictures.size();
    const bench::Picture& p = pictures[k];
    const int x = (kWidth - p.width) / 2, y = kHeight - 60 - p.height;
    Segment(out, pts, 0x16, Composition(number++, 0x80, true, x, y));
    Segment(out, pts, 0x17, Window(x, y, p.width, p.height));
    Segment(out, pts, 0x14, palette);
    const std::vector<uint8_t>& code = codes[k];
    const size_t total = code.size() + 4;  // the data length counts the width and height
    for (size_t at = 0; at < code.size() || at == 0;) {
      std::vector<uint8_t> ods;
      Put16(ods, 0);
      ods.push_back(0);
      const bool first = at == 0;
      const size_t room = 65535 - (first ? 11 : 4);
      const size_t n = std::min(room, code.size() - at);
      ods.push_back(static_cast<uint8_t>((first ? 0x80 : 0) | (at + n == code.size() ? 0x40 : 0)));
      if (first) {
        ods.push_back(static_cast<uint8_t>(total >> 16));
        ods.push_back(static_cast<uint8_t>(total >> 8));
        ods.push_back(static_cast<uint8_t>(total));
        Put16(ods, p.width);
        Put16(ods, p.height);
      }
      ods.insert(ods.end(), code.begin() + static_cast<std::ptrdiff_t>(at),
                 code.begin() + static_cast<std::ptrdiff_t>(at + n));
      Segment(out, pts, 0x15, ods);
      at += n;
      if (at == code.size()) break;
    }
    Segment(out, pts, 0x80, {});
    const uint32_t end = pts + 90000 + static_cast<uint32_t>(i % 7) * 27000;
    Segment(out, end, 0x16, Composition(number++, 0x00, false, 0, 0));
    Segment(out, end, 0x17, Window(x, y, p.width, p.height));
    Segment(out, end, 0x80, {});
    pts = end + 90000 + static_cast<uint32_t>(i % 5) * 45000;
  }
  return out;
}

const bench::StreamFile& PgsFile() {
  static const bench::StreamFile file(MakePgsStream());
  return file;
}

void Load(SubtitleStore& store) {
  ScriptedInteraction ui;
  LoadHooks hooks;
  hooks.otherKinds = true;
  LoadPrimaryStream(PgsFile().path, store, ui, hooks);
}

// What report and list read: every display set into the model, the report built.
void BM_PgsRead1500(benchmark::State& state) {
  PgsFile();  // made before the clock runs: the first iteration reads, as the others do
  int32_t count = 0, errors = 0;
  for (auto _ : state) {
    SubtitleStore store;
    Load(store);
    count = store.Count();
    errors = store.stats.ParseErrors;
  }
  state.counters["subtitles"] = count;
  state.counters["parse_errors"] = errors;
}
BENCHMARK(BM_PgsRead1500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The export: load, every picture decoded and written as PNG on the pool, the list.
void BM_PgsExport1500(benchmark::State& state) {
  const std::string& path = PgsFile().path;
  int exported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(QString::fromStdString(ExportFolder(path))).removeRecursively();
    state.ResumeTiming();
    SubtitleStore store;
    Load(store);
    exported = ExportStream(store, Palette::Startup(), path).exported;
  }
  state.counters["exported"] = exported;
}
BENCHMARK(BM_PgsExport1500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// convert --to dvd without the writer: load, every picture scaled to 720x576, the stream
// reduced to a DVD palette and coded as SPU packets.
void BM_PgsConvertToDvd1500(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    SubtitleStore store;
    Load(store);
    const DvdConversion dvd = ConvertToDvd(store, Palette::Startup(), DvdTarget{});
    if (!dvd.ok) {
      state.SkipWithError(dvd.error.c_str());
      break;  // the library allows no further timing calls once skipped
    }
    bytes = dvd.sup.size();
  }
  state.counters["sup_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PgsConvertToDvd1500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// convert --to pgs without the writer, from the DVD stream that --to dvd made of the same
// file (Arg 0: each picture upscaled to 1920x1080) and from the PGS file itself (Arg 1:
// each one scaled to 1280x720): the pictures scaled, quantized and coded as display sets.
void BM_ConvertToPgs1500(benchmark::State& state) {
  const bool fromDvd = state.range(0) == 0;
  SubtitleStore store;
  Load(store);
  Palette palette = Palette::Startup();
  if (fromDvd) {
    DvdConversion dvd = ConvertToDvd(store, palette, DvdTarget{});
    ScriptedInteraction ui;
    store = SubtitleStore();
    if (!dvd.ok || !LoadPrimaryImage(std::move(dvd.sup), store, ui, LoadHooks{}).Loaded()) {
      state.SkipWithError("the DVD stream could not be made");
      return;
    }
    palette = dvd.palette;
  }
  PgsTarget target;
  if (!fromDvd) target.frame = {1280, 720};
  size_t bytes = 0;
  for (auto _ : state) {
    const PgsConversion pgs = ConvertToPgs(store, palette, target);
    if (!pgs.ok) {
      state.SkipWithError(pgs.error.c_str());
      break;
    }
    bytes = pgs.sup.size();
  }
  state.counters["sup_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ConvertToPgs1500)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Runs the peer on the file; its output counted ([SUBTITLE] sections, PNG files) so that a
// failed run shows. A peer that fails or crashes skips the benchmark with its reason and
// ends the loop there, as the library asks.
void RunPeer(benchmark::State& state, const char* program, const QStringList& args) {
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    state.SkipWithError((std::string(program) + " is not installed").c_str());
    return;
  }
  const QString folder = QString::fromStdString(PgsFile().folder);
  qsizetype frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(folder + "/ffmpeg").removeRecursively();
    QDir(folder).mkdir("ffmpeg");
    state.ResumeTiming();
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    QByteArray out;
    while (p.waitForReadyRead(-1)) out += p.readAllStandardOutput();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      const std::string how = p.exitStatus() != QProcess::NormalExit
                                  ? "crashed"
                                  : "exited with " + std::to_string(p.exitCode());
      state.SkipWithError((std::string(program) + " " + how).c_str());
      break;
    }
    frames = out.count("[FRAME]") + out.count("[SUBTITLE]") +
             QDir(folder + "/ffmpeg").entryList(QDir::Files).size();
  }
  state.counters["frames"] = static_cast<double>(frames);
}

void BM_FfprobeShowFrames1500(benchmark::State& state) {
  RunPeer(state, "ffprobe",
          {"-v", "error", "-show_frames", QString::fromStdString(PgsFile().path)});
}
BENCHMARK(BM_FfprobeShowFrames1500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FfmpegPngs1500(benchmark::State& state) {
  RunPeer(state, "ffmpeg",
          {"-nostdin", "-v", "error", "-y", "-i", QString::fromStdString(PgsFile().path),
           "-filter_complex", "[0:s:0]format=rgba[v]", "-map", "[v]", "-fps_mode", "passthrough",
           "ffmpeg/%05d.png"});
}
BENCHMARK(BM_FfmpegPngs1500)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ffmpeg's route to DVD subtitles: its dvdsub encoder, which keeps the 1920x1080 pictures (it
// cannot scale) and a fixed palette, into a Matroska track.
void BM_FfmpegDvdsub1500(benchmark::State& state) {
  RunPeer(state, "ffmpeg",
          {"-nostdin", "-v", "error", "-y", "-i", QString::fromStdString(PgsFile().path), "-map",
           "0:s:0", "-c:s", "dvdsub", "ffmpeg/d.mkv"});
}
BENCHMARK(BM_FfmpegDvdsub1500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
