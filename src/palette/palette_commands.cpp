/*
 * Works out the names offered when a palette is loaded or saved, and applies a loaded file or a
 * picked colour to the caller's palette. Nothing is kept here between calls: the palette and the
 * last values read belong to the caller and are changed through references.
 */
#include "palette/palette_commands.h"

#include <algorithm>

#include "palette/palette_reader.h"
#include "palette/palette_writer.h"
#include "platform/file_helpers.h"
#include "platform/text_helpers.h"

namespace tivrano {

namespace {

// s without its last n code points; s has at least n.
std::string DropLast(const std::string& s, size_t n) {
  // Each round steps back over continuation bytes to the first byte of a character, so a
  // multi-byte character is never cut in two.
  size_t end = s.size();
  for (; n > 0 && end > 0; --n) {
    do --end;
    while (end > 0 && IsUtf8Continuation(s[end]));
  }
  return s.substr(0, end);
}

}  // namespace

std::string SuggestPaletteLoadPath(const std::string& text1) {
  if (Utf8Length(text1) < 4) return {};
  const std::string base = DropLast(text1, 4);
  const std::string dropped = text1.substr(base.size());
  const bool lower =
      std::any_of(dropped.begin(), dropped.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const std::string path = base + (lower ? ".ifo" : ".IFO");
  if (FileExists(path)) return path;
  // A DVD folder copied by another system may hold vts_01_0.ifo beside VTS_01_0.SUP.
  const size_t slash = path.rfind('/');
  // The folder keeps its "/", so the rest of path is the bare name and folder + stored joins
  // without a separator.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string stored = LookupStoredName(folder, path.substr(folder.size()));
  // Without a match the name is still offered, though no such file was found.
  return stored.empty() ? path : folder + stored;
}

std::string SuggestPaletteSavePath(const std::string& text1, const std::string& programFolder) {
  std::string base = text1;
  if (Utf8Length(text1) < 4) {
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

std::string LoadPaletteFromFile(const std::string& path, std::optional<YccPalette>& lastRead,
                                Palette& palette) {
  PaletteRead read = ReadPaletteFile(path);
  // Replaced even after a rejected file, so that lastRead and the palette shown always come from
  // the same load.
  lastRead = read.values;
  palette = ApplyPalette(lastRead);
  return std::move(read.message);
}

bool SetSwatchColor(Palette& palette, size_t index, uint32_t rgb) {
  // The range test must come first, as it keeps the comparison from reading past the 16 entries.
  if (index >= palette.Colors.size() || palette.Colors[index] == rgb) return false;
  palette.Colors[index] = rgb;
  return true;
}

}  // namespace tivrano
