// tivrano-cli forced: the forced flag set or cleared, and the stream saved.

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "cli/edit_command.h"
#include "edit/forced_flag.h"

namespace tivrano::cli {

// Sets or clears the forced flag on the selected subtitles of a stream and writes the result.
// EditedStream is built on the parser before parsing, checks its own options afterwards, then
// loads the stream and at the end writes it; SetForced works on the store and selection it holds
// in between. Each step that can stop the command hands back an exit status, so nothing is written
// unless every earlier step went through.
int RunForced(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Set or clear the forced flag (shown even with subtitles off) of the subtitles of FILE\n"
      "(all, or those --subtitles names) and save the stream as OUT, in FILE's format. Only\n"
      "the flag's bytes change: a DVD subtitle's start command (FSTA_DSP for forced, STA_DSP\n"
      "for not), a PGS composition object's forced flag.");
  parser.addPositionalArgument("FILE", "subtitle stream (.sup, .idx/.sub, .mkv)");
  EditedStream edited(parser, true);
  const QCommandLineOption setOpt("set", "Make the subtitles forced.");
  const QCommandLineOption clearOpt("clear", "Make the subtitles not forced.");
  parser.addOptions({setOpt, clearOpt});
  const QString usage = QString("Usage: tivrano-cli forced FILE %1 (--set | --clear) %2\n")
                            .arg(kEditOutputUsage, kSubtitlesUsage);
  if (auto stop = ParseCommandLine(parser, "forced", args, usage, {"FILE"})) return *stop;
  if (auto stop = edited.CheckOptions(parser.positionalArguments()[0], usage)) return *stop;
  // Equal answers mean that neither option was given or both were, and either case stops here.
  // Past this point --set alone decides, and an unset --set stands for --clear.
  if (parser.isSet(setOpt) == parser.isSet(clearOpt))
    return UsageError(usage, "give one of --set and --clear");
  if (auto stop = edited.Load()) return *stop;
  const bool forced = parser.isSet(setOpt);
  const ForcedResult r = SetForced(edited.store(), edited.selection(), forced);
  if (!r.ok) {
    std::fprintf(stderr, "Error: %s; nothing was written\n", r.error.c_str());
    return kExitBadInput;
  }
  std::printf("%d %s %s, %d already %s\n", r.changed, r.changed == 1 ? "subtitle" : "subtitles",
              forced ? "made forced" : "made not forced", r.already,
              forced ? "forced" : "not forced");
  // Subtitles counted in without only bring a warning: the stream is still written, and the exit
  // status is then the one Write gives.
  if (r.without > 0) {
    std::fprintf(stderr, "Warning: %d %s no start command to mark\n", r.without,
                 r.without == 1 ? "subtitle has" : "subtitles have");
  }
  return edited.Write();
}

}  // namespace tivrano::cli
