// tivrano-cli export: every subtitle shown in turn with the export ticked, as stepping
// through the stream with Next does, so that the PNG folder and the list file are written
// the same way.

#include <QCommandLineParser>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

#include "cli/cli.h"
#include "container/subtitle_files.h"
#include "container/matroska.h"
#include "render/view.h"
#include "stream/loader.h"

namespace tivrano::cli {

int RunExport(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Export every subtitle of FILE as the window's export does while it steps through the\n"
      "stream: one PNG per subtitle (its own rectangle, with transparency) in FILE's folder\n"
      "<name>_SubPng, one line per subtitle appended to <name>_spu.xml beside it. A subtitle\n"
      "that cannot be shown is reported and skipped; the exit status is then 1.\n"
      "Without --palette the start-up palette is used.");
  parser.addPositionalArgument("FILE", "SUP file");
  const QCommandLineOption paletteOpt = PaletteOption();
  const QCommandLineOption frameOpt = FrameOption();
  parser.addOptions({paletteOpt, frameOpt});
  const QString usage = QString("Usage: tivrano-cli export FILE [--palette FILE] %1\n").arg(kFrameUsage);
  if (auto stop = ParseCommandLine(parser, "export", args, usage, {"FILE"})) return *stop;
  const QStringList pos = parser.positionalArguments();
  const QString frame = parser.value(frameOpt);
  if (!ValidFrameValue(frame)) return UsageError(usage, "--frame is 576, 480, 720, 1080 or auto");

  CliInteraction ui;
  ViewContext ctx(ui);
  ctx.SavePics = true;
  if (parser.isSet(paletteOpt) && !ApplyPaletteFile(parser.value(paletteOpt), ctx, ui)) {
    return kExitBadInput;
  }

  // The window ignores imaging errors; here a picture that could not be saved (full disk, no
  // permission) is a failed export and must not pass as written.
  std::string imagingError;
  ctx.gdip.Error = [&](int32_t, const std::string& text, const std::string&) {
    if (imagingError.empty()) imagingError = text;
  };
  int unsaved = 0;
  auto saved = [&](int number) {
    if (imagingError.empty()) return true;
    std::fprintf(stderr, "Subtitle %d: cannot write %s: %s\n", number, ctx.State.pngPath.c_str(),
                 imagingError.c_str());
    imagingError.clear();
    ++unsaved;
    return false;
  };

  // The window's stream name is the full path from its open dialog.
  // A Matroska track named as FILE.mkv#N exports under FILE's name.
  const TrackedName named = SplitTrackSuffix(LocalPath(pos[0]));
  const std::string path = LocalPath(QFileInfo(QString::fromLocal8Bit(named.path.c_str())).absoluteFilePath());
  InputChoice choice;
  choice.keepPalette = parser.isSet(paletteOpt);
  if (named.track >= 0) choice.track = named.track;
  SubtitleStore store;
  bool firstShown = false;
  const LoadHooks hooks = ShowFirstThroughView(ctx, path, &firstShown);
  InputInfo input;
  const LoadResult load = LoadPrimaryFile(QString::fromLocal8Bit(path.c_str()), choice, store, ui,
                                         hooks, &ctx, &input);
  if (!load.Loaded()) return kExitBadInput;
  // The pictures are saved as their own rectangles: the frame is only checked against them.
  ctx.frame.size = FrameFor(frame, StreamExtent(store), input);
  // A first subtitle that cannot be shown was reported by the load, which then read no
  // further; Next would show nothing else either.
  int exported = firstShown && saved(1) ? 1 : 0;
  int skipped = store.SubCount > 0 && !firstShown ? 1 : 0;
  // The load's only message is the first subtitle's conversion error; every other message,
  // the first subtitle's included, is a list line that could not be written.
  const int messagesBefore = skipped;

  const bool progress = ::isatty(::fileno(stderr)) == 1;
  for (int32_t i = 1; i < store.SubCount && i < store.Entries(); ++i) {
    if (progress) {
      std::fprintf(stderr, "\rExporting subtitle %d of %d", i + 1, store.SubCount);
      std::fflush(stderr);
    }
    const ByteSpan body = store.Body(i);
    if (ShowSubtitle(ctx, body, store.SubCtrlOffset[i], store.SubStart[i], path)) {
      if (saved(i + 1)) ++exported;
    } else {
      imagingError.clear();
      if (progress) std::fprintf(stderr, "\n");
      std::fprintf(stderr, "Subtitle %d: %s\n", i + 1, kMsgConvertError);
      ++skipped;
    }
  }
  if (progress && store.SubCount > 1) std::fprintf(stderr, "\n");
  WarnOffFrame(MeasureOffFrame(store, ctx.frame.size), ctx.frame.size);
  std::printf("Exported %d of %d subtitles to %s and %s\n", exported, store.SubCount,
              ExportFolder(path).c_str(), ExportListFile(path).c_str());
  return skipped == 0 && unsaved == 0 && ui.messagesShown == messagesBefore ? kExitOk
                                                                            : kExitBadInput;
}

}  // namespace tivrano::cli
