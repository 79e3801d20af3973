#pragma once
// The palette commands of the window: Load Palette, Save Palette and a click on a swatch,
// after the caller asked for the file or the colour. They leave the redraw of the subtitle on
// show to the caller. Paths use "/" as separator; "characters" are UTF-8 code points.

#include <optional>
#include <string>

#include "palette/palette.h"

namespace tivrano {

inline constexpr char kPaletteOpenFilterDescription[] = "IFO + Palette Files (*.IFO;*.PAL;*.RGB)";
inline constexpr char kPaletteOpenFilterPattern[] = "*.IFO;*.PAL;*.RGB";
inline constexpr char kPaletteSaveFilterDescription[] = "Palette Files (*.PAL;*.RGB)";
inline constexpr char kPaletteSaveFilterPattern[] = "*.PAL;*.RGB";

// The stream path without its last four characters (".sup") plus ".ifo", or ".IFO" when
// those characters hold no lower-case letter: the path keeps its case, so VTS_01_0.SUP
// suggests VTS_01_0.IFO. When that file does not exist, a name in its folder that matches
// ignoring case is offered instead. A text of fewer than four characters has no extension
// to drop (no stream loaded): "" then, so that the dialog opens without a preset name.
std::string SuggestPaletteLoadPath(const std::string& text1);

// The stream path (programFolder + "/test.sup" when it has fewer than four characters) up
// to and including its last ".", plus "pal"; just "pal" when there is no ".".
std::string SuggestPaletteSavePath(const std::string& text1, const std::string& programFolder);
// The suggested path up to and including its last "/"; "" when there is none.
std::string SuggestPaletteSaveFolder(const std::string& suggestedPath);

// Load Palette for the chosen file (or one dropped on the window): reads it, sets lastRead
// and palette (a rejected file gives the default palette) and returns the message to show
// for a rejected file, "" otherwise. Save Palette is SavePalette (palette_writer.h).
std::string LoadPaletteFromFile(const std::string& path, std::optional<YccPalette>& lastRead,
                                Palette& palette);

// A click on swatch index (0..15), after the colour picker (which starts from the entry's
// colour) gave rgb. True when the colour changed (a cancelled picker gives the same colour
// back): rebuild the swatches and redraw.
bool SetSwatchColor(Palette& palette, size_t index, uint32_t rgb);

}  // namespace tivrano
