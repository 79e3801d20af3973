// tivrano-cli keep and delete: some subtitles kept, the others dropped, and the stream saved.

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "cli/edit_command.h"
#include "edit/forced_flag.h"
#include "edit/split_join.h"

namespace tivrano::cli {

namespace {

// Drops the subtitles a selection leaves out and writes the rest as a new stream. Both commands
// come down to the question of what to keep: keep takes its range as given or picks by the forced
// flag, delete turns its range into everything outside it. Each checks its options before loading
// and settles the final selection after it, because the flags and the count come from the loaded
// store.
int Kept(EditedStream& edited, const SubtitleSelection& which) {
  // Taken before KeepSubtitles changes the store, as the number removed could not be worked out
  // afterwards: 10 before and 3 kept gives 7 removed.
  const int32_t before = edited.store().Count();
  const StreamEditResult r = KeepSubtitles(edited.store(), which);
  if (!r.ok) {
    PrintLines(stderr, r.error + "; nothing was written\r\n");
    return kExitBadInput;
  }
  std::printf("%d %s kept, %d removed\n", r.subtitles, r.subtitles == 1 ? "subtitle" : "subtitles",
              before - r.subtitles);
  return edited.Write();
}

}  // namespace

int RunKeep(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Keep some subtitles of FILE, drop the others, and save the stream as OUT, in FILE's\n"
      "format: the forced ones (--forced-only), those not forced (--not-forced) or those\n"
      "--subtitles names. The kept subtitles' bytes are copied as they are.");
  parser.addPositionalArgument("FILE", "subtitle stream (.sup, .idx/.sub, .mkv)");
  EditedStream edited(parser, true);
  const QCommandLineOption forcedOpt("forced-only", "Keep the forced subtitles only.");
  const QCommandLineOption notForcedOpt("not-forced", "Keep every subtitle that is not forced.");
  parser.addOptions({forcedOpt, notForcedOpt});
  const QString usage =
      QString(
          "Usage: tivrano-cli keep FILE %1 (--forced-only | --not-forced | --subtitles RANGE)\n")
          .arg(kEditOutputUsage);
  if (auto stop = ParseCommandLine(parser, "keep", args, usage, {"FILE"})) return *stop;
  if (auto stop = edited.CheckOptions(parser.positionalArguments()[0], usage)) return *stop;
  // Counts the ways of choosing that were given. None gives 0, --forced-only with --subtitles
  // gives 2, and both are refused, so the ways are never combined.
  const int ways = (parser.isSet(forcedOpt) ? 1 : 0) + (parser.isSet(notForcedOpt) ? 1 : 0) +
                   (edited.ranged() ? 1 : 0);
  if (ways != 1)
    return UsageError(usage, "give exactly one of --forced-only, --not-forced, --subtitles");
  if (auto stop = edited.Load()) return *stop;
  if (edited.ranged()) return Kept(edited, edited.selection());
  // Exactly one way was given and it was not the range, so an unset --forced-only can only mean
  // --not-forced.
  return Kept(edited, ForcedSubtitles(edited.store(), parser.isSet(forcedOpt)));
}

int RunDelete(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Delete the subtitles --subtitles names from FILE and save the stream as OUT, in FILE's\n"
      "format. The other subtitles' bytes are copied as they are.");
  parser.addPositionalArgument("FILE", "subtitle stream (.sup, .idx/.sub, .mkv)");
  EditedStream edited(parser, true);
  const QString usage =
      QString("Usage: tivrano-cli delete FILE %1 --subtitles RANGE\n").arg(kEditOutputUsage);
  if (auto stop = ParseCommandLine(parser, "delete", args, usage, {"FILE"})) return *stop;
  if (auto stop = edited.CheckOptions(parser.positionalArguments()[0], usage)) return *stop;
  // The range is the only way to choose here, so a delete without one stops before the file is
  // read.
  if (!edited.ranged()) return UsageError(usage, "missing --subtitles RANGE");
  if (auto stop = edited.Load()) return *stop;
  // The count is needed to turn the selection round: deleting 2 and 3 out of 5 subtitles keeps 1,
  // 4 and 5.
  return Kept(edited, SubtitlesExcept(edited.selection(), edited.store().Count()));
}

}  // namespace tivrano::cli
