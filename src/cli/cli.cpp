/*
 * Runs the command line tool: Run decodes the arguments, looks the first one up in the command
 * table and returns that command's exit status. Around it stand the helpers for a command's steps:
 * parsing options, loading a stream with its palette and frame, and writing the result. File names
 * travel as QString, made by ArgString and turned back into bytes by LocalPath, and a name that
 * skips either half of that pair can lose bytes that are not UTF-8. Messages and errors go to
 * stderr, and failures become kExitUsage or kExitBadInput.
 */
#include "cli/cli.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "container/subtitle_files.h"
#include "palette/palette.h"
#include "palette/palette_reader.h"
#include "render/view.h"
#include "version.h"

namespace tivrano::cli {

// Never waits for input: the text is printed and the answer comes from confirmAnswer. For a yes/no
// question Ok counts as Yes and anything else as No; a message with neither choice is answered Ok.
MsgAnswer CliInteraction::Message(const std::string& text, MsgButtons buttons, MsgIcon) {
  PrintLines(stderr, text + "\r\n");
  if (buttons == MsgButtons::YesNo)
    return confirmAnswer == MsgAnswer::Ok ? MsgAnswer::Yes : MsgAnswer::No;
  return buttons == MsgButtons::OkCancel ? confirmAnswer : MsgAnswer::Ok;
}

// Turns CR LF into LF for the terminal. Only a CR directly before an LF is dropped, so "a\r\nb\r"
// comes out as "a\nb\r".
void PrintLines(std::FILE* out, const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    s += text[i];
  }
  std::fwrite(s.data(), 1, s.size(), out);
  // Flushed at once so that the text keeps its place among output written to other streams.
  std::fflush(out);
}

// Returns the exit status so that a caller can print and leave in one statement.
int UsageError(const QString& usage, const QString& message) {
  std::fprintf(stderr, "tivrano-cli: %s\n%s", message.toLocal8Bit().constData(),
               usage.toLocal8Bit().constData());
  return kExitUsage;
}

// An empty result means go on; a value is the exit status to return at once, which is kExitOk
// after --help. The caller adds its own options to the parser beforehand.
std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QString& command,
                                    const QStringList& args, const QString& usage,
                                    const QStringList& positionalNames) {
  const QCommandLineOption helpOpt({"h", "help"}, "Show this help.");
  parser.addOption(helpOpt);
  // parse() takes the first entry for the program name and skips it, so the command is put in
  // front. Unlike process(), it returns on an error instead of ending the program.
  if (!parser.parse(QStringList{command} + args)) return UsageError(usage, parser.errorText());
  // Tested before the arguments are counted, so that --help works without any file names.
  if (parser.isSet(helpOpt)) {
    // Qt's help text opens with a usage line of its own; section('\n', 1) drops it, since ours is
    // printed just before.
    std::printf("%s\n%s", usage.toLocal8Bit().constData(),
                parser.helpText().section('\n', 1).toLocal8Bit().constData());
    return kExitOk;
  }
  const qsizetype given = parser.positionalArguments().size();
  if (given < positionalNames.size()) {
    // Names just the absent ones: with PRIMARY and OUT expected and one given, mid(1) leaves
    // "missing OUT".
    return UsageError(usage, "missing " + positionalNames.mid(given).join(" and "));
  }
  if (given > positionalNames.size()) return UsageError(usage, "too many arguments");
  return std::nullopt;
}

// On failure the palette stays as it was. A message can come with usable values too, so it is
// shown before the values are tested.
bool ApplyPaletteFile(const QString& file, Palette& palette, Interaction& ui) {
  const PaletteRead read = ReadPaletteFile(LocalPath(file));
  if (!read.message.empty()) ui.Message(read.message);
  if (!read.values) return false;
  palette = ApplyPalette(read.values);
  return true;
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (no overlong form, no surrogate, at most
// U+10FFFF), or 0.
size_t Utf8SequenceAt(const std::string& s, size_t i) {
  // Goes through unsigned char because plain char may be signed, and bytes from 0x80 would then
  // compare as negative.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 are left out: they could only begin overlong forms of ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // E0 A0 begins at U+0800, the first character that needs three bytes. ED 9F ends at U+D7FF,
    // just below the surrogates.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // F0 90 begins at U+10000, the first character that needs four bytes, and F4 8F ends at
    // U+10FFFF, the last one there is.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the string is refused before
  // its second byte is read.
  if (i + n > s.size() || b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

constexpr char16_t kEscapedByte = 0xDC00;  // + the byte: a lone low surrogate, never UTF-8

}  // namespace

// File names on Linux are bytes. An argument that is not valid UTF-8 keeps each stray byte as
// a lone surrogate U+DC80..U+DCFF, which no real text holds, and LocalPath turns it back into
// that byte: the name reaches the file system as it was typed.
QString ArgString(const std::string& bytes) {
  QString out;
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = Utf8SequenceAt(bytes, i);
    if (n == 0) {
      // ASCII bytes count as sequences of length 1, so only 0x80..0xFF get here: a lone 0xE9
      // becomes U+DCE9. Moving on by a single byte lets the next one start a valid sequence.
      out += QChar(static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(bytes[i])));
      ++i;
    } else {
      out += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(n));
      i += n;
    }
  }
  return out;
}

