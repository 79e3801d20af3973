#pragma once
// A stream of any kind turned into Blu-ray PGS: each picture decoded, moved and scaled to the
// target frame (upscaled from DVD, whose four colours and opacities become palette entries and
// whose anti-alias edges come out as the in-between shades of the upscaler), put back into at
// most 255 entries, and written as one epoch per subtitle with its own times and forced flag.
// The colours are coded for the matrix a player decodes the frame with (BT.709 above 576
// lines). A picture that needs no scaling keeps its pixels and colours. The result is a PGS
// file image that the loader reads like any .sup, so the PGS writers take it. No Qt.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/conversion_hooks.h"
#include "convert/scale.h"
#include "model/subtitle_store.h"
#include "palette/palette.h"

namespace tivrano {

struct PgsTarget {
  FrameDimensions frame{1920, 1080};
  DvdAspect aspect = DvdAspect::Anamorphic;
  // The frame a stream that does not say its own (DVD SUP) is drawn on.
  FrameDimensions sourceFrame{720, 576};
  uint8_t rateCode = 0;  // the frame-rate byte; 0: the stream's, else the source frame's
};

struct PgsConversion {
  bool ok = false;
  bool cancelled = false;    // stopped through the hooks: no error to show
  std::string error;         // why nothing was converted (ok false)
  std::vector<uint8_t> sup;  // the PGS display sets, in time order
};

// Converts the counted subtitles of store. palette colours a DVD input's SPUs. A subtitle with
// nothing to show keeps its times as one transparent pixel. An empty store, or a picture that
// cannot be scaled, gives an error. hooks hear of each subtitle written (Count() steps).
PgsConversion ConvertToPgs(const SubtitleStore& store, const Palette& palette,
                           const PgsTarget& target, const ConversionHooks& hooks = {});

// Subtitle i's picture as ConvertToPgs writes it, for a preview: at its place in the target
// frame, its entries the colours a player decodes from the written codes.
struct PgsSubtitleConversion {
  bool ok = false;
  std::string error;
  Picture picture;
};
PgsSubtitleConversion ConvertSubtitleToPgs(const SubtitleStore& store, int32_t i,
                                           const Palette& palette, const PgsTarget& target);

}  // namespace tivrano
