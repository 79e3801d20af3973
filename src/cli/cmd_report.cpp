// tivrano-cli report: the load report of a stream, as the window's message box shows it.

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "container/subtitle_files.h"
#include "stream/control_parser.h"
#include "stream/loader.h"

namespace tivrano::cli {

// Loads one stream, and a second if asked, and prints the reports the loads produced, or JSON
// built from the stores. Warnings go to stderr, so stdout carries nothing but the report. The
// primary has to be loaded first, because the start of its last subtitle is passed to the load of
// the secondary.
int RunReport(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Print the load report of FILE: subtitle count, parse errors, extents, largest packet,\n"
      "first and last time stamp, longest duration, palette entries and opacities per slot.\n"
      "With --secondary, SEC's secondary report follows after an empty line.");
  parser.addPositionalArgument("FILE", "SUP file, VobSub .idx/.sub or Matroska file (FILE.mkv#N)");
  const QCommandLineOption secOpt("secondary", "Also load SEC as the secondary stream.", "SEC");
  const QCommandLineOption trackOpt = TrackOption("FILE");
  const QCommandLineOption jsonOpt(
      "json", "The report's values as one JSON object (the secondary's under \"secondary\").");
  parser.addOptions({secOpt, trackOpt, jsonOpt});
  const QString usage = "Usage: tivrano-cli report FILE [--secondary SEC] [--track N] [--json]\n";
  if (auto stop = ParseCommandLine(parser, "report", args, usage, {"FILE"})) return *stop;
  const QStringList pos = parser.positionalArguments();
  InputChoice choice;
  int code = kExitOk;
  if (!ReadTrackOption(parser, trackOpt, usage, choice, &code)) return code;

  CliInteraction ui;
  SubtitleStore primary;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.nameStream = parser.isSet(secOpt);
  hooks.otherKinds = true;  // the report says what any stream holds
  hooks.keepBytes = false;  // the report counts; it draws nothing
  // The null pointer stands where other commands pass a palette: nothing is drawn or saved here,
  // so none is needed.
  const LoadResult first = LoadPrimaryFile(pos[0], choice, primary, ui, hooks, nullptr);
  if (!first.Loaded()) return kExitBadInput;
  // Stopping after the first subtitle still counts as loaded, so the report is printed and this
  // message only goes with it.
  if (first.stoppedAfterFirst)
    PrintLines(stderr, StoppedAfterFirstMessage(LocalPath(pos[0])) + "\r\n");

  // Both loads come before any output, so a failing secondary leaves no half report behind.
  LoadResult sec;
  SubtitleStore secondary;
  if (parser.isSet(secOpt)) {
    // An empty primary gives 0, which avoids asking the store for index -1.
    const int64_t lastStart = primary.Count() > 0 ? primary[primary.Count() - 1].start : 0;
    LoadHooks secondaryHooks;
    secondaryHooks.otherKinds = true;
    // --track applies to FILE alone, so the secondary is loaded with no track choice.
    sec = Shown(LoadSecondaryInput(LocalPath(parser.value(secOpt)), std::nullopt, secondary,
                                   lastStart, ui, secondaryHooks),
                ui);
    if (!sec.Loaded()) return kExitBadInput;
  }
  // The JSON form replaces the text report and returns before it. The flag passed to ReportJson
  // marks which of the two streams is described.
  if (parser.isSet(jsonOpt)) {
    QJsonObject o = ReportJson(primary, false);
    if (parser.isSet(secOpt)) o["secondary"] = ReportJson(secondary, true);
    PrintJson(o);
    return kExitOk;
  }
  PrintLines(stdout, first.report);
  if (parser.isSet(secOpt)) {
    std::printf("\n");
    PrintLines(stdout, sec.report);
  }
  return kExitOk;
}

}  // namespace tivrano::cli
