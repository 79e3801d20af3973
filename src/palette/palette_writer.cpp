/*
 * Turns a palette into PAL or RGB text and writes it to a file, the end of the name choosing the
 * form. SavePalette converts RGB words to YCrCb for the PAL form, while WritePalFile takes YCrCb
 * values as they are, without a rounding conversion.
 */
#include "palette/palette_writer.h"

#include <cctype>

#include "palette/palette_reader.h"
#include "platform/file_writer.h"
#include "platform/text_helpers.h"

namespace tivrano {

namespace {

std::string PalText(const std::array<uint32_t, 16>& ycc) {
  std::string out;
  // The CR matters: the palette reader ends lines at CR LF or a lone CR, not at a lone LF.
  for (const uint32_t v : ycc) out += YccToHex(v) + "\r\n";
  return out;
}

PaletteSaved Write(const std::string& text, const std::string& path) {
  const WriteOutcome written = WriteFile(path, text);
  if (written) return PaletteSaved{true, {}};
  return PaletteSaved{false, CannotOpenPaletteMessage(path, written.reason)};
}

}  // namespace

bool IsRgbFormName(const std::string& path) {
  // On a shorter name the subtraction below would wrap around and substr would throw.
  if (path.size() < 3) return false;
  return AsciiLower(path.substr(path.size() - 3)) == "rgb";
}

std::string PalFileText(const Palette& palette) {
  std::array<uint32_t, 16> ycc{};
  for (size_t i = 0; i < ycc.size(); ++i) ycc[i] = RgbToYcc(palette.Colors[i]);
  return PalText(ycc);
}

std::string RgbFileText(const Palette& palette) {
  std::string out;
  for (size_t i = 0; i < palette.Colors.size(); ++i) {
    out += "        Color " + std::to_string(i) + "=" + RgbToText(palette.Colors[i]) + "\r\n";
  }
  // The closing blank line does not disturb reading back, since the reader skips lines of five
  // characters or fewer and still counts 16 entries.
  return out + "\r\n";
}

PaletteSaved WritePalFile(const YccPalette& values, const std::string& path) {
  return Write(PalText(values), path);
}

PaletteSaved SavePalette(const Palette& palette, const std::string& path) {
  if (IsRgbFormName(path)) return Write(RgbFileText(palette), path);
  return Write(PalFileText(palette), path);
}

}  // namespace tivrano
