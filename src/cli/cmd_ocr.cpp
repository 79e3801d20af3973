// tivrano-cli ocr: every bitmap subtitle read as text by Tesseract and written as SRT, WebVTT
// or ASS, one text subtitle per bitmap one with its times.

#include <QCommandLineParser>

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "cli/cli.h"
#include "container/formats.h"
#include "ocr/languages.h"
#include "ocr/stream_ocr.h"
#include "ocr/text_subtitles.h"
#include "platform/file_writer.h"
#include "render/frame.h"
#include "stream/loader.h"

namespace tivrano::cli {

namespace {

// The language to read in: --lang, else the stream's, else English.
std::string LanguageFor(const QCommandLineParser& parser, const QCommandLineOption& langOpt,
                        const InputInfo& info) {
  if (parser.isSet(langOpt)) return ocr::TesseractLanguage(LocalPath(parser.value(langOpt)));
  const std::string own = ocr::TesseractLanguage(info.lang);
  return own.empty() ? "eng" : own;
}

std::function<void(int32_t, int32_t)> ProgressOnTerminal() {
  if (::isatty(::fileno(stderr)) != 1) return {};
  return [](int32_t done, int32_t total) {
    std::fprintf(stderr, "\rReading subtitle %d of %d", done, total);
    if (done == total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  };
}

int Written(const ocr::StreamOcrResult& result, const std::string& text, const std::string& out) {
  const WriteOutcome written = WriteFile(out, text);
  if (!written) {
    std::fprintf(stderr, "Error: cannot write %s: %s\n", out.c_str(), written.reason.c_str());
    return kExitBadInput;
  }
  int32_t empty = 0;
  for (const ocr::SubtitleText& s : result.subtitles) empty += s.text.lines.empty();
  std::printf("Read %zu subtitles to %s", result.subtitles.size(), out.c_str());
  if (empty > 0) std::printf(" (%d without text, left out)", empty);
  std::printf("\n");
  return kExitOk;
}

}  // namespace

int RunOcr(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Read every subtitle of FILE (DVD SUP, VobSub, Blu-ray PGS, a Matroska track) as text\n"
      "with Tesseract and write it to OUT, a SubRip (.srt), WebVTT (.vtt) or ASS (.ass) file by\n"
      "its extension: one text subtitle per picture, with its start and end to the millisecond\n"
      "(ASS: to the centisecond), its line breaks, and <i> (ASS {\\i1}) where a line is italic.\n"
      "ASS gives forced subtitles the style Forced; --forced-only keeps only those.\n"
      "The language is --lang (eng, deu, fra, ... or two letters), else the stream's own (an\n"
      "index's id:, a Matroska track's language), else English; its Tesseract data must be\n"
      "installed (tesseract-ocr-LANG). Each picture is drawn with the stream's palette, turned\n"
      "into dark text on white, split into lines and scaled before it is read.");
  parser.addPositionalArgument("FILE", "stream to read");
  const QCommandLineOption outOpt = OutputOption("text subtitle file to write (.srt, .vtt, .ass).");
  const QCommandLineOption langOpt("lang", "Language to read: eng, deu, fra, ... or en, de.",
                                   "LANG");
  const QCommandLineOption trackOpt = TrackOption("FILE");
  const QCommandLineOption threadsOpt("threads", "Engines reading at once (default: all cores).",
                                      "N");
  const QCommandLineOption forcedOpt("forced-only", "Only the forced subtitles.");
  const QCommandLineOption paletteOpt = PaletteOption();
  parser.addOptions({outOpt, langOpt, trackOpt, threadsOpt, forcedOpt, paletteOpt});
  const QString usage =
      "Usage: tivrano-cli ocr FILE -o OUT.srt|.vtt|.ass [--lang eng|deu|fra|...] [--track N] "
      "[--threads N] [--forced-only] [--palette FILE]\n";
  if (auto stop = ParseCommandLine(parser, "ocr", args, usage, {"FILE"})) return *stop;
  if (!parser.isSet(outOpt)) return UsageError(usage, "-o OUT is required");
  const std::string out = LocalPath(parser.value(outOpt));
  const std::optional<ocr::TextFormat> format = ocr::TextFormatOf(out);
  if (!format) return UsageError(usage, "OUT ends in .srt, .vtt or .ass");
  InputChoice choice;
  int code = kExitOk;
  if (!ReadTrackOption(parser, trackOpt, usage, choice, &code)) return code;
  if (parser.isSet(langOpt) && ocr::TesseractLanguage(LocalPath(parser.value(langOpt))).empty())
    return UsageError(usage, "--lang needs a language such as eng, deu or fr");
  ocr::StreamOcrOptions options;
  options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (parser.isSet(threadsOpt)) {
    bool ok = false;
    options.threads = parser.value(threadsOpt).toInt(&ok);
    if (!ok || options.threads < 1) return UsageError(usage, "--threads needs a number from 1");
  }
  options.forcedOnly = parser.isSet(forcedOpt);

  CliInteraction ui;
  Palette palette = Palette::Startup();
  if (parser.isSet(paletteOpt)) {
    if (!ApplyPaletteFile(parser.value(paletteOpt), palette, ui)) return kExitBadInput;
    choice.keepPalette = true;
  }
  SubtitleStore store;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.otherKinds = true;
  InputInfo info;
  if (!LoadPrimaryFile(parser.positionalArguments()[0], choice, store, ui, hooks, &palette, &info)
           .Loaded())
    return kExitBadInput;
  options.language = LanguageFor(parser, langOpt, info);
  const ocr::StreamOcrResult result =
      ocr::RecognizeStream(store, palette, options, ProgressOnTerminal());
  if (!result.error.empty()) {
    std::fprintf(stderr, "Error: %s\n", result.error.c_str());
    return kExitBadInput;
  }
  const FrameSize frame = FrameFor("auto", StreamExtent(store), info);
  const int width = store.frame.width > 0 ? store.frame.width : FrameWidthOf(frame);
  const int height = store.frame.height > 0 ? store.frame.height : FrameHeightOf(frame);
  return Written(result, ocr::FormatText(result.subtitles, *format, width, height), out);
}

}  // namespace tivrano::cli
