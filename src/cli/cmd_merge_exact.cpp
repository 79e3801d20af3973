// tivrano-cli merge --timing exact (the default): every subtitle of both streams on screen
// exactly while it is on in its own stream; see edit/exact_merge.h.

#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <cstdio>

#include "cli/cli.h"
#include "cli/cmd_merge.h"
#include "cli/text_options.h"
#include "container/formats.h"
#include "container/subtitle_files.h"
#include "convert/text_secondary.h"
#include "edit/exact_merge_file.h"
#include "edit/merged_writer.h"
#include "palette/palette.h"
#include "palette/palette_reader.h"
#include "render/frame.h"
#include "stream/loader.h"

namespace tivrano::cli {

namespace {

// Prints the reader's message whether or not the file was accepted, and changes colors only on
// success, so a caller's earlier palette survives a rejected file.
bool ReadPalette(const QString& file, Interaction& ui, std::array<uint32_t, 16>& colors) {
  const PaletteRead read = ReadPaletteFile(LocalPath(file));
  if (!read.message.empty()) ui.Message(read.message);
  if (!read.values) return false;
  colors = ApplyPalette(read.values).Colors;
  return true;
}

// The exact merge composes by palette entry and needs no recolouring, so the report's warning
// that overlaying may not work is not true here.
std::string WithoutOverlayWarning(const std::string& report) {
  const size_t warning = report.find(std::string("\r\n") + kMsgSecondaryMultiUse);
  return warning == std::string::npos ? report : report.substr(0, warning);
}

}  // namespace

namespace {

// --palette and --secondary-palette into the options; false once a file could not be read.
bool TakePalettes(const MergeRequest& request, Interaction& ui, ExactMergeOptions& options) {
  options.palette = Palette::Startup().Colors;
  if (request.palette && !ReadPalette(*request.palette, ui, options.palette)) return false;
  if (request.secondaryPalette) {
    std::array<uint32_t, 16> colors{};
    if (!ReadPalette(*request.secondaryPalette, ui, colors)) return false;
    options.secondaryPalette = colors;
  }
  return true;
}

// A primary of another kind than DVD merges as PGS, which goes into a .sup or a .mkv only.
bool PgsMergeTakes(const QString& primary, const std::string& out, Interaction& ui) {
  const SubtitleFormatDriver& format = FormatOf(out);
  if (format.packetStream || format.muxes) return true;
  ui.Message("Error: " + LocalPath(primary) +
             " is not a DVD stream: it merges as Blu-ray PGS, into an OUT ending in .sup or .mkv");
  return false;
}

// The frame a text secondary is drawn on: the one the merge will choose from the primary
// (ChooseMergeFrame, ChoosePgsFrame), which the drawn text, inside it, does not change.
FrameDimensions TextFrame(const MergeRequest& request, const SubtitleStore& primary,
                          const InputInfo& info, bool pgs) {
  if (pgs && request.frame == "auto" && !primary.IsDvd() && primary.frame.width > 0 &&
      primary.frame.height > 0)
    return {primary.frame.width, primary.frame.height};
  const FrameSize size = FrameFor(request.frame, StreamExtent(primary), info);
  return {FrameWidthOf(size), FrameHeightOf(size)};
}

// A text SECONDARY drawn into secondary for the merge (pgs: as PGS, else as DVD subtitles
// whose colours options.palette then holds in the entries the primary leaves). False after
// the message of what went wrong.
bool DrawnSecondary(const MergeRequest& request, const SubtitleStore& primary,
                    const InputInfo& info, bool pgs, ExactMergeOptions& options,
                    SubtitleStore& secondary) {
  TextReadResult read;
  if (!ReadTextInput(request.secondary, request.encoding, read)) return false;
  TextSecondaryTarget target;
  target.frame = TextFrame(request, primary, info, pgs);
  target.pgs = pgs;
  target.rateCode = primary.frame.rateCode ? primary.frame.rateCode : 0x10;
  target.palette.Colors = options.palette;
  if (!pgs) {
    target.freeEntries = FreePaletteEntries(primary);
    if (target.freeEntries.empty())
      std::fprintf(stderr, "%s\n", NoFreeEntryWarning(LocalPath(request.primary)).c_str());
  }
  TextSecondary drawn =
      DrawTextSecondary(read.subtitles, request.style, target, primary[primary.Count() - 1].start);
  for (const std::string& w : drawn.warnings) std::fprintf(stderr, "Warning: %s\n", w.c_str());
  if (!drawn.ok) {
    PrintLines(stderr, drawn.error);
    return false;
  }
  secondary = std::move(drawn.store);
  options.palette = drawn.palette.Colors;
  return true;
}

// Both streams, the secondary's report printed. A VobSub or Matroska input brings its own
// palette, unless one was given, and its frame size into inputs. Streams of other kinds than
// DVD are read for the PGS merge only, which *pgs says (--format pgs, or such a primary).
// False after the message of what was missing.
bool LoadStreams(const MergeRequest& request, const std::string& out, Interaction& ui,
                 ExactMergeOptions& options, SubtitleStore& primary, SubtitleStore& secondary,
                 std::array<InputInfo, 2>& inputs, bool* pgs) {
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.nameStream = true;
  hooks.otherKinds = true;
  InputInfo& info = inputs[0];
  if (!LoadPrimaryFile(request.primary, {}, primary, ui, hooks, nullptr, &info).Loaded())
    return false;
  *pgs = request.pgs || !primary.IsDvd();
  if (!request.pgs && !primary.IsDvd() && !PgsMergeTakes(request.primary, out, ui)) return false;
  if (info.hasPalette && !request.palette) options.palette = info.palette;
  if (primary.Count() < 1) {
    ui.Message(kMsgNoPrimary);
    return false;
  }
  if (request.text) return DrawnSecondary(request, primary, info, *pgs, options, secondary);
  // Read whatever the secondary is, so that a PGS one under a DVD primary is named and the
  // way to merge it said, rather than refused as a file without a signature.
  LoadHooks secondaryHooks;
  secondaryHooks.otherKinds = true;
  const LoadResult sec =
      Shown(LoadSecondaryInput(LocalPath(request.secondary), std::nullopt, secondary,
                               primary[primary.Count() - 1].start, ui, secondaryHooks,
                               [&](const InputInfo& in) {
                                 inputs[1] = in;
                                 if (in.hasPalette && !request.secondaryPalette)
                                   options.secondaryPalette = in.palette;
                               }),
            ui);
  if (!sec.Loaded()) return false;
  if (!*pgs && !secondary.IsDvd()) {
    ui.Message(
        "Error: " + LocalPath(request.secondary) +
        " is not a DVD stream: a DVD primary merges with it as Blu-ray PGS, with --format pgs");
    return false;
  }
  PrintLines(stderr, WithoutOverlayWarning(sec.report));
  if (secondary.Count() < 1) {
    ui.Message(EmptySecondaryMessage(request.secondary));
    return false;
  }
  return true;
}

// The input whose index names one of the frames, the primary first; else the primary.
const InputInfo& SizedInput(const std::array<InputInfo, 2>& inputs) {
  for (const InputInfo& in : inputs)
    for (FrameSize f : kFrameSizes)
      if (FrameWidthOf(f) == in.width && FrameHeightOf(f) == in.height) return in;
  return inputs[0];
}

// What a written run came to (stable field names).
QJsonObject ExactMergeJson(const ExactMergeResult& r, FrameSize frame) {
  QJsonObject o;
  o["segments"] = r.segments;
  o["copied"] = r.copied;
  o["reencoded"] = r.reencoded;
  o["reduced"] = r.reduced;
  o["largestColourDistance"] = r.maxDistance;
  o["frame"] = QString::fromStdString(FrameSizeText(frame));
  AddPlacementJson(r, o);
  o["rowsCut"] = NumbersJson(r.rowCut);
  return o;
}

}  // namespace

QJsonArray NumbersJson(const std::vector<int32_t>& numbers) {
  QJsonArray a;
  for (int32_t n : numbers) a.append(n);
  return a;
}

void AddPlacementJson(const SecondaryPlaced& r, QJsonObject& o) {
  o["offset"] = r.offset;
  o["offsetAuto"] = r.offsetAuto;
  o["offsetFits"] = r.offsetFits;
  o["placedApart"] = r.placedApart;
  o["placedAtTop"] = r.placedAtTop;
  o["secondaryPixelsOutside"] = static_cast<double>(r.offFramePixels);
  o["secondaryOutside"] = NumbersJson(r.secondaryOutside);
  o["secondaryPartlyOutside"] = NumbersJson(r.secondaryPartlyOutside);
}

// The inputs' frame: the one an index names (the primary's first), else the one both streams'
// pictures call for where they stand. The offset never changes it: what it pushes out of the
// frame is left out and named.
FrameSize ChooseMergeFrame(const MergeRequest& request, const SubtitleStore& primary,
                           const SubtitleStore& secondary, const std::array<InputInfo, 2>& inputs,
                           ExactMergeOptions& options) {
  AreaExtent extent = StreamExtent(primary);
  extent.Add(StreamExtent(secondary));
  const FrameSize size = FrameFor(request.frame, extent, SizedInput(inputs));
  options.frameWidth = FrameWidthOf(size);
  options.frameHeight = FrameHeightOf(size);
  WarnOffFrame(MeasureOffFrame(primary, size), size);
  return size;
}

int RunExactMerge(const MergeRequest& request, ConvertedOutput& target) {
  ExactMergeOptions options;
  options.offset = request.offset;
  options.snapTicks = request.snapTicks;
  options.secondaryUnder = request.under;
  options.strict = request.strict;
  options.threads = request.threads;
  CliInteraction cli;
  Interaction& ui = cli;
  if (!TakePalettes(request, ui, options)) return kExitBadInput;
  SubtitleStore primary, secondary;
  std::array<InputInfo, 2> inputs;
  bool pgs = false;
  if (!LoadStreams(request, target.Path(), ui, options, primary, secondary, inputs, &pgs))
    return kExitBadInput;
  if (pgs) return RunPgsMerge(request, target, primary, secondary, inputs, options);
  const FrameSize size = ChooseMergeFrame(request, primary, secondary, inputs, options);
  // The text's colours are in entries the primary's own palette does not hold: a .sup, which
  // has no room for them, gets the merged palette beside it, first, as convert --to dvd does.
  if (request.text && FormatOf(target.Path()).packetStream) {
    if (const OutputResult r = WritePaletteBeside(target.Path(), options.palette); !r.ok) {
      ui.Message(r.error);
      return kExitBadInput;
    }
  }

  NameMergedTrack(request, inputs, target);
  WarnIfFilmDiffers(target, size, {&primary, &secondary});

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
  PrintChosenOffset(r);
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
  for (const std::string& line :
       SecondaryOutsideWarnings(r, options.frameWidth, options.frameHeight))
    std::fprintf(stderr, "%s\n", line.c_str());
  const int status = FinishWithSummary(target, options.palette, size, ExactMergeSummary(r));
  if (status == kExitOk && request.json) PrintJson(ExactMergeJson(r, size));
  return status;
}

void PrintChosenOffset(const SecondaryPlaced& r) {
  if (!r.offsetAuto) return;
  if (r.offsetFits) {
    std::fprintf(stderr, "Secondary offset: %d (chosen automatically)\n", r.offset);
  } else if (r.offsetClears == 0) {
    std::fprintf(
        stderr,
        "Secondary offset: %d (no offset keeps every secondary subtitle clear of the primary "
        "ones and inside the frame; they go to the top of the frame)\n",
        r.offset);
  } else {
    const int32_t all = r.offsetClears + r.placedApart + r.placedAtTop;
    std::fprintf(stderr,
                 "Secondary offset: %d (chosen automatically; it keeps %d of %d secondary "
                 "subtitles clear of the primary ones and inside the frame)\n",
                 r.offset, r.offsetClears, all);
  }
  if (r.placedApart > 0) {
    const bool one = r.placedApart == 1;
    std::fprintf(stderr,
                 "%d secondary subtitle%s placed apart from the offset, %s nearest place clear of "
                 "the primary ones\n",
                 r.placedApart, one ? "" : "s", one ? "at the" : "each at its");
  }
  if (r.placedAtTop > 0 && r.offsetClears > 0) {
    const bool one = r.placedAtTop == 1;
    std::fprintf(stderr,
                 "%d secondary subtitle%s placed at the top of the frame: no place keeps %s clear "
                 "of the primary ones\n",
                 r.placedAtTop, one ? "" : "s", one ? "it" : "them");
  }
}

}  // namespace tivrano::cli