// The inverse of ArgString: ordinary text is copied out as UTF-8 in stretches, and each escaped
// byte between them as itself.
std::string LocalPath(const QString& path) {
  std::string out;
  qsizetype from = 0;
  auto flush = [&](qsizetype to) {
    if (to > from) out += path.mid(from, to - from).toUtf8().toStdString();
  };
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t u = path[i].unicode();
    // A low surrogate after a high one is half of a real character and must stay whole: U+1F480 is
    // D83D DC80, whose second half lies in the escape range.
    const bool paired = i > 0 && path[i - 1].isHighSurrogate();
    if (u >= kEscapedByte + 0x80 && u <= kEscapedByte + 0xFF && !paired) {
      flush(i);
      out += static_cast<char>(u - kEscapedByte);
      from = i + 1;
    }
  }
  // Writes the text after the last escaped byte, which is the whole path when there was none.
  flush(path.size());
  return out;
}

QCommandLineOption PaletteOption() {
  return QCommandLineOption("palette", "Palette file (.IFO, .PAL, .RGB).", "FILE");
}

QCommandLineOption OutputOption(const QString& help, const QString& valueName) {
  return QCommandLineOption({"o", "output"}, help, valueName);
}

QCommandLineOption TrackOption(const QString& input) {
  return QCommandLineOption("track",
                            "Stream of " + input + " to read (idx index, Matroska track id).", "N");
}

QCommandLineOption FrameOption() {
  return QCommandLineOption(
      "frame",
      "Frame lines: 576, 480 (720 wide), 720 (1280 wide), 1080 (1920 wide) or auto: 576 when "
      "every picture fits it, else the smallest HD frame that holds them.",
      "LINES", "auto");
}

// To be asked before FrameFor, which takes an unknown value for "auto" without complaint.
bool ValidFrameValue(const QString& value) {
  return value == "auto" || FrameSizeFromLines(value.toStdString()).has_value();
}

// Any value that names no frame, "auto" included, falls back to the choice by the pictures'
// extent.
FrameSize FrameFor(const QString& value, const AreaExtent& extent) {
  return FrameSizeFromLines(value.toStdString()).value_or(ChooseFrame(extent));
}

// With "auto", the input's own frame wins when it is exactly one of the known sizes. Any other,
// such as 1920 x 800 or an unset one, is left to the extent.
FrameSize FrameFor(const QString& value, const AreaExtent& extent, const InputInfo& input) {
  if (value == "auto") {
    for (FrameSize s : kFrameSizes) {
      // Both sides must agree, since the width 720 belongs to the 576 and the 480 line frame
      // alike.
      if (FrameWidthOf(s) == input.width && FrameHeightOf(s) == input.height) return s;
    }
  }
  return FrameFor(value, extent);
}

// The hooks keep a reference to ctx and the pointer shown, so both must outlive the load; the
// stream name is copied. The flag is cleared here, so a load that fails before its first subtitle
// leaves it false.
LoadHooks ShowFirstThroughView(ViewContext& ctx, const std::string& streamName, bool* shown) {
  *shown = false;
  LoadHooks hooks;
  hooks.showFirst = [&ctx, streamName, shown](const SpuPacketView& p) {
    *shown = ShowSubtitle(ctx, p.body, p.control, p.start, streamName);
    return *shown;
  };
  // A stream of another kind is read whole, every subtitle resolved: shown when it has one.
  hooks.firstPacketRead = [shown](bool read) { *shown = read; };
  return hooks;
}

// Passes the result through unchanged after showing its messages in order, so that it can wrap a
// load call.
LoadResult Shown(LoadResult result, Interaction& ui) {
  for (const std::string& m : result.messages) ui.Message(m);
  return result;
}

