// tivrano-cli merge --timing paired: loads a secondary stream over the primary one, as
// Load/Merge secondary SUP does, and writes the merged stream as Save merged SUP does.

#include <unistd.h>

#include <array>
#include <cstdio>

#include "cli/cli.h"
#include "cli/cmd_merge.h"
#include "container/subtitle_files.h"
#include "edit/merged_writer.h"
#include "render/merged_view.h"
#include "render/view.h"
#include "stream/control_parser.h"
#include "stream/loader.h"

namespace tivrano::cli {

// Runs the paired merge in one pass: palette, primary, secondary, offset, frame, then the write. A
// step that fails returns kExitBadInput at once, so the write starts only after both streams have
// loaded and the secondary holds at least one subtitle.
int RunPairedMerge(const MergeRequest& request, ConvertedOutput& target) {
  CliInteraction ui;
  ViewContext ctx;
  if (request.palette && !ApplyPaletteFile(*request.palette, ctx.palette, ui)) {
    return kExitBadInput;
  }

  const std::string primaryPath = LocalPath(request.primary);
  SubtitleStore primary;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.nameStream = true;
  InputChoice choice;
  // The colours of --palette are already in ctx.palette, which the primary's load is also handed;
  // this flag tells that load they were given.
  choice.keepPalette = request.palette.has_value();
  std::array<InputInfo, 2> inputs;
  if (!LoadPrimaryFile(request.primary, choice, primary, ui, hooks, &ctx.palette, &inputs[0])
           .Loaded())
    return kExitBadInput;
  if (const std::string refusal = SecondaryRefusal(primary); !refusal.empty()) {
    PrintLines(stderr, refusal + "\r\n");
    return kExitBadInput;
  }

  SecondaryStream secondary;
  secondary.fileName = LocalPath(request.secondary);
  // The callback keeps the secondary's info for the merged track's name only; unlike the exact
  // merge, no palette is taken from it.
  const LoadResult sec = Shown(LoadSecondaryInput(secondary.fileName, std::nullopt, secondary.store,
                                                  primary[primary.Count() - 1].start, ui, {},
                                                  [&](const InputInfo& in) { inputs[1] = in; }),
                               ui);
  if (!sec.Loaded()) return kExitBadInput;
  PrintLines(stderr, sec.report);
  if (secondary.store.Count() < 1) {
    PrintLines(stderr, EmptySecondaryMessage(request.secondary) + "\r\n");
    return kExitBadInput;
  }
  // An unset offset counts as 0 here; only the exact timing chooses one itself.
  const int offset = request.offset.value_or(0);
  secondary.yOffset = static_cast<int16_t>(offset);
  // The merged frame holds the primary pictures and the secondary ones where they are moved.
  AreaExtent extent = StreamExtent(primary);
  // The secondary is measured where the offset moves it, so the offset can change the frame
  // chosen, which it never does in the exact merge.
  extent.Add(StreamExtent(secondary.store, offset));
  ctx.frame.size = FrameFor(request.frame, extent);
  OffFrame off = MeasureOffFrame(primary, ctx.frame.size);
  // Measured with the same offset as the extent, so one warning covers the pictures of both
  // streams as they will stand.
  off.Add(MeasureOffFrame(secondary.store, ctx.frame.size, 0, INT32_MAX, offset));
  WarnOffFrame(off, ctx.frame.size);
  NameMergedTrack(request, inputs, target);
  // Every primary subtitle is written, each at its own time.
  WarnIfFilmDiffers(target, ctx.frame.size, {&primary});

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
      WriteMergedStream(primary, secondary.store, target.Packets(), target.Path(), ui, write);
  // The progress text rewrites its own line with "\r"; this ends that line before messages follow.
  if (progress) std::fprintf(stderr, "\n");
  if (!r.message.empty()) PrintLines(stderr, r.message + "\r\n");
  for (int32_t i : r.blanked) {
    // The indexes count from 0 and the warning from 1: index 0 is reported as subtitle 1.
    std::fprintf(stderr,
                 "Warning: merged subtitle %d does not fit one packet; its lowest rows were left "
                 "transparent\n",
                 i + 1);
  }
  // Checked after the message and warnings, so these are printed for a failed run too.
  if (r.outcome != MergedWriteOutcome::Written) return kExitBadInput;
  return FinishWithSummary(target, ctx.palette.Colors, ctx.frame.size, MergedSummary(r));
}

}  // namespace tivrano::cli
