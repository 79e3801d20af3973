// tivrano-cli merge: the arguments of both timings read by one parser, then the merge of the
// timing they ask for (cmd_merge_exact.cpp, cmd_merge_paired.cpp).

#include "cli/cmd_merge.h"
#include "edit/merged_writer.h"

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "cli/text_options.h"
#include "container/formats.h"
#include "text/text_subtitles.h"

namespace tivrano::cli {
namespace {

// Reads the arguments of a merge into a MergeRequest and passes it to the exact or the paired
// merge. The timing must be known before the real parse, because the two take different options
// and show different help: TimingAsked parses once just to find it, then RunMerge sets up a second
// parser with the options that fit. ReadRequest checks the values in turn and stops at the first
// error, and a merge starts only after the output options and input names pass too.
// FinishWithSummary completes the output and prints the closing line.
enum class MergeTiming { Exact, Paired };

// Every option merge takes; the paired timing takes no --snap, --under, --strict or
// --secondary-palette, and only a number as its --offset.
struct MergeOptions {
  QCommandLineOption out = OutputOption();
  QCommandLineOption timing{"timing", "exact (default) or paired.", "MODE", "exact"};
  // Shares its name with pairedOffset below. QCommandLineParser refuses a second option of the
  // same name, so AddTo puts only one of the two on a parser, and ReadRequest has to ask for the
  // one that belongs to the timing.
  QCommandLineOption exactOffset{
      "offset",
      "Lines the secondary subtitles move down (default -400), or auto: the offset closest to 0 "
      "that keeps them clear of the primary ones and inside the frame; where none keeps every "
      "one clear, the offset that keeps the most, and each of the others placed apart at its "
      "nearest clear place (else at the top of the frame).",
      "N|auto", "-400"};
  QCommandLineOption pairedOffset{"offset", "Vertical offset of the secondary subtitles.", "N",
                                  "-400"};
  QCommandLineOption snap{"snap",
                          "Boundaries of the two streams closer than this many 90 kHz ticks count "
                          "as one (default 9000, a tenth of a second); a stream's own boundaries "
                          "never move.",
                          "TICKS", "9000"};
  QCommandLineOption under{"under", "Draw the secondary subtitles below the primary ones."};
  QCommandLineOption strict{"strict", "Refuse when a stretch needs more than four colour slots."};
  QCommandLineOption secondaryPalette{
      "secondary-palette",
      "The secondary's own palette; its colours go to the nearest primary entries.", "FILE"};
  QCommandLineOption exactFrame{
      "frame",
      "Frame lines: 576, 480 (720 wide), 720 (1280 wide), 1080 (1920 wide) or auto: the frame "
      "an input's index names (the primary's first), else 576 when every picture fits it, else "
      "the smallest HD frame that holds them. The offset never changes it: what it moves outside "
      "is left out, counted and named.",
      "LINES", "auto"};
  QCommandLineOption json{"json",
                          "Once OUT is written, what was written as one JSON object on standard "
                          "output: the counts of the closing line, the frame, the offset, the "
                          "secondary subtitles placed apart and those outside the frame."};
  QCommandLineOption format{
      "format",
      "pgs: write Blu-ray PGS (OUT a .sup or .mkv), each stretch one display set with the two "
      "languages as two objects in windows of their own, each in its own colours; the default "
      "when PRIMARY is not a DVD stream. Where the two pictures overlap they are one object.",
      "pgs"};
  QCommandLineOption threads{
      "threads",
      "Threads that code packets (default: one per core, at most 16); with 1 the thread that "
      "writes the packets codes them all.",
      "N"};
  QCommandLineOption pairedFrame = FrameOption();
  QCommandLineOption palette = PaletteOption();
  TextInputOptions text{"SECONDARY"};

