#include "palette/palette_reader.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "palette/palette.h"
#include "platform/file_helpers.h"
#include "platform/text_helpers.h"

namespace tivrano {

namespace {

constexpr char kIllegalFile[] = "Illegal file";

// IFO layout (offsets in bytes, numbers big-endian).
constexpr std::string_view kVtsSignature = "DVDVIDEO-VTS";
constexpr uint64_t kPgciSectorAt = 0xCC;  // 32-bit start sector of the PGC information table
constexpr uint64_t kFirstPgcAt = 12;      // 32-bit offset of the first PGC, from the table start
constexpr uint64_t kPgcPaletteAt = 0xA4;  // 16 entries of (unused, Y, Cr, Cb) within a PGC
constexpr uint64_t kSectorSize = 2048;

// Lines of at least this length that hold a LF are a whole LF-only file: 16 entries of
// six characters plus separator.
constexpr size_t kBlockLength = 112;

uint8_t Byte(std::string_view d, uint64_t at) { return static_cast<uint8_t>(d[at]); }

// The low three bytes of the big-endian 32-bit number at `at`; the caller checked the bounds.
uint64_t Low24(std::string_view d, uint64_t at) {
  return (uint64_t{Byte(d, at + 1)} << 16) | (uint64_t{Byte(d, at + 2)} << 8) | Byte(d, at + 3);
}

std::optional<YccPalette> ParseIfo(std::string_view d) {
  const uint64_t size = d.size();
  if (size > static_cast<uint64_t>(kMaxIfoSize)) return {};
  if (d.substr(0, kVtsSignature.size()) != kVtsSignature) return {};
  if (size < kPgciSectorAt + 4) return {};
  const uint64_t table = Low24(d, kPgciSectorAt) * kSectorSize;
  if (table + kFirstPgcAt + 4 > size) return {};
  const uint64_t pal = table + Low24(d, table + kFirstPgcAt) + kPgcPaletteAt;
  if (pal + 16 * 4 > size) return {};
  YccPalette values{};
  for (uint64_t i = 0; i < 16; ++i) {
    const uint64_t e = pal + 4 * i;  // the first byte of an entry is not used
    values[i] = uint32_t{Byte(d, e + 1)} | (uint32_t{Byte(d, e + 2)} << 8) |
                (uint32_t{Byte(d, e + 3)} << 16);
  }
  return values;
}

// A two-character field: the value of its leading hexadecimal digits, 0 when there are none.
uint8_t HexField(char c0, char c1) {
  const int hi = HexDigitValue(c0);
  if (hi < 0) return 0;
  const int lo = HexDigitValue(c1);
  return static_cast<uint8_t>(lo < 0 ? hi : hi * 16 + lo);
}

// entry holds at least six characters.
uint32_t TextEntry(std::string_view entry, bool rgb) {
  const uint8_t a = HexField(entry[0], entry[1]);
  const uint8_t b = HexField(entry[2], entry[3]);
  const uint8_t c = HexField(entry[4], entry[5]);
  return rgb ? RgbBytesToYcc(a, b, c) : uint32_t{a} | (uint32_t{b} << 8) | (uint32_t{c} << 16);
}

// Lines end at CR LF or a lone CR. PAL files are CR LF text, so a lone LF is not a line end:
// it stays inside the line, and a file with LF ends reads the same on every system. Returns
// the line starting at pos and moves pos.
std::string_view NextLine(std::string_view d, size_t& pos) {
  const size_t start = pos;
  const size_t cr = d.find('\r', start);
  const size_t end = cr == std::string_view::npos ? d.size() : cr;
  pos = end;
  if (pos < d.size()) {
    ++pos;  // the CR
    if (pos < d.size() && d[pos] == '\n') ++pos;
  }
  return d.substr(start, end - start);
}

// "Color N=r, g, b" with decimal 0..255 components, blanks around them allowed: the RGB
// form Save Palette writes.
std::optional<uint32_t> ColorLine(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line.substr(i, 5) != "Color") return std::nullopt;
  i = line.find('=', i + 5);
  if (i == std::string_view::npos) return std::nullopt;
  ++i;
  std::array<int, 3> rgb{};
  for (size_t k = 0; k < 3; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    int value = -1;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      value = (value < 0 ? 0 : value * 10) + (line[i] - '0');
      if (value > 255) return std::nullopt;
    }
    if (value < 0) return std::nullopt;
    rgb[k] = value;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (k < 2) {
      if (i >= line.size() || line[i] != ',') return std::nullopt;
      ++i;
    }
  }
  if (line.find_first_not_of(" \t", i) != std::string_view::npos) return std::nullopt;
  return RgbBytesToYcc(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                       static_cast<uint8_t>(rgb[2]));
}

