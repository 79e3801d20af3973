#pragma once
// Text subtitles made into the secondary stream of a merge with a bitmap primary, so that the
// merges take it as they take a bitmap one: drawn by libass (text_to_pgs.h) on the merge's
// frame, or for a DVD frame on a 1080-line one and scaled into it as a conversion does, then
// either kept as Blu-ray PGS in the text's own colours or reduced to DVD subtitles whose
// colours go into the palette entries the primary leaves, so that neither language takes the
// other's colours. No Qt.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/scale.h"
#include "model/subtitle_store.h"
#include "palette/palette.h"
#include "text/text_render.h"
#include "text/text_subtitles.h"

namespace tivrano {

struct TextSecondaryTarget {
  FrameDimensions frame{720, 576};  // the merge's frame
  bool pgs = false;                 // Blu-ray PGS; else DVD subtitles
  uint8_t rateCode = 0x10;          // PGS: the frame-rate byte
  // DVD: the primary's palette, and the entries of it the primary leaves (FreePaletteEntries).
  Palette palette;
  std::vector<uint8_t> freeEntries;
};

struct TextSecondary {
  bool ok = false;
  std::string error;                  // why not, when !ok
  std::vector<std::string> warnings;  // fonts that fell back
  SubtitleStore store;                // read as a secondary stream
  // DVD: the primary's palette with the text's colours in its free entries, the one the
  // merge writes; PGS: the palette given.
  Palette palette;
};

// lastPrimaryStart: as the secondary loader takes it (stream/loader.h).
TextSecondary DrawTextSecondary(const TextSubtitles& text, const TextStyle& style,
                                const TextSecondaryTarget& target, int64_t lastPrimaryStart);

// The text file at path (encoding as LoadTextSubtitleFile takes it) read and drawn as
// DrawTextSecondary draws it, with the lines a load shows: what the file left out and the
// fonts that fell back as warnings, then, when it could not be read or drawn, the error.
struct TextSecondaryLoad {
  TextSecondary drawn;
  std::vector<std::string> messages;  // "Warning: PATH: line N: ...", "Error: ..."
};
TextSecondaryLoad LoadTextSecondary(const std::string& path, const std::string& encoding,
                                    const TextStyle& style, const TextSecondaryTarget& target,
                                    int64_t lastPrimaryStart);

// What a merge says when the DVD primary at primaryPath leaves no palette entry for the text.
std::string NoFreeEntryWarning(const std::string& primaryPath);

// The entries of a DVD stream's palette that none of its counted subtitles shows: a pixel
// value set to an entry with an opacity above 0 uses it. In order.
std::vector<uint8_t> FreePaletteEntries(const SubtitleStore& dvd);

}  // namespace tivrano
