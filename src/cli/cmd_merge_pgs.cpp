// tivrano-cli merge --format pgs (the default for a primary that is not a DVD stream): the
// exact merge's time line written as Blu-ray PGS, each language an object of its own in its
// own colours; see edit/pgs_merge.h.

#include <cstdio>

#include "cli/cli.h"
#include "cli/cmd_merge.h"
#include "edit/exact_merge.h"
#include "edit/pgs_merge.h"
#include "render/frame.h"

namespace tivrano::cli {

namespace {

// The frame a stream names (a PGS one), as one of the frames; nothing for another.
std::optional<FrameSize> NamedFrame(const SubtitleStore& store) {
  for (FrameSize f : kFrameSizes)
    if (FrameWidthOf(f) == store.frame.width && FrameHeightOf(f) == store.frame.height) return f;
  return std::nullopt;
}

// The output's frame: a PGS primary's own unless --frame names one, else the exact merge's
// choice (which warns of primary pictures outside it); and its frame rate: the first PGS
// input's, else 23.976.
FrameSize ChoosePgsFrame(const MergeRequest& request, const SubtitleStore& primary,
                         const SubtitleStore& secondary, const std::array<InputInfo, 2>& inputs,
                         ExactMergeOptions& exact, PgsMergeOptions& options) {
  FrameSize size = FrameSize::HD1080;
  if (request.frame == "auto" && !primary.IsDvd() && primary.frame.width > 0 &&
      primary.frame.height > 0) {
    options.frameWidth = primary.frame.width;
    options.frameHeight = primary.frame.height;
    size = NamedFrame(primary).value_or(size);
  } else {
    size = ChooseMergeFrame(request, primary, secondary, inputs, exact);
    options.frameWidth = exact.frameWidth;
    options.frameHeight = exact.frameHeight;
  }
  options.rateCode = primary.frame.rateCode     ? primary.frame.rateCode
                     : secondary.frame.rateCode ? secondary.frame.rateCode
                                                : 0x10;
  return size;
}

QJsonObject PgsMergeJson(const PgsMergeResult& r, const PgsMergeOptions& options) {
  QJsonObject o;
  o["segments"] = r.segments;
  o["twoObjects"] = r.twoObjects;
  o["composed"] = r.composed;
  o["reduced"] = r.reduced;
  o["frame"] = QString("%1x%2").arg(options.frameWidth).arg(options.frameHeight);
  AddPlacementJson(r, o);
  return o;
}

}  // namespace

int RunPgsMerge(const MergeRequest& request, ConvertedOutput& target, const SubtitleStore& primary,
                const SubtitleStore& secondary, const std::array<InputInfo, 2>& inputs,
                const ExactMergeOptions& exactOptions) {
  ExactMergeOptions exact = exactOptions;
  PgsMergeOptions options;
  const FrameSize size = ChoosePgsFrame(request, primary, secondary, inputs, exact, options);
  options.offset = exact.offset;
  options.snapTicks = exact.snapTicks;
  options.secondaryUnder = exact.secondaryUnder;
  options.palette = exact.palette;
  options.secondaryPalette = exact.secondaryPalette;

  NameMergedTrack(request, inputs, target);
  WarnIfFilmDiffers(target, size, {&primary, &secondary});
  const PgsMergeResult r =
      WritePgsMerged(target.Packets(), target.Path(), primary, secondary, options);
  PrintChosenOffset(r);
  if (!r.ok) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    return kExitBadInput;
  }
  if (r.composed > 0) {
    std::fprintf(stderr,
                 "%d segment%s composed into one object because the two pictures overlap at the "
                 "offset used (--offset auto keeps them apart)\n",
                 r.composed, r.composed == 1 ? "" : "s");
  }
  for (const std::string& line :
       SecondaryOutsideWarnings(r, options.frameWidth, options.frameHeight))
    std::fprintf(stderr, "%s\n", line.c_str());
  const int status = FinishWithSummary(target, options.palette, size, PgsMergeSummary(r));
  if (status == kExitOk && request.json) PrintJson(PgsMergeJson(r, options));
  return status;
}

}  // namespace tivrano::cli
