// tivrano-cli ocr: every bitmap subtitle read as text by Tesseract and written as SRT, WebVTT
// or ASS, one text subtitle per bitmap one with its times.

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "cli/cli.h"
#include "container/formats.h"
#include "ocr/languages.h"
#include "ocr/stream_ocr.h"
#include "ocr/text_export.h"
#include "ocr/text_subtitles.h"
#include "platform/file_writer.h"
#include "render/frame.h"
#include "stream/loader.h"

namespace tivrano::cli {

namespace {

// The language to read in: --lang, else the stream's, else English.
std::string LanguageFor(const QCommandLineParser& parser, const QCommandLineOption& langOpt,
                        const InputInfo& info) {
  // RunOcr has already refused a --lang value that gives an empty name, so this branch yields a
  // usable one. The other branch reads info, so the function may be called only after the load has
  // filled it.
  if (parser.isSet(langOpt)) return ocr::TesseractLanguage(LocalPath(parser.value(langOpt)));
  return ocr::StreamLanguage(info.lang);
}

// Gives an empty function when stderr is not a terminal, which keeps carriage returns out of a log
// file. Calling an empty std::function throws, so whoever receives it must test it first.
std::function<void(int32_t, int32_t)> ProgressOnTerminal() {
  if (::isatty(::fileno(stderr)) != 1) return {};
  return [](int32_t done, int32_t total) {
    // The carriage return makes each count overwrite the one before. The line is ended only when
    // done reaches total, so that later messages start on a line of their own.
    std::fprintf(stderr, "\rReading subtitle %d of %d", done, total);
    if (done == total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  };
}

// Puts a newline between lines and none after the last: "Hello" and "there" become "Hello\nthere".
std::string JoinedLines(const ocr::SubtitleText& s) {
  std::string text;
  for (const ocr::RecognizedLine& line : s.text.lines)
    text += (text.empty() ? "" : "\n") + line.text;
  return text;
}

// Every subtitle's text and confidence, and the numbers of those below the threshold.
std::string ReportText(const ocr::StreamOcrResult& result, const std::string& file,
                       const std::string& language, double threshold) {
  // A subtitle below the threshold appears in both arrays: its full entry in the first, just its
  // number in the second.
  QJsonArray subtitles, low;
  for (const ocr::SubtitleText& s : result.subtitles) {
    QJsonObject entry;
    entry["number"] = s.index + 1;
    // The cast settles which QJsonValue constructor is used, whatever integer type MillisecondsOf
    // returns.
    entry["startMs"] = static_cast<qint64>(ocr::MillisecondsOf(s.start));
    entry["endMs"] = static_cast<qint64>(ocr::MillisecondsOf(s.end));
    entry["forced"] = s.forced;
    entry["text"] = QString::fromStdString(JoinedLines(s));
    // Rounds to one decimal: 87.456 becomes 874.56, then 875, then 87.5. The low test below gets
    // the subtitle itself and not this rounded figure, so an entry shown as 75 may really be
    // 74.96.
    entry["confidence"] = std::round(s.text.confidence * 10) / 10;
    subtitles.append(entry);
    if (ocr::LowConfidence(s, threshold)) low.append(s.index + 1);
  }
  QJsonObject report;
  report["file"] = ArgString(file);
  report["language"] = QString::fromStdString(language);
  report["threshold"] = threshold;
  report["subtitles"] = subtitles;
  report["lowConfidence"] = low;
  return QJsonDocument(report).toJson().toStdString();
}

// An empty error means success. A failure is printed here, so callers only have to return their
// exit code.
bool Written(const std::string& error) {
  if (!error.empty()) std::fprintf(stderr, "Error: %s\n", error.c_str());
  return error.empty();
}

// Turns a WriteFile outcome into the error text that Written expects; the reason is used only when
// the write failed.
bool WroteFile(const std::string& path, const std::string& text) {
  const WriteOutcome written = WriteFile(path, text);
  return Written(written ? "" : "cannot write " + path + ": " + written.reason);
}

}  // namespace

// Settles all options before any slow work, then reads the palette, loads the stream, recognises
// the text, writes OUT and last the optional JSON report. The closing line is printed only once
// everything asked for has been written, and each failure on the way returns at once.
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
  const QCommandLineOption jsonOpt(
      "json", "Write every subtitle's text and confidence, and the low ones, to REPORT.", "REPORT");
  const QCommandLineOption lowOpt("low-confidence",
                                  "Tesseract's confidence (0-100) below which a subtitle is listed "
                                  "as low (default 75).",
                                  "PERCENT", QString::number(ocr::kLowConfidence));
  const QCommandLineOption rawOpt("no-corrections",
                                  "Keep Tesseract's text as it reads it (no l/I, 0/O, quote, "
                                  "ellipsis or dash corrections).");
  parser.addOptions(
      {outOpt, langOpt, trackOpt, threadsOpt, forcedOpt, paletteOpt, jsonOpt, lowOpt, rawOpt});
  const QString usage =
      "Usage: tivrano-cli ocr FILE -o OUT.srt|.vtt|.ass [--lang eng|deu|fra|...] [--track N] "
      "[--json REPORT] [--low-confidence PERCENT] [--threads N] [--forced-only] "
      "[--no-corrections] [--palette FILE]\n";
  if (auto stop = ParseCommandLine(parser, "ocr", args, usage, {"FILE"})) return *stop;
  if (!parser.isSet(outOpt)) return UsageError(usage, "-o OUT is required");
  const std::string out = LocalPath(parser.value(outOpt));
  // The format is settled from the name alone, so a wrong extension is reported before any time is
  // spent on recognition.
  const std::optional<TextFormat> format = ocr::WrittenTextFormatOf(out);
  if (!format) return UsageError(usage, "OUT ends in .srt, .vtt or .ass");
  InputChoice choice;
  int code = kExitOk;
  // On false the exit code to return has been put in code; on true the track choice is in choice.
  if (!ReadTrackOption(parser, trackOpt, usage, choice, &code)) return code;
  // This is only a check. The language itself is chosen after the load, because without --lang it
  // depends on the stream.
  if (parser.isSet(langOpt) && ocr::TesseractLanguage(LocalPath(parser.value(langOpt))).empty())
    return UsageError(usage, "--lang needs a language such as eng, deu or fr");
  ocr::StreamOcrOptions options;
  // hardware_concurrency may return 0 when the number of cores is unknown, and the maximum turns
  // that into one engine. The literal is unsigned because std::max needs both arguments of one
  // type.
  options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (parser.isSet(threadsOpt)) {
    bool ok = false;
    options.threads = parser.value(threadsOpt).toInt(&ok);
    // ok is false for text that is no number and for one too large for int. There is no upper
    // limit on the engines asked for.
    if (!ok || options.threads < 1) return UsageError(usage, "--threads needs a number from 1");
  }
  options.forcedOnly = parser.isSet(forcedOpt);
  // The option switches corrections off, so its presence is inverted here.
  options.correct = !parser.isSet(rawOpt);
  bool thresholdOk = false;
  // Without --low-confidence this reads the option's default, kLowConfidence, so the same parse
  // and range test serve both cases.
  const double threshold = parser.value(lowOpt).toDouble(&thresholdOk);
  if (!thresholdOk || threshold < 0 || threshold > 100)
    return UsageError(usage, "--low-confidence needs a number from 0 to 100");

