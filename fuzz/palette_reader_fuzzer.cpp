// The palette readers (IFO, PAL, RGB) on arbitrary bytes: the first byte picks the reader.
// A result is either a rejection ("") or exactly 16 packed Y Cr Cb values.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "palette/palette_reader.h"

using namespace tivrano;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const PaletteFileType types[] = {PaletteFileType::Ifo, PaletteFileType::Pal, PaletteFileType::Rgb};
  const PaletteFileType type = types[data[0] % 3];
  const std::string text =
      ParsePaletteData(type, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (text.empty()) return 0;

  int values = 0;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    FUZZ_CHECK(!item.empty() && item.size() <= 8);
    FUZZ_CHECK(item.find_first_not_of("0123456789") == std::string::npos);
    FUZZ_CHECK(item == "0" || item[0] != '0');
    FUZZ_CHECK(std::strtoul(item.c_str(), nullptr, 10) <= 0xFFFFFFu);
    ++values;
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  FUZZ_CHECK(values == 16);
  return 0;
}
