// The palette readers (IFO, PAL, RGB) on arbitrary bytes: the first byte picks the reader.
// A result is either a rejection or 16 packed Y Cr Cb values of three bytes each.

#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_support.h"
#include "palette/palette_reader.h"

using namespace tivrano;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const PaletteFileType types[] = {PaletteFileType::Ifo, PaletteFileType::Pal,
                                   PaletteFileType::Rgb};
  const PaletteFileType type = types[data[0] % 3];
  const std::optional<YccPalette> values =
      ParsePaletteData(type, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (!values) return 0;
  for (const uint32_t v : *values) FUZZ_CHECK(v <= 0xFFFFFFu);  // three bytes: Y, Cr, Cb
  return 0;
}
