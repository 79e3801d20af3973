// tivrano-cli merge --timing exact (the default): every subtitle of both streams on screen
// exactly while it is on in its own stream; see edit/exact_merge.h.

#include <QCommandLineParser>

#include <unistd.h>

#include <cstdio>

#include "cli/cli.h"
#include "container/subtitle_files.h"
#include "edit/exact_merge_file.h"
#include "edit/merged_writer.h"
#include "palette/palette.h"
#include "palette/palette_reader.h"
#include "render/frame.h"
#include "stream/loader.h"

namespace tivrano::cli {

std::optional<QStringList> PairedMergeArgs(const QStringList& args) {
  QStringList rest;
  bool paired = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--timing" && i + 1 < args.size()) {
      paired = args[i + 1] == "paired";
      if (!paired) return std::nullopt;
      ++i;
      continue;
    }
    if (a.startsWith("--timing=")) {
      paired = a.mid(9) == "paired";
      if (!paired) return std::nullopt;
      continue;
    }
    rest << a;
  }
  if (!paired) return std::nullopt;
  return rest;
}

namespace {

bool ReadPalette(const QString& file, Interaction& ui, std::array<uint32_t, 16>& colors) {
  const PaletteRead read = ReadPaletteFile(LocalPath(file));
  if (!read.message.empty()) ui.Message(read.message);
  if (!read.values) return false;
  colors = ApplyPalette(read.values).Colors;
  return true;
}

}  // namespace

