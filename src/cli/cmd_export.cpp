// tivrano-cli export: every subtitle exported as the window's export writes it (the same
// pictures and list lines), the pictures encoded on a pool of threads.

#include <QCommandLineParser>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

#include "cli/cli.h"
#include "container/matroska.h"
#include "container/subtitle_files.h"
#include "render/view.h"
#include "stream/loader.h"

namespace tivrano::cli {

int RunExport(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Export every subtitle of FILE as the window's export does while it steps through the\n"
      "stream: one PNG per subtitle (its own rectangle, with transparency) in FILE's folder\n"
      "<name>_SubPng, and a fresh spumux list <name>_spu.xml beside it with one line per\n"
      "subtitle (spumux reads it as it stands). A subtitle that cannot be shown or written is\n"
      "reported and left out; the exit status is then 1. The first picture that cannot be\n"
      "written stops the export there, and the list is then left as it was.\n"
      "The pictures are made in a new folder that takes the place of <name>_SubPng as a\n"
      "whole once all are written: until then, and after a failure, an earlier export's\n"
      "pictures stay as they were, and none of them is left beside the new ones.\n"
      "Without --palette the start-up palette is used.");
  parser.addPositionalArgument("FILE", "SUP file");
  const QCommandLineOption paletteOpt = PaletteOption();
  const QCommandLineOption frameOpt = FrameOption();
  parser.addOptions({paletteOpt, frameOpt});
  const QString usage =
      QString("Usage: tivrano-cli export FILE [--palette FILE] %1\n").arg(kFrameUsage);
  if (auto stop = ParseCommandLine(parser, "export", args, usage, {"FILE"})) return *stop;
  const QStringList pos = parser.positionalArguments();
  const QString frame = parser.value(frameOpt);
  if (!ValidFrameValue(frame)) return UsageError(usage, "--frame is 576, 480, 720, 1080 or auto");

  CliInteraction ui;
  ViewContext ctx;
  if (parser.isSet(paletteOpt) && !ApplyPaletteFile(parser.value(paletteOpt), ctx.palette, ui)) {
    return kExitBadInput;
  }

  // The window's stream name is the full path from its open dialog.
  // A Matroska track named as FILE.mkv#N exports under FILE's name.
  const TrackedName named = SplitTrackSuffix(LocalPath(pos[0]));
  const std::string path = LocalPath(QFileInfo(ArgString(named.path)).absoluteFilePath());
  InputChoice choice;
  choice.keepPalette = parser.isSet(paletteOpt);
  if (named.track >= 0) choice.track = named.track;
  SubtitleStore store;
  bool firstShown = false;
  LoadHooks hooks = ShowFirstThroughView(ctx, path, &firstShown);
  hooks.otherKinds = true;
  InputInfo input;
  const LoadResult load =
      LoadPrimaryFile(ArgString(path), choice, store, ui, hooks, &ctx.palette, &input);
  if (!load.Loaded()) return kExitBadInput;
  // The pictures are saved as their own rectangles: the frame is only checked against them.
  ctx.frame.size = FrameFor(frame, StreamExtent(store), input);
  // A first subtitle that cannot be shown was reported by the load, which then read no
  // further: nothing is exported, as Next would show nothing else either.
  if (store.Count() > 0 && !firstShown) {
    std::printf("Exported 0 of %d subtitles\n", store.Count());
    return kExitBadInput;
  }

  const bool tty = ::isatty(::fileno(stderr)) == 1;
  auto progress = [tty](int32_t done, int32_t total) {
    if (!tty) return;
    std::fprintf(stderr, "\rExporting subtitle %d of %d", done, total);
    std::fflush(stderr);
  };
  const StreamExport exported = ExportStream(store, ctx.palette, path, progress);
  if (tty && store.Count() > 0) std::fprintf(stderr, "\n");
  for (const std::string& problem : exported.problems)
    std::fprintf(stderr, "%s\n", problem.c_str());
  if (!exported.listMessage.empty())
    ui.Message(exported.listMessage, MsgButtons::Ok, MsgIcon::None);
  WarnOffFrame(MeasureOffFrame(store, ctx.frame.size), ctx.frame.size);
  // Only what is there is named.
  std::string where;
  if (exported.folderMade) where = " to " + ExportFolder(path);
  if (exported.listWritten) where += " and " + ExportListFile(path);
  std::printf("Exported %d of %d subtitles%s\n", exported.exported, store.Count(), where.c_str());
  return exported.Complete() ? kExitOk : kExitBadInput;
}

}  // namespace tivrano::cli
