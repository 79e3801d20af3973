#pragma once
// A stream of any kind turned into DVD subtitles: each picture decoded, moved and scaled to
// the DVD frame, the stream reduced to one 16-colour palette and four slots per subtitle, and
// each subtitle coded as one SPU packet (more for one shown longer than a stop delay holds)
// with its own time stamp, forced flag and end. Every picture starts on an even line and has
// an even height, so that both of an interlaced player's fields show as many of its lines. The
// result is a SUP file image that the loader reads like any DVD SUP file, so every DVD writer takes
// it. No Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_hooks.h"
#include "convert/reduce.h"
#include "convert/scale.h"
#include "model/subtitle_store.h"
#include "palette/palette.h"

namespace tivrano {

struct DvdTarget {
  FrameDimensions frame{720, 576};
  DvdAspect aspect = DvdAspect::Anamorphic;
  // The classic alpha and brightness thresholds in place of the clustering.
  std::optional<ReductionThresholds> thresholds;
  // Every picture the whole frame, transparent around the subtitle, as some players need.
  bool fullFrame = false;
  // A palette shared with another stream: the colours go into its free entries only.
  std::optional<SharedPalette> sharedPalette;
};

struct DvdConversion {
  bool ok = false;
  bool cancelled = false;    // stopped through the hooks: no error to show
  std::string error;         // why nothing was converted (ok false)
  std::vector<uint8_t> sup;  // the SUP packets, in time order
  Palette palette;           // the stream palette the slots name
};

// Converts the counted subtitles of store. palette colours a DVD input's SPUs; a stream that
// does not say its frame (DVD SUP) is taken to be drawn on the target frame. An empty store,
// or a picture that cannot be scaled, gives an error. hooks hear of each subtitle placed and
// each coded (2 * Count() steps).
DvdConversion ConvertToDvd(const SubtitleStore& store, const Palette& palette,
                           const DvdTarget& target, const ConversionHooks& hooks = {});

// Subtitle i as ConvertToDvd places, scales and fits it, reduced on its own, for a preview:
// in the whole stream its slots may name other entries of a palette shared with the others.
struct DvdSubtitleConversion {
  bool ok = false;
  std::string error;
  DvdSubtitlePicture picture;  // in the target frame
  Palette palette;             // the entries its slots name
};
DvdSubtitleConversion ConvertSubtitleToDvd(const SubtitleStore& store, int32_t i,
                                           const Palette& palette, const DvdTarget& target);

}  // namespace tivrano