// Loads the input and hands back what it says about itself. The palette and infoOut may each be
// null when the caller has no use for them.
LoadResult LoadPrimaryFile(const QString& name, const InputChoice& choice, SubtitleStore& store,
                           Interaction& ui, const LoadHooks& hooks, Palette* palette,
                           InputInfo* infoOut) {
  auto opened = [&](const InputInfo& info) {
    if (infoOut) *infoOut = info;
    // The input's own colours replace the caller's unless the choice says to keep them, for
    // example after a palette file was given.
    if (palette && info.hasPalette && !choice.keepPalette) palette->Colors = info.palette;
  };
  LoadResult r =
      Shown(LoadPrimaryInput(LocalPath(name), choice.track, store, ui, hooks, opened), ui);
  // A stream that says its frame (PGS) is drawn on it unless a container said another.
  if (infoOut && infoOut->width == 0 && store.frame.width > 0) {
    infoOut->width = store.frame.width;
    infoOut->height = store.frame.height;
  }
  return r;
}

// Without the option it succeeds and leaves the choice alone. The exit code is written only when
// false is returned.
bool ReadTrackOption(const QCommandLineParser& parser, const QCommandLineOption& opt,
                     const QString& usage, InputChoice& choice, int* exitCode) {
  if (!parser.isSet(opt)) return true;
  bool ok = false;
  const int n = parser.value(opt).toInt(&ok);
  // toInt gives 0 for text that is no number, which would pass as track 0, so ok is tested as well
  // as the sign.
  if (!ok || n < 0) {
    *exitCode = UsageError(usage, "--track needs a track number from 0");
    return false;
  }
  choice.track = n;
  return true;
}