int RunExactMerge(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Overlay the subtitles of SECONDARY on those of PRIMARY and write OUT. With the exact\n"
      "timing (the default) each moment of OUT shows what both streams show at that moment:\n"
      "one packet per stretch between two starts or ends of either stream, its colours chosen\n"
      "for that stretch; a subtitle shown alone over its whole time keeps its own packet.\n"
      "--timing paired is the older merge: one packet per primary subtitle, with the secondary\n"
      "subtitle that overlaps it longest, drawn with the primary's colours (see merge --timing\n"
      "paired --help).\n"
      "The secondary load report and a closing line go to standard error.");
  parser.addPositionalArgument("PRIMARY", "primary SUP file");
  parser.addPositionalArgument("SECONDARY", "secondary SUP file");
  const QCommandLineOption outOpt = OutputOption();
  const QCommandLineOption timingOpt("timing", "exact (default) or paired.", "MODE", "exact");
  const QCommandLineOption offsetOpt(
      "offset",
      "Lines the secondary subtitles move down (default -400), or auto: the offset closest "
      "to 0 that keeps them clear of the primary ones and inside the frame.",
      "N|auto", "-400");
  const QCommandLineOption snapOpt("snap",
                                   "Boundaries closer than this many 90 kHz ticks count as one "
                                   "(default 9000, a tenth of a second).",
                                   "TICKS", "9000");
  const QCommandLineOption underOpt("under",
                                    "Draw the secondary subtitles below the primary ones.");
  const QCommandLineOption strictOpt("strict",
                                     "Refuse when a stretch needs more than four colour slots.");
  const QCommandLineOption secPaletteOpt(
      "secondary-palette",
      "The secondary's own palette; its colours go to the nearest primary entries.", "FILE");
  const QCommandLineOption frameOpt = FrameOption();
  const QCommandLineOption paletteOpt = PaletteOption();
  parser.addOptions({outOpt, timingOpt, offsetOpt, snapOpt, underOpt, strictOpt, secPaletteOpt,
                     frameOpt, paletteOpt});
  parser.addOptions(OutputFormatOptions());
  const QString usage =
      QString(
          "Usage: tivrano-cli merge PRIMARY SECONDARY -o OUT [--timing exact|paired] [--offset "
          "N|auto] "
          "[--snap TICKS] [--under] [--strict] [--secondary-palette FILE] %1 [--palette FILE] %2\n")
          .arg(kFrameUsage, kOutputFormatUsage);
  if (auto stop = ParseCommandLine(parser, "merge", args, usage, {"PRIMARY", "SECONDARY"}))
    return *stop;
  const QStringList pos = parser.positionalArguments();
  if (!parser.isSet(outOpt) || parser.value(outOpt).isEmpty())
    return UsageError(usage, "missing -o OUT");
  if (parser.value(timingOpt) != "exact" && parser.value(timingOpt) != "paired") {
    return UsageError(usage, "--timing is exact or paired");
  }
  ExactMergeOptions options;
  bool ok = false;
  if (parser.value(offsetOpt) != "auto") {
    const int offset = parser.value(offsetOpt).toInt(&ok);
    if (!ok || offset < -4095 || offset > 4095) {
      return UsageError(usage, "--offset needs auto or a whole number from -4095 to 4095");
    }
    options.offset = offset;
  }
  options.snapTicks = parser.value(snapOpt).toLongLong(&ok);
  if (!ok || options.snapTicks < 0)
    return UsageError(usage, "--snap needs a whole number of ticks, 0 or more");
  const QString frame = parser.value(frameOpt);
  if (!ValidFrameValue(frame)) return UsageError(usage, "--frame is 576, 480, 720, 1080 or auto");
  options.secondaryUnder = parser.isSet(underOpt);
  options.strict = parser.isSet(strictOpt);
  ConvertedOutput target(parser, parser.value(outOpt));
  if (auto stop = target.CheckOptions(usage)) return *stop;

  CliInteraction cli;
  Interaction& ui = cli;
  options.palette = Palette::Startup().Colors;
  if (parser.isSet(paletteOpt) && !ReadPalette(parser.value(paletteOpt), ui, options.palette)) {
    return kExitBadInput;
  }
  if (parser.isSet(secPaletteOpt)) {
    std::array<uint32_t, 16> colors{};
    if (!ReadPalette(parser.value(secPaletteOpt), ui, colors)) return kExitBadInput;
    options.secondaryPalette = colors;
  }

  SubtitleStore primary;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.nameStream = true;
  // A VobSub or Matroska input brings its own palette, unless one was given.
  InputInfo info;
  if (!LoadPrimaryFile(pos[0], {}, primary, ui, hooks, nullptr, &info).Loaded())
    return kExitBadInput;
  if (info.hasPalette && !parser.isSet(paletteOpt)) options.palette = info.palette;
  if (primary.Count() < 1) {
    ui.Message(kMsgNoPrimary);
    return kExitBadInput;
  }
  SecondaryStore secondary;
  secondary.SecFileName = LocalPath(pos[1]);
  const LoadResult sec =
      Shown(LoadSecondaryInput(secondary.SecFileName, std::nullopt, secondary,
                               primary[primary.Count() - 1].start, ui, {},
                               [&](const InputInfo& in) {
                                 if (in.hasPalette && !parser.isSet(secPaletteOpt))
                                   options.secondaryPalette = in.palette;
                               }),
            ui);
  if (!sec.Loaded()) return kExitBadInput;
  PrintLines(stderr, sec.report);
  if (secondary.Count() < 1) {
    ui.Message(kMsgNoSecondary);
    return kExitBadInput;
  }

  // The frame holds the primary pictures and the secondary ones where they are moved.
  AreaExtent extent = StreamExtent(primary);
  extent.Add(StreamExtent(secondary, options.offset.value_or(0)));
  const FrameSize size = FrameFor(frame, extent);
  options.frameWidth = FrameWidthOf(size);
  options.frameHeight = FrameHeightOf(size);
  WarnOffFrame(MeasureOffFrame(primary, size), size);

  ExactMergeHooks run;
  const bool progress = ::isatty(::fileno(stderr)) == 1;
  if (progress) {
    run.progress = [](int32_t done, int32_t total) {
      if (done % 64 != 0 && done != total) return;
      std::fprintf(stderr, "\rtivrano-cli merge  packet %d of %d", done, total);
      std::fflush(stderr);
    };
  }
  const ExactMergeResult r =
      WriteExactMerged(target.Packets(), target.Path(), primary, secondary, options, run);
  if (progress) std::fprintf(stderr, "\n");
  if (r.offsetAuto && r.offsetFits) {
    std::fprintf(stderr, "Secondary offset: %d (chosen automatically)\n", r.offset);
  } else if (r.offsetAuto) {
    std::fprintf(
        stderr,
        "Secondary offset: %d (no offset keeps every secondary subtitle clear of the primary "
        "ones and inside the frame; they go to the top of the frame)\n",
        r.offset);
  }
  if (r.outcome != ExactMergeOutcome::Written) {
    ui.Message(r.message);
    return kExitBadInput;
  }
  for (int32_t n : r.rowCut) {
    std::fprintf(stderr,
                 "Warning: merged packet %d does not fit one packet; its lowest rows were left "
                 "transparent\n",
                 n);
  }
  std::fprintf(stderr, "%s\n", ExactMergeSummary(r).c_str());
  return target.Finish(options.palette, size);
}

}  // namespace tivrano::cli
