#pragma once
// Palette files: the first program chain's palette of a DVD title-set IFO, and the PAL
// (hexadecimal Y Cr Cb) and RGB (hexadecimal R G B, or decimal "Color N=r, g, b") text forms.
// The result is always 16 packed YCrCb values (see palette.h), or nothing when the file was
// rejected.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "palette/palette.h"

namespace tivrano {

enum class PaletteFileType { Ifo, Pal, Rgb };

// Larger IFO files are refused before anything is read.
inline constexpr int64_t kMaxIfoSize = 1048576;
// The largest PAL or RGB file read: sixteen lines with room for comments and padding.
inline constexpr int64_t kMaxTextPaletteSize = 65536;

// The reader chosen by the four characters from the name's last "." on, lower-cased
// (".ifo", ".pal", ".rgb"); nullopt for any other key or no "." at all.
std::optional<PaletteFileType> PaletteTypeOf(const std::string& path);

// Parses a palette file's bytes; nullopt when they are rejected. Never reads outside data.
std::optional<YccPalette> ParsePaletteData(PaletteFileType type, std::string_view data);

struct PaletteRead {
  std::optional<YccPalette> values;  // nothing after any failure (what the caller keeps of
                                     // the last read is replaced by it either way)
  std::string message;               // what to tell the user; "" when the file was read
};

// "Cannot open file PATH" and the reason, for a palette file that cannot be read or written.
std::string CannotOpenPaletteMessage(const std::string& path, const std::string& reason);

// Reads path as its type key says. Every rejection gives "Illegal file"; a PAL or RGB file
// that exists but cannot be read gives CannotOpenPaletteMessage. An RGB file holds either
// six hexadecimal R G B digits per entry or the "Color N=r, g, b" lines that Save Palette
// writes.
PaletteRead ReadPaletteFile(const std::string& path);

}  // namespace tivrano