namespace {

// Prints a writer's warnings and error; the exit status.
int PrintedOutcome(const OutputResult& r) {
  // Warnings are printed first and in either case, so those of a failed write are seen too.
  for (const auto& w : r.warnings) PrintLines(stderr, w + "\r\n");
  if (!r.ok) {
    PrintLines(stderr, r.error + "\r\n");
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace

int WriteOutputFile(const SubtitleStore& store, const QString& out,
                    const std::array<uint32_t, 16>& palette, FrameSize frame,
                    const std::string& lang, const QString& muxInto, PgsOutputChoice pgs,
                    const std::string& bdnFps, bool converted) {
  OutputOptions options;
  options.pgs = pgs.pgs;
  options.pgsRate = pgs.rate;
  options.fps = bdnFps;
  options.palette = palette;
  options.width = FrameWidthOf(frame);
  options.height = FrameHeightOf(frame);
  options.lang = lang;
  options.muxInto = LocalPath(muxInto);
  // The options are the same either way; the flag only picks which of the two writers gets them.
  return PrintedOutcome(converted ? WriteConvertedOutput(store, LocalPath(out), options)
                                  : WriteSubtitleOutput(store, LocalPath(out), options));
}

// ConvertedOutput reads these options by name, so a name changed here must change there, and the
// list must be added to the parser before it parses.
QList<QCommandLineOption> OutputFormatOptions() {
  return {QCommandLineOption("lang",
                             "Language id of a VobSub or Matroska OUT (default: PRIMARY's, else "
                             "en). A Matroska OUT's track is named after both inputs: \"eng + "
                             "fre\" from their languages, else their track or file names.",
                             "LANG", "en"),
          QCommandLineOption("mux-into",
                             "Matroska OUT: a copy of VIDEO with the stream as a new "
                             "subtitle track. It becomes the default subtitle track: VIDEO's "
                             "own lose their default flags. A warning says when VIDEO's frame "
                             "or length do not suit the subtitles.",
                             "VIDEO"),
          QCommandLineOption("no-default",
                             "With --mux-into: keep VIDEO's default subtitle tracks; the new "
                             "one is not flagged as default.")};
}

// Needs a parser that has already parsed. Whether --lang was typed is kept apart from its value,
// because the default "en" would otherwise look like the user's choice.
ConvertedOutput::ConvertedOutput(const QCommandLineParser& parser, const QString& out)
    : out_(out),
      lang_(parser.value("lang")),
      mux_(parser.value("mux-into")),
      langSet_(parser.isSet("lang")),
      muxSet_(parser.isSet("mux-into")),
      noDefault_(parser.isSet("no-default")),
      output_(LocalPath(out)) {}

// Finds option mistakes that the parser cannot see, such as --no-default without --mux-into. An
// empty result means the options fit together.
std::optional<int> ConvertedOutput::CheckOptions(const QString& usage) const {
  if (muxSet_ && !FormatOf(LocalPath(out_)).muxes) {
    return UsageError(usage, "--mux-into needs an OUT ending in .mkv");
  }
  if (!ValidLanguageId(LocalPath(lang_))) {
    return UsageError(usage, "--lang needs a language id such as en or de");
  }
  if (noDefault_ && !muxSet_) return UsageError(usage, "--no-default needs --mux-into");
  return std::nullopt;
}

// The name is always taken, but the language only when --lang was not typed and the given id is
// valid; otherwise the earlier one stays.
void ConvertedOutput::DescribeTrack(const std::string& name, const std::string& lang) {
  trackName_ = name;
  if (!langSet_ && ValidLanguageId(lang)) lang_ = ArgString(lang);
}

// The video to mux into as a path in bytes, or an empty string without --mux-into.
std::string ConvertedOutput::Film() const { return muxSet_ ? LocalPath(mux_) : std::string(); }

// Gathers the options and has the collected output written. Messages are shown before the outcome
// is judged, and if the output was not taken the write result is not looked at.
int ConvertedOutput::Finish(const std::array<uint32_t, 16>& palette, FrameSize frame) {
  OutputOptions options;
  options.palette = palette;
  options.width = FrameWidthOf(frame);
  options.height = FrameHeightOf(frame);
  options.lang = LocalPath(lang_);
  options.muxInto = LocalPath(mux_);
  options.trackName = trackName_;
  // Only a track added to a video can be flagged as default, and --no-default turns that off.
  options.defaultTrack = muxSet_ && !noDefault_;
  const FormatOutput::Finished f = output_.Finish(options);
  CliInteraction cli;
  Interaction& ui = cli;
  for (const std::string& m : f.messages) ui.Message(m);
  if (!f.taken) return kExitBadInput;
  return PrintedOutcome(f.written);
}

// Only warns: an empty text means there is nothing to say, and the exit status is not touched.
void WarnOffFrame(const OffFrame& off, FrameSize size) {
  const std::string text = OffFrameWarning(off, size);
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

namespace {

// The caller picks the stream: stdout when help was asked for, stderr when it follows a usage
// error.
void PrintHelp(std::FILE* out, const std::vector<CommandEntry>& commands) {
  std::fprintf(out,
               "Usage: tivrano-cli COMMAND [ARGS...]\n"
               "Inspect, re-colour, merge and export DVD subtitle streams (SUP files).\n\n"
               "Commands:\n");
  for (const auto& c : commands) std::fprintf(out, "  %s\n      %s\n", c.synopsis, c.summary);
  std::fprintf(out,
               "\nOptions:\n  --help     show this text (COMMAND --help: that command's)\n"
               "  --version  show the version\n\n"
               "Exit status: 0 success, 1 bad input, 2 usage error.\n");
}

}  // namespace

int Run(int argc, char** argv) {
  const std::vector<CommandEntry>& commands = Commands();
  // Qt keeps a reference to argc and may remove arguments it handles itself, so the loop below
  // sees what is left.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("tivrano-cli");
  QCoreApplication::setApplicationVersion(kVersion);
  // Not QCoreApplication::arguments(): that decoding loses the bytes of a name that is not UTF-8.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << ArgString(argv[i]);
  if (args.isEmpty()) {
    PrintHelp(stderr, commands);
    return kExitUsage;
  }
  // Taken off the list, so the command gets only its own arguments; ParseCommandLine puts a name
  // back in front for Qt.
  const QString first = args.takeFirst();
  if (first == "--help" || first == "-h" || first == "help") {
    PrintHelp(stdout, commands);
    return kExitOk;
  }
  if (first == "--version") {
    std::printf("tivrano-cli %s\n", kVersion);
    return kExitOk;
  }
  for (const auto& c : commands) {
    if (first != QLatin1String(c.name)) continue;
    // Running out of memory ends as bad input with the system's own text for it; other exceptions
    // are not caught here.
    try {
      return c.run(args);
    } catch (const std::bad_alloc&) {
      // What the formats' readers and writers do not say themselves (a merge, an export).
      std::fprintf(stderr, "Error: %s\n", std::strerror(ENOMEM));
      return kExitBadInput;
    }
  }
  // Reached only when no name in the table matched, since a match returns from inside the loop.
  std::fprintf(stderr, "tivrano-cli: unknown command '%s'\n\n", first.toLocal8Bit().constData());
  PrintHelp(stderr, commands);
  return kExitUsage;
}

}  // namespace tivrano::cli
