#include "palette/palette_commands.h"

#include "palette/palette_reader.h"
#include "palette/palette_writer.h"

namespace tivrano {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (const char c : s) n += IsContinuationByte(c) ? 0 : 1;
  return n;
}

// s without its last n code points; s has at least n.
std::string DropLast(const std::string& s, size_t n) {
  size_t end = s.size();
  for (; n > 0 && end > 0; --n) {
    do --end;
    while (end > 0 && IsContinuationByte(s[end]));
  }
  return s.substr(0, end);
}

}  // namespace

std::string SuggestPaletteLoadPath(const std::string& text1) {
  if (CodePoints(text1) < 4) return {};
  std::string path = DropLast(text1, 4);
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return path + ".ifo";
}

std::string SuggestPaletteSavePath(const std::string& text1, const std::string& programFolder) {
  std::string base = text1;
  if (CodePoints(text1) < 4) {
    const bool slash = !programFolder.empty() && programFolder.back() == '/';
    base = programFolder + (slash ? "test.sup" : "/test.sup");
  }
  const size_t dot = base.rfind('.');
  return (dot == std::string::npos ? std::string() : base.substr(0, dot + 1)) + "pal";
}

std::string SuggestPaletteSaveFolder(const std::string& suggestedPath) {
  const size_t slash = suggestedPath.rfind('/');
  return slash == std::string::npos ? std::string() : suggestedPath.substr(0, slash + 1);
}

bool LoadPaletteCommand(const std::string& text1, std::string& paletteYccText, Palette& palette,
                        Interaction& ui) {
  const std::string path = ui.ShowOpenDialog(SuggestPaletteLoadPath(text1),
                                             kPaletteOpenFilterDescription,
                                             kPaletteOpenFilterPattern);
  if (path.empty()) return false;
  paletteYccText = ReadPaletteFile(path, ui);
  palette = ApplyPalette(paletteYccText);
  return true;
}

bool SavePaletteCommand(const Palette& palette, const std::string& text1,
                        const std::string& programFolder, Interaction& ui) {
  const std::string suggested = SuggestPaletteSavePath(text1, programFolder);
  const std::string path =
      ui.ShowSaveDialog(SuggestPaletteSaveFolder(suggested), suggested,
                        kPaletteSaveFilterDescription, kPaletteSaveFilterPattern);
  if (path.empty()) return false;
  return SavePalette(palette, path, ui);
}

bool EditSwatch(Palette& palette, size_t index, Interaction& ui) {
  if (index >= palette.Colors.size()) return false;
  const uint32_t current = palette.Colors[index];
  const uint32_t picked = ui.PickColor(current);
  if (picked == current) return false;
  palette.Colors[index] = picked;
  return true;
}

}  // namespace tivrano
