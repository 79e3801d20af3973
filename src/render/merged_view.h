#pragma once
// The merged view: a primary subtitle and its secondary partner drawn into one frame with
// the primary's four colours, the secondary moved down by its yOffset and drawn second.
// The view draws a pair on its canvas; for the merged writer a pair is composed into the
// frame the encoder codes (ComposeMergedPair, compose/paired_pair.h), without touching the
// view.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compose/paired_pair.h"
#include "model/subtitle_store.h"
#include "render/view.h"
#include "rle/rle_encoder.h"
#include "stream/control_parser.h"

namespace tivrano {

// What a merged show needs besides the two subtitles.
struct MergedSubtitle {
  int32_t index = 0;  // primary subtitle i (0-based)
  ByteSpan primaryBody;
  ControlInfo primaryControl;  // parsed from primaryBody
  ByteSpan secondaryBody;
  ControlInfo secondaryControl;
  int64_t start = 0;  // the primary subtitle's start
};

// ShowMergedSubtitle. True when both subtitles were accepted and shown. A primary that is
// not accepted (or has no pixels) changes nothing but SuppressRedraw; a secondary that is
// not accepted gets the primary drawn alone and false.
bool ShowMergedSubtitle(ViewContext& ctx, const SubtitleStore& primary, int16_t secYOffset,
                        const MergedSubtitle& m, const std::string& streamName);

// The merged view of a primary of another kind than DVD SUP (a PGS one): primary subtitle i
// as ShowStoreSubtitle shows it, then subtitle k of secondary (of any kind; a DVD one coloured
// by secondaryPalette) moved down by secYOffset lines and drawn over it, each picture in its
// own colours, as the PGS merge shows the two while both are on. The controls' values are the
// primary's. False as ShowStoreSubtitle is for i; a secondary that cannot be decoded leaves
// the primary drawn alone and gives false.
bool ShowPgsMergedSubtitle(ViewContext& ctx, const SubtitleStore& primary, int32_t i,
                           const SubtitleStore& secondary, int32_t k, int secYOffset,
                           const Palette& secondaryPalette, const std::string& streamName);

// Decodes both pictures with SlotARGB, saves the frame as PNG when pngPath is set and
// SavePics is ticked, and draws both over the background on the canvas.
void ComposeMerged(ViewContext& ctx, ByteSpan primaryBody, const ViewState& primaryArea,
                   ByteSpan secondaryBody, const ViewState& secondaryArea, int16_t secYOffset,
                   const std::string& pngPath);

// The merged frame picture alone, as frame width x height ARGB words (for tests and tools):
// the pictures of the two areas decoded with SlotARGB, the secondary moved by secYOffset.
std::vector<uint32_t> ComposeMergedFrame(ViewContext& ctx, ByteSpan primaryBody,
                                         const ViewState& primaryArea, ByteSpan secondaryBody,
                                         const ViewState& secondaryArea, int16_t secYOffset);

// The merged writer's composer over the two stores with the view's palette and frame; both
// stores must outlive it.
using MergedComposer = std::function<bool(int32_t i, int32_t k, MergedFrame& frame)>;
MergedComposer MakeMergedComposer(const ViewContext& ctx, const SubtitleStore& primary,
                                  const SecondaryStream& secondary);

// The export of a merged pair while SavePics is ticked: its list line at the frame's corner
// and the whole frame picture as PNG. The view's colours and values stay as they were.
void ExportMergedPair(ViewContext& ctx, const SubtitleStore& primary,
                      const SecondaryStream& secondary, int32_t i, int32_t k,
                      const std::string& streamName);

// The merged writer's export of each merged pair, ExportMergedPair in primary order; an empty
// function unless SavePics is ticked. ctx and both stores must outlive it.
std::function<void(int32_t i, int32_t k)> MakeMergedExporter(ViewContext& ctx,
                                                             const SubtitleStore& primary,
                                                             const SecondaryStream& secondary,
                                                             const std::string& streamName);

}  // namespace tivrano
