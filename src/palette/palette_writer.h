#pragma once
// Palette files written from the swatch colours: the PAL form (16 lines of six hexadecimal
// Y Cr Cb digits) and the RGB form ("        Color i=r, g, b" lines and a final empty line),
// both read back by ReadPaletteFile. Every write goes through the one file writer, so a
// failed save keeps the old file.

#include <string>

#include "palette/palette.h"

namespace tivrano {

// The RGB form is chosen when the name ends in "rgb" in any case, as the reader chooses it;
// any other name gets the PAL form.
bool IsRgbFormName(const std::string& path);

struct PaletteSaved {
  bool ok = false;
  std::string message;  // CannotOpenPaletteMessage on a failed write; "" otherwise
  explicit operator bool() const { return ok; }
};

// File contents, CR LF line ends.
std::string PalFileText(const Palette& palette);  // through RgbToYcc
std::string RgbFileText(const Palette& palette);

// Writes 16 packed YCrCb values as a PAL file.
PaletteSaved WritePalFile(const YccPalette& values, const std::string& path);

// Writes the palette in the form its name selects.
PaletteSaved SavePalette(const Palette& palette, const std::string& path);

}  // namespace tivrano
