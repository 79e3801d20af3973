#pragma once
// A stream converted to the other kind and read back as a stream of that kind, so that every
// writer of it takes the result: what the command line's convert --to and the window's
// Convert… both write. No Qt.

#include <string>

#include "convert/conversion_hooks.h"
#include "convert/to_dvd.h"
#include "convert/to_pgs.h"
#include "model/subtitle_store.h"
#include "palette/palette.h"

namespace tivrano {

enum class ConversionKind { Dvd, Pgs };

struct ConversionChoice {
  ConversionKind kind = ConversionKind::Dvd;
  DvdTarget dvd;  // for kind Dvd
  PgsTarget pgs;  // for kind Pgs
};

struct ConvertedStream {
  bool ok = false;
  bool cancelled = false;  // stopped through the hooks: no error to show
  std::string error;       // why there is nothing (ok false)
  SubtitleStore store;     // the converted stream, counted
  Palette palette;         // a DVD stream's reduced palette; a PGS stream's: the one given
};

// Converts the counted subtitles of store as choice says (palette colours a DVD input) and
// reads the result back.
ConvertedStream ConvertStream(const SubtitleStore& store, const Palette& palette,
                              const ConversionChoice& choice, const ConversionHooks& hooks = {});

}  // namespace tivrano