std::optional<YccPalette> ParseText(std::string_view d, bool rgb) {
  YccPalette values{};
  size_t count = 0;
  size_t pos = 0;
  // Reading stops as soon as the count passes 16: such a file is rejected anyway.
  while (pos < d.size() && count <= 16) {
    const std::string_view line = NextLine(d, pos);
    if (line.size() >= kBlockLength && line.find('\n') != std::string_view::npos) {
      for (size_t i = 0; i < 16 && count + i < 16; ++i) {
        values[count + i] = TextEntry(line.substr(7 * i, 6), rgb);
      }
      count += 16;
    } else if (line.size() > 5) {
      const std::optional<uint32_t> color = rgb ? ColorLine(line) : std::nullopt;
      if (count < 16) values[count] = color ? *color : TextEntry(line, rgb);
      ++count;
    }
  }
  if (count != 16) return std::nullopt;
  return values;
}

}  // namespace

std::optional<PaletteFileType> PaletteTypeOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string key = AsciiLower(path.substr(dot, 4));
  if (key == ".ifo") return PaletteFileType::Ifo;
  if (key == ".pal") return PaletteFileType::Pal;
  if (key == ".rgb") return PaletteFileType::Rgb;
  return std::nullopt;
}

std::optional<YccPalette> ParsePaletteData(PaletteFileType type, std::string_view data) {
  switch (type) {
    case PaletteFileType::Ifo: return ParseIfo(data);
    case PaletteFileType::Pal: return ParseText(data, false);
    case PaletteFileType::Rgb: return ParseText(data, true);
  }
  return {};
}

std::string CannotOpenPaletteMessage(const std::string& path, const std::string& reason) {
  return "Cannot open file " + path + "\r\n" + reason;
}

PaletteRead ReadPaletteFile(const std::string& path) {
  auto reject = [](std::string message) { return PaletteRead{std::nullopt, std::move(message)}; };
  const auto type = PaletteTypeOf(path);
  if (!type) return reject(kIllegalFile);
  // Neither a FIFO nor a device is read: either could block, or never end.
  if (const std::string why = NotRegularFileReason(path);
      !why.empty() && why != std::strerror(EISDIR))
    return reject(CannotOpenPaletteMessage(path, why));

  std::optional<YccPalette> values;
  if (*type == PaletteFileType::Ifo) {
    // The size test comes first so that a huge file is never read; a file that cannot be
    // opened reads as empty and fails the signature test.
    const int64_t length = GetFileLength(path);
    if (length > kMaxIfoSize)
      return reject(std::string(kIllegalFile) + "\r\n" + path + " is " + std::to_string(length) +
                    " bytes, too large for an IFO (1 MiB at most)");
    values = ParsePaletteData(*type, ReadFileBytes(path, length, 0, false));
  } else {
    std::optional<std::vector<uint8_t>> bytes;
    std::string reason;
    // Sixteen entries take a few hundred bytes; a larger file is not read at all.
    if (const int64_t length = GetFileLength(path); length > kMaxTextPaletteSize) {
      return reject(CannotOpenPaletteMessage(path, "the file is too large to be a palette (" +
                                                       std::to_string(length) +
                                                       " bytes, 64 KiB at most)"));
    }
    try {
      bytes = ReadWholeFile(path);
    } catch (const std::bad_alloc&) {  // a huge file named like a palette
      reason = "the file is too large to be a palette";
    }
    if (!bytes) {
      if (reason.empty()) reason = WhyUnreadable(path);
      return reject(CannotOpenPaletteMessage(path, reason));
    }
    values = ParsePaletteData(
        *type, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  return values ? PaletteRead{values, {}} : reject(kIllegalFile);
}

}  // namespace tivrano
