// tivrano-cli merge: loads a secondary stream over the primary one, as Load/Merge secondary
// SUP does, and writes the merged stream as Save merged SUP does.

#include <QCommandLineParser>

#include <unistd.h>

#include <cstdio>

#include "cli/cli.h"
#include "container/subtitle_files.h"
#include "edit/merged_writer.h"
#include "render/merged_view.h"
#include "render/view.h"
#include "stream/control_parser.h"
#include "stream/loader.h"

namespace tivrano::cli {

int RunMerge(const QStringList& allArgs) {
  const std::optional<QStringList> paired = PairedMergeArgs(allArgs);
  if (!paired) return RunExactMerge(allArgs);
  const QStringList& args = *paired;
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Overlay the subtitles of SECONDARY on those of PRIMARY, SECONDARY moved down by N lines\n"
      "(default -400, that is up), and write OUT with every primary subtitle: re-encoded with\n"
      "the secondary subtitle that overlaps it longest in time, drawn with the primary's\n"
      "colours, or as it was when none does. PRIMARY must use one palette entry and one\n"
      "opacity per pixel value. The secondary load report and a summary go to standard error.");
  parser.addPositionalArgument("PRIMARY", "primary SUP file");
  parser.addPositionalArgument("SECONDARY", "secondary SUP file");
  const QCommandLineOption outOpt = OutputOption();
  const QCommandLineOption offsetOpt("offset", "Vertical offset of the secondary subtitles.", "N",
                                     "-400");
  const QCommandLineOption frameOpt = FrameOption();
  const QCommandLineOption paletteOpt = PaletteOption();
  parser.addOptions({outOpt, offsetOpt, frameOpt, paletteOpt});
  parser.addOptions(OutputFormatOptions());
  const QString usage = QString(
                            "Usage: tivrano-cli merge PRIMARY SECONDARY -o OUT [--offset N] %1 "
                            "[--palette FILE] %2\n")
                            .arg(kFrameUsage, kOutputFormatUsage);
  if (auto stop = ParseCommandLine(parser, "merge", args, usage, {"PRIMARY", "SECONDARY"}))
    return *stop;
  const QStringList pos = parser.positionalArguments();
  if (!parser.isSet(outOpt) || parser.value(outOpt).isEmpty())
    return UsageError(usage, "missing -o OUT");
  bool ok = false;
  const int offset = parser.value(offsetOpt).toInt(&ok);
  if (!ok || offset < -32768 || offset > 32767) {
    return UsageError(usage, "--offset needs a whole number from -32768 to 32767");
  }
  const QString frame = parser.value(frameOpt);
  if (!ValidFrameValue(frame)) return UsageError(usage, "--frame is 576, 480, 720, 1080 or auto");
  ConvertedOutput target(parser, parser.value(outOpt));
  if (auto stop = target.CheckOptions(usage)) return *stop;

  CliInteraction ui;
  ViewContext ctx;
  if (parser.isSet(paletteOpt) && !ApplyPaletteFile(parser.value(paletteOpt), ctx.palette, ui)) {
    return kExitBadInput;
  }

  const std::string primaryPath = LocalPath(pos[0]);
  SubtitleStore primary;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.nameStream = true;
  InputChoice choice;
  choice.keepPalette = parser.isSet(paletteOpt);
  if (!LoadPrimaryFile(pos[0], choice, primary, ui, hooks, &ctx.palette).Loaded())
    return kExitBadInput;
  if (const std::string refusal = SecondaryRefusal(primary); !refusal.empty()) {
    PrintLines(stderr, refusal + "\r\n");
    return kExitBadInput;
  }

  SecondaryStore secondary;
  secondary.SecFileName = LocalPath(pos[1]);
  const LoadResult sec = Shown(LoadSecondaryInput(secondary.SecFileName, std::nullopt, secondary,
                                                  primary[primary.Count() - 1].start, ui, {}),
                               ui);
  if (!sec.Loaded()) return kExitBadInput;
  PrintLines(stderr, sec.report);
  secondary.SecYOffset = static_cast<int16_t>(offset);
  // The merged frame holds the primary pictures and the secondary ones where they are moved.
  AreaExtent extent = StreamExtent(primary);
  extent.Add(StreamExtent(secondary, offset));
  ctx.frame.size = FrameFor(frame, extent);
  OffFrame off = MeasureOffFrame(primary, ctx.frame.size);
  off.Add(MeasureOffFrame(secondary, ctx.frame.size, 0, INT32_MAX, offset));
  WarnOffFrame(off, ctx.frame.size);

  MergedWriteHooks write;
  write.compose = MakeMergedComposer(ctx, primary, secondary);
  write.merged = MakeMergedExporter(ctx, primary, secondary, primaryPath);
  const bool progress = ::isatty(::fileno(stderr)) == 1;
  if (progress) {
    write.progress = [&](int32_t i) {
      std::fprintf(stderr, "\r%s", MergedProgressCaption("tivrano-cli merge", i).c_str());
      std::fflush(stderr);
    };
  }
  const MergedWriteResult r =
      WriteMergedStream(primary, secondary, target.Packets(), target.Path(), ui, write);
  if (progress) std::fprintf(stderr, "\n");
  if (!r.message.empty()) PrintLines(stderr, r.message + "\r\n");
  for (int32_t i : r.blanked) {
    std::fprintf(stderr,
                 "Warning: merged subtitle %d does not fit one packet; its lowest rows were left "
                 "transparent\n",
                 i + 1);
  }
  if (r.outcome != MergedWriteOutcome::Written) return kExitBadInput;
  std::fprintf(stderr, "%s\n", MergedSummary(r).c_str());
  return target.Finish(ctx.palette.Colors, ctx.frame.size);
}

}  // namespace tivrano::cli
