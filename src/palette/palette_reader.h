#pragma once
// Palette files: the first program chain's palette of a DVD title-set IFO, and the PAL
// (hexadecimal Y Cr Cb) and RGB (hexadecimal R G B) text forms. The result is always the
// palette text (16 packed YCrCb values, see palette.h), "" when the file was rejected.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/interaction.h"

namespace tivrano {

enum class PaletteFileType { Ifo, Pal, Rgb };

// Larger IFO files are refused before anything is read.
inline constexpr int64_t kMaxIfoSize = 1048576;

// The reader chosen by the four characters from the name's last "." on, lower-cased
// (".ifo", ".pal", ".rgb"); nullopt for any other key or no "." at all.
std::optional<PaletteFileType> PaletteTypeOf(const std::string& path);

// Parses a palette file's bytes; "" when they are rejected. Never reads outside data.
std::string ParsePaletteData(PaletteFileType type, std::string_view data);

// Reads path as its type key says. Every rejection shows "Illegal file"; a PAL or RGB file
// that exists but cannot be read shows "Cannot open file". Returns the palette text, ""
// after any failure (the caller's palette text is to be replaced by it either way).
std::string ReadPaletteFile(const std::string& path, Interaction& ui);

}  // namespace tivrano
