#pragma once
// Palette files written from the swatch colours. The PAL form (16 lines of six hexadecimal
// Y Cr Cb digits) reads back through ReadPaletteFile; the RGB form ("        Color i=r, g, b"
// lines and a final empty line) is for people and reads back as 16 blank entries.
// Every write replaces the file through a temporary file, so a failed save keeps the old one.

#include <string>

#include "palette/palette.h"
#include "platform/interaction.h"

namespace tivrano {

// The RGB form is chosen only when the name's last three characters are exactly "RGB";
// ".rgb" in lower case or any other name gets the PAL form.
bool IsRgbFormName(const std::string& path);

// File contents, CR LF line ends.
std::string PalFileText(const Palette& palette);  // through RgbToYcc
std::string RgbFileText(const Palette& palette);

// Writes a palette text (16 packed YCrCb values, see palette.h) as a PAL file. Shows
// "Cannot open file" and returns false when the file cannot be written; returns false
// without writing when the text is not 16 values.
bool WritePalFile(const std::string& paletteYccText, const std::string& path, Interaction& ui);

// Writes the palette in the form its name selects; "Cannot open file" and false on failure.
bool SavePalette(const Palette& palette, const std::string& path, Interaction& ui);

}  // namespace tivrano
