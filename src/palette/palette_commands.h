#pragma once
// The palette commands of the window: Load Palette, Save Palette and a click on a swatch.
// They ask through Interaction and leave the redraw of the subtitle on show to the caller.
// Paths use "/" as separator; "characters" are UTF-8 code points.

#include <optional>
#include <string>

#include "palette/palette.h"
#include "platform/interaction.h"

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

struct PaletteCommandResult {
  bool done = false;    // Load: a file was chosen; Save: a file was written
  std::string message;  // for the caller to show; "" when there is nothing to say
};

// Load Palette: asks for a file; a cancelled dialog changes nothing (done false).
// Otherwise reads it (a rejected file gives its message and the default palette), sets
// lastRead and palette; done: the caller shows the message and redraws the subtitle.
PaletteCommandResult LoadPaletteCommand(const std::string& text1,
                                        std::optional<YccPalette>& lastRead, Palette& palette,
                                        Interaction& ui);

// The palette part of Load Palette for a file already chosen (a file dropped on the window):
// the message to show for a rejected file, "" otherwise.
std::string LoadPaletteFromFile(const std::string& path, std::optional<YccPalette>& lastRead,
                                Palette& palette);

// Save Palette: asks for a name and writes the palette in the form the name selects.
PaletteCommandResult SavePaletteCommand(const Palette& palette, const std::string& text1,
                                        const std::string& programFolder, Interaction& ui);

// A click on swatch index (0..15): the colour picker starts from its colour. True when the
// colour changed (cancel or the same colour give false): rebuild the swatches and redraw.
bool EditSwatch(Palette& palette, size_t index, Interaction& ui);

}  // namespace tivrano
