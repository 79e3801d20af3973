// tivrano-cli cut: the subtitles that start in a span of time, as a stream of their own.

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "cli/edit_command.h"
#include "edit/split_join.h"

namespace tivrano::cli {

// Checks the options, loads the stream, cuts it in memory and writes the result; each stage
// returns its own exit status. EditedStream carries the parts around the cut: it is given the
// parser before parsing, checks its options, then loads and writes the stream.
int RunCut(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Write the subtitles of FILE that start from --from (0 when not given) up to, not\n"
      "including, --to (the end when not given) to OUT, in FILE's format. Their times start\n"
      "again from 0 at --from, as the film cut at --from plays them; --keep-times keeps them\n"
      "as they are. Each subtitle keeps its whole length, also one that runs past --to, and\n"
      "its bytes as they are. TIME is hh:mm:ss.fff, mm:ss.fff, seconds (1.5) or milliseconds\n"
      "(400ms).");
  parser.addPositionalArgument("FILE",
                               "stream to cut: SUP (DVD or Blu-ray PGS), VobSub or Matroska");
  EditedStream edited(parser, false);
  const QCommandLineOption fromOpt("from", "Start of the span.", "TIME");
  const QCommandLineOption toOpt("to", "End of the span (not included).", "TIME");
  const QCommandLineOption keepOpt("keep-times", "Keep the subtitles' own times.");
  parser.addOptions({fromOpt, toOpt, keepOpt});
  const QString usage =
      QString("Usage: tivrano-cli cut FILE %1 [--from TIME] [--to TIME] [--keep-times]\n")
          .arg(kEditOutputUsage);
  if (auto stop = ParseCommandLine(parser, "cut", args, usage, {"FILE"})) return *stop;
  if (auto stop = edited.CheckOptions(parser.positionalArguments()[0], usage)) return *stop;
  CutSpan span;
  span.keepTimes = parser.isSet(keepOpt);
  // With neither end given, the span would be the whole stream and nothing would be cut.
  if (!parser.isSet(fromOpt) && !parser.isSet(toOpt))
    return UsageError(usage, "cut needs --from, --to or both");
  if (parser.isSet(fromOpt)) {
    const auto from = ParseTimeArgument(LocalPath(parser.value(fromOpt)), false);
    if (!from) return UsageError(usage, "--from needs a time such as 00:45:00 or 2700");
    span.from = *from;
  }
  if (parser.isSet(toOpt)) {
    // Stays empty without --to, which stands for the end of the stream.
    span.to = ParseTimeArgument(LocalPath(parser.value(toOpt)), false);
    if (!span.to) return UsageError(usage, "--to needs a time such as 01:30:00 or 5400");
    // Needs span.from, so --from is read first. The end is not included, so "--from 10 --to 10"
    // would hold no subtitle and is refused like a reversed span.
    if (*span.to <= span.from) return UsageError(usage, "--to must come after --from");
  }
  if (auto stop = edited.Load()) return *stop;
  const StreamEditResult r = CutStream(edited.store(), span);
  // Shown before the result is checked, so warnings also appear when the cut fails.
  for (const std::string& w : r.warnings) std::fprintf(stderr, "Warning: %s\n", w.c_str());
  if (!r.ok) {
    PrintLines(stderr, r.error + "\r\n");
    return kExitBadInput;
  }
  return edited.Write();
}

}  // namespace tivrano::cli