  CliInteraction ui;
  // The start-up palette is only the starting point, as the load is handed a pointer to it. With
  // --palette the file's colours go in first and keepPalette tells the load to leave them alone.
  Palette palette = Palette::Startup();
  if (parser.isSet(paletteOpt)) {
    if (!ApplyPaletteFile(parser.value(paletteOpt), palette, ui)) return kExitBadInput;
    choice.keepPalette = true;
  }
  SubtitleStore store;
  LoadHooks hooks;
  // There is no view in this command, so the load gets a test of the first subtitle that needs
  // none.
  hooks.showFirst = ShowableWithoutView;
  hooks.otherKinds = true;
  InputInfo info;
  if (!LoadPrimaryFile(parser.positionalArguments()[0], choice, store, ui, hooks, &palette, &info)
           .Loaded())
    return kExitBadInput;
  // Must follow the load, since info.lang comes from the stream. The result is also the name given
  // in the JSON report.
  options.language = LanguageFor(parser, langOpt, info);
  const ocr::StreamOcrResult result =
      ocr::RecognizeStream(store, palette, options, ProgressOnTerminal());
  // Recognition errors end the command before OUT is opened for writing.
  if (!result.error.empty()) {
    std::fprintf(stderr, "Error: %s\n", result.error.c_str());
    return kExitBadInput;
  }
  // This size depends on the extent of the loaded pictures and on the input's details. It is
  // passed beside store.frame, so the writer gets both the stream's own frame and the one worked
  // out.
  const FrameSize frame = FrameFor("auto", StreamExtent(store), info);
  if (!Written(ocr::WriteRecognizedText(out, *format, result, store.frame,
                                        {FrameWidthOf(frame), FrameHeightOf(frame)})))
    return kExitBadInput;
  // Without --json the && skips the report entirely. If the report fails, the text file written
  // just before stays in place, but the command still returns kExitBadInput.
  if (parser.isSet(jsonOpt) &&
      !WroteFile(LocalPath(parser.value(jsonOpt)),
                 ReportText(result, LocalPath(parser.positionalArguments()[0]), options.language,
                            threshold)))
    return kExitBadInput;
  std::printf("%s\n", ocr::ClosingLine(result, out, threshold).c_str());
  return kExitOk;
}

}  // namespace tivrano::cli