  // The timing's options on parser, in the order its help lists them.
  void AddTo(QCommandLineParser& parser, MergeTiming t) const {
    // An option that the paired timing does not take is left off its parser, so giving it there is
    // an unknown option and not silently ignored.
    if (t == MergeTiming::Exact) {
      parser.addOptions({out, timing, exactOffset, snap, under, strict, secondaryPalette,
                         exactFrame, format, json, threads});
      parser.addOptions(text.All());
    } else {
      parser.addOptions({out, timing, pairedOffset, pairedFrame});
    }
    parser.addOptions({palette});
    parser.addOptions(OutputFormatOptions());
  }
};

// Paired when every --timing given says paired, read as the parser reads the arguments.
MergeTiming TimingAsked(const MergeOptions& options, const QStringList& args) {
  // A trial parse whose success is not checked: errors are left to the real parse in RunMerge. It
  // uses the exact set because that one knows the options that only the exact timing has, so the
  // value after --snap, for instance, is read as its value and not as a file name.
  QCommandLineParser parser;
  options.AddTo(parser, MergeTiming::Exact);
  parser.parse(QStringList{"merge"} + args);
  const QStringList given = parser.values(options.timing);
  // Without --timing the list holds the default, exact. Given twice as paired, the count is 2 of 2
  // and the answer is paired; one other value among them makes it exact. A misspelt mode given
  // alone also comes out as exact here and is refused in ReadRequest. The test for an empty list
  // keeps 0 of 0 from counting as paired.
  const bool paired = !given.isEmpty() && given.count("paired") == given.size();
  return paired ? MergeTiming::Paired : MergeTiming::Exact;
}

constexpr const char* kExactDescription =
    "Overlay the subtitles of SECONDARY on those of PRIMARY and write OUT. With the exact\n"
    "timing (the default) each moment of OUT shows what both streams show at that moment:\n"
    "one packet per stretch between two starts or ends of either stream, its colours chosen\n"
    "for that stretch; a subtitle shown alone over its whole time keeps its own packet.\n"
    "A stretch that needs more than four colour slots is reduced picture by picture: each\n"
    "picture's shades go into its own nearest colours first, then the nearest colours of\n"
    "the two pictures share a slot; a picture's fill and outline never share one\n"
    "(--strict refuses such a stretch).\n"
    "--timing paired is the older merge: one packet per primary subtitle, with the secondary\n"
    "subtitle that overlaps it longest, drawn with the primary's colours (see merge --timing\n"
    "paired --help).\n"
    "--format pgs writes Blu-ray PGS instead: each stretch one display set with the two\n"
    "pictures as two objects, each in its own colours (a PGS or HD-DVD PRIMARY merges so\n"
    "by default).\n"
    "A text SECONDARY (.srt, .vtt, .ass, .ssa) is drawn by libass on PRIMARY's frame, in\n"
    "the style of --font, --size, --outline and --margin as convert draws it, and placed\n"
    "and merged as a bitmap one: as PGS each language keeps its colours; for DVD the text\n"
    "is reduced to four colours a subtitle that go into the palette entries PRIMARY does\n"
    "not use; a .sup OUT gets that palette beside it, in OUT's name ending in .pal.\n"
    "The secondary load report and a closing line go to standard error.";

constexpr const char* kPairedDescription =
    "Overlay the subtitles of SECONDARY on those of PRIMARY, SECONDARY moved down by N lines\n"
    "(default -400, that is up), and write OUT with every primary subtitle: re-encoded with\n"
    "the secondary subtitle that overlaps it longest in time, drawn with the primary's\n"
    "colours, or as it was when none does. PRIMARY must use one palette entry and one\n"
    "opacity per pixel value. The secondary load report and a summary go to standard error.";

// Names only the options that AddTo gives the same timing, so the two have to be changed together.
// The three texts go in with a single arg call, so a place marker inside one of them would not be
// filled by the next.
QString UsageOf(MergeTiming t) {
  const QString options = t == MergeTiming::Paired
                              ? QString("[--offset N]")
                              : "[--timing exact|paired] [--offset N|auto] [--snap TICKS] "
                                "[--under] [--strict] [--secondary-palette FILE] [--format pgs] "
                                "[--json] [--threads N] " +
                                    QString(kTextInputUsage);
  return QString("Usage: tivrano-cli merge PRIMARY SECONDARY -o OUT %1 %2 [--palette FILE] %3\n")
      .arg(options, kFrameUsage, kOutputFormatUsage);
}

// --offset: auto or -4095..4095 for the exact timing, -32768..32767 for the paired one.
std::optional<QString> ReadOffset(const QString& value, MergeTiming t, MergeRequest& request) {
  bool ok = false;
  // auto is not a number, so the paired timing refuses it here along with values out of range.
  if (t == MergeTiming::Paired) {
    const int offset = value.toInt(&ok);
    if (!ok || offset < -32768 || offset > 32767)
      return "--offset needs a whole number from -32768 to 32767";
    request.offset = offset;
    return std::nullopt;
  }
  // With auto, request.offset keeps the value it started with, and that is the only sign of auto
  // the merge gets. A number always overwrites it.
  if (value == "auto") return std::nullopt;
  const int offset = value.toInt(&ok);
  if (!ok || offset < -4095 || offset > 4095)
    return "--offset needs auto or a whole number from -4095 to 4095";
  request.offset = offset;
  return std::nullopt;
}

// The values after a successful parse, in the order their errors are reported.
std::optional<QString> ReadRequest(const QCommandLineParser& parser, const MergeOptions& options,
                                   MergeTiming t, MergeRequest& request) {
  // An empty OUT is refused like a missing one, so the later steps can count on a name.
  if (!parser.isSet(options.out) || parser.value(options.out).isEmpty()) return "missing -o OUT";
  const QString timing = parser.value(options.timing);
  if (timing != "exact" && timing != "paired") return "--timing is exact or paired";
  const QCommandLineOption& offset =
      t == MergeTiming::Paired ? options.pairedOffset : options.exactOffset;
  // An offset that was not given is read as well, since value then returns the default: both
  // timings start from -400.
  if (auto error = ReadOffset(parser.value(offset), t, request)) return error;
  if (t == MergeTiming::Exact) {
    bool ok = false;
    // The default goes through the same conversion as a given value. 0 is allowed, while a
    // negative number converts well and has to be refused by the second test.
    request.snapTicks = parser.value(options.snap).toLongLong(&ok);
    if (!ok || request.snapTicks < 0) return "--snap needs a whole number of ticks, 0 or more";
    request.under = parser.isSet(options.under);
    request.strict = parser.isSet(options.strict);
    request.json = parser.isSet(options.json);
    // Without --threads the request keeps its own default, so no number is chosen here.
    if (parser.isSet(options.threads)) {
      request.threads = parser.value(options.threads).toInt(&ok);
      if (!ok || request.threads < 1) return "--threads needs a number from 1";
    }
    if (parser.isSet(options.secondaryPalette))
      request.secondaryPalette = parser.value(options.secondaryPalette);
    if (parser.isSet(options.format)) {
      if (parser.value(options.format) != "pgs") return "--format is pgs";
      // OUT's format is judged from its name alone, before any file is opened. A packet stream or
      // a format that muxes will do; the others are refused.
      const SubtitleFormatDriver& out = FormatOf(LocalPath(parser.value(options.out)));
      if (!out.packetStream && !out.muxes)
        return "--format pgs needs an OUT ending in .sup or .mkv";
      request.pgs = true;
    }
  }
  request.frame = parser.value(t == MergeTiming::Paired ? options.pairedFrame : options.exactFrame);
  if (!ValidFrameValue(request.frame)) return "--frame is 576, 480, 720, 1080 or auto";
  if (parser.isSet(options.palette)) request.palette = parser.value(options.palette);
  const QStringList pos = parser.positionalArguments();
  // The two entries are not checked here: ParseCommandLine, which is given both names, has to run
  // before this.
  request.primary = pos[0];
  request.secondary = pos[1];
  // Text is recognised by the path and not by the contents. The checks below depend on it: a text
  // SECONDARY rules out the paired timing and a palette file of its own.
  request.text = TextFormatOfPath(LocalPath(request.secondary)).has_value();
  if (request.text && t == MergeTiming::Paired)
    return "a text SECONDARY merges with the exact timing only";
  if (t == MergeTiming::Exact) {
    if (request.text && request.secondaryPalette)
      return "--secondary-palette needs a bitmap SECONDARY";
    // The text options are told whether SECONDARY is text at all. They come last, so an error in
    // them shows only when everything before was right.
    return options.text.Read(parser, request.text, request.style, request.encoding);
  }
  return std::nullopt;
}

}  // namespace

// One set of options serves the trial parse, the real parse and the lookups that follow. The
// description, the options and the usage all follow the timing found first, so that --timing
// paired --help shows the paired help.
int RunMerge(const QStringList& args) {
  const MergeOptions options;
  const MergeTiming timing = TimingAsked(options, args);
  QCommandLineParser parser;
  parser.setApplicationDescription(timing == MergeTiming::Paired ? kPairedDescription
                                                                 : kExactDescription);
  parser.addPositionalArgument("PRIMARY", "primary SUP file");
  parser.addPositionalArgument("SECONDARY",
                               "secondary SUP file, or a text file (.srt, .vtt, .ass)");
  options.AddTo(parser, timing);
  const QString usage = UsageOf(timing);
  if (auto stop = ParseCommandLine(parser, "merge", args, usage, {"PRIMARY", "SECONDARY"}))
    return *stop;
  MergeRequest request;
  if (auto error = ReadRequest(parser, options, timing, request)) return UsageError(usage, *error);
  // Made only after ReadRequest has found a name for OUT that is not empty. Its own options are
  // checked before either input is loaded.
  ConvertedOutput target(parser, parser.value(options.out));
  if (auto stop = target.CheckOptions(usage)) return *stop;
  // PRIMARY is looked at first, so when both names are wrong its error is the one reported.
  for (const QString& input : {request.primary, request.secondary}) {
    if (auto error = UnnamedTrackError(input)) return UsageError(usage, *error);
  }
  return timing == MergeTiming::Paired ? RunPairedMerge(request, target)
                                       : RunExactMerge(request, target);
}

std::string EmptySecondaryMessage(const QString& secondary) {
  // The call has to be qualified: without the namespace the lookup would stop at this function of
  // the same name, which takes a QString, and never reach the outer one that is given the local
  // path.
  return tivrano::EmptySecondaryMessage(LocalPath(secondary));
}

// The summary is printed only when Finish succeeds, so it does not report a merge whose output
// failed. It goes to standard error, which leaves standard output to the object that --json
// prints.
int FinishWithSummary(ConvertedOutput& target, const std::array<uint32_t, 16>& palette,
                      FrameSize frame, const std::string& summary) {
  const int status = target.Finish(palette, frame);
  if (status == kExitOk) std::fprintf(stderr, "%s\n", summary.c_str());
  return status;
}

}  // namespace tivrano::cli
