#include "palette/palette_writer.h"

#include "platform/file_writer.h"

namespace tivrano {

namespace {

std::string PalText(const std::array<uint32_t, 16>& ycc) {
  std::string out;
  for (const uint32_t v : ycc) out += YccToHex(v) + "\r\n";
  return out;
}

bool WriteOrReport(const std::string& text, const std::string& path, Interaction& ui) {
  if (WriteFile(path, text)) return true;
  ui.Message("Cannot open file", MsgButtons::Ok);
  return false;
}

}  // namespace

bool IsRgbFormName(const std::string& path) {
  return path.size() >= 3 && path.compare(path.size() - 3, 3, "RGB") == 0;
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
  return out + "\r\n";
}

bool WritePalFile(const std::string& paletteYccText, const std::string& path, Interaction& ui) {
  const auto values = SplitPaletteText(paletteYccText);
  if (!values) return false;
  return WriteOrReport(PalText(*values), path, ui);
}

bool SavePalette(const Palette& palette, const std::string& path, Interaction& ui) {
  if (IsRgbFormName(path)) return WriteOrReport(RgbFileText(palette), path, ui);
  std::array<uint32_t, 16> ycc{};
  for (size_t i = 0; i < ycc.size(); ++i) ycc[i] = RgbToYcc(palette.Colors[i]);
  return WritePalFile(JoinPaletteText(ycc), path, ui);
}

}  // namespace tivrano
