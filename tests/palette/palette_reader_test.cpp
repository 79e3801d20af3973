/*
 * Checks the palette reader at two levels: ParsePaletteData on bytes made in memory, through three
 * tables of cases, and ReadPaletteFile on files in a temporary folder, where the message is
 * compared as well. Small builders turn one set of sixteen distinct entries into hexadecimal lines
 * or into an IFO image, so one expected palette serves both formats. An empty optional stands for
 * a rejected file throughout. The last test compares the RGB and IFO readers through a disc that
 * dvdauthor writes, and is skipped where dvdauthor or ffmpeg is not installed.
 */
#include "palette/palette_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "palette/palette.h"
#include "platform/scripted_interaction.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::TempDir;

// Y goes into the low byte, Cr into the next and Cb into the third; the top byte stays zero. The
// arguments are not masked, so each must fit in a byte. Ycc(16, 128, 128) is 0x808010.
constexpr uint32_t Ycc(uint32_t y, uint32_t cr, uint32_t cb) { return y | (cr << 8) | (cb << 16); }
constexpr uint32_t kBlack = Ycc(16, 128, 128);

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

using Read = std::optional<YccPalette>;
const Read kRejected = std::nullopt;

Read Same(uint32_t v) {
  YccPalette a{};
  a.fill(v);
  return a;
}

// Sixteen different entries, so that a wrong offset or order shows.
uint32_t Distinct(size_t i) {
  // Entry 0 is Y 0x10, Cr 0x80, Cb 0xA0 and entry 15 is 0x1F, 0x80, 0xAF. The three components
  // never share a value, so swapped bytes within an entry show too.
  const auto k = static_cast<uint32_t>(i);
  return Ycc(0x10 + k, 0x80, 0xA0 + k);
}
Read DistinctValues() {
  YccPalette a{};
  for (size_t i = 0; i < a.size(); ++i) a[i] = Distinct(i);
  return a;
}
// The entries of Distinct as text, Y, Cr, Cb with two digits each: the first line is 1080A0. The
// line end follows the last entry too, which the LF block cases depend on.
std::string DistinctLines(const std::string& eol) {
  std::string out;
  // Six digits and the terminating zero take seven of these bytes.
  char line[8];
  for (size_t i = 0; i < 16; ++i) {
    std::snprintf(line, sizeof line, "%02X80%02X", 0x10 + static_cast<unsigned>(i),
                  0xA0 + static_cast<unsigned>(i));
    out += line + eol;
  }
  return out;
}

// Overwrites four bytes, the highest first; the string must already reach to at + 4.
void PutBe32(std::string& d, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) d[at + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
}

// A VTS IFO as far as the palette goes: signature, the PGCI start sector at 0xCC, the first
// PGC's offset in the table's first search pointer, the colour table at PGC + 0xA4.
struct IfoLayout {
  uint32_t sector = 1;      // written as 32 bits; only the low 24 count
  uint32_t pgcOffset = 16;  // idem
  size_t size = 0;          // 0: just large enough for the palette
  bool withPalette = true;
};

// The default layout has the table at 2048, the PGC at 2064 and the palette at 2228, and ends at
// 2292, right after the last entry. The pointers are masked to 24 bits to place the data but
// written whole, so a reader that used the high byte would look in the wrong place.
std::string BuildIfo(const IfoLayout& s) {
  // Widened to size_t before multiplying: 0xFFFFFF * 2048 does not fit in 32 bits.
  const size_t table = size_t{s.sector & 0xFFFFFF} * 2048;
  const size_t pal = table + (s.pgcOffset & 0xFFFFFF) + 0xA4;
  std::string d(s.size ? s.size : pal + 64, '\0');
  d.replace(0, 12, "DVDVIDEO-VTS");
  PutBe32(d, 0xCC, s.sector);
  // With a fixed size the pointers may lead past the end. This check and the one in the loop leave
  // out what does not fit, so nothing is written outside the string.
  if (table + 16 <= d.size()) PutBe32(d, table + 12, s.pgcOffset);
  for (size_t i = 0; s.withPalette && i < 16 && pal + 4 * i + 4 <= d.size(); ++i) {
    const uint32_t v = Distinct(i);
    // Not zero, so that a reader taking this byte for part of the entry gives a wrong value.
    d[pal + 4 * i] = '\x7F';  // not used
    d[pal + 4 * i + 1] = static_cast<char>(v & 0xFF);
    d[pal + 4 * i + 2] = static_cast<char>((v >> 8) & 0xFF);
    d[pal + 4 * i + 3] = static_cast<char>((v >> 16) & 0xFF);
  }
  return d;
}

struct DataCase {
  const char* name;
  PaletteFileType type;
  std::string data;
  Read expected;  // kRejected: rejected
};

// GoogleTest finds this overload through the parameter's type and shows the case's name in a
// failure instead of the struct's contents.
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// Names must differ only within one instantiation: Empty and Seventeen recur below under other
// prefixes.
std::string CaseName(const ::testing::TestParamInfo<DataCase>& p) { return p.param.name; }

class ParsePaletteDataTable : public ::testing::TestWithParam<DataCase> {};

TEST_P(ParsePaletteDataTable, GivesTheValuesOrRejects) {
  const auto& c = GetParam();
  // Whole optionals are compared: two empty ones are equal and an empty one never equals a
  // palette, so one check covers both outcomes.
  EXPECT_EQ(ParsePaletteData(c.type, c.data), c.expected);
}

const Read k108080 = Same(kBlack);

// Exactly sixteen entries must come out, each from the first six characters of a line. The LF
// block is 16 * 7 = 112 characters; without the final LF it has 111 and is rejected. Within a pair
// of digits reading stops at the first character that is not hexadecimal: eb gives 235, 1G gives 1
// and G1 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Pal, ParsePaletteDataTable,
    ::testing::Values(
        DataCase{"CrLf", PaletteFileType::Pal, Repeat("108080\r\n", 16), k108080},
        DataCase{"CrLfOrder", PaletteFileType::Pal, DistinctLines("\r\n"), DistinctValues()},
        DataCase{"LoneCr", PaletteFileType::Pal, DistinctLines("\r"), DistinctValues()},
        DataCase{"NoEndAfterLastLine", PaletteFileType::Pal, Repeat("108080\r\n", 15) + "108080",
                 k108080},
        // A LF-only file is one line: 16 entries of six characters and a separator.
        DataCase{"LfBlock", PaletteFileType::Pal, DistinctLines("\n"), DistinctValues()},
        DataCase{"LfBlockThenBlankLines", PaletteFileType::Pal,
                 DistinctLines("\n") + "\r\n\r\n   \r\n", DistinctValues()},
        DataCase{"LfBlockLongerLineIgnoresTheRest", PaletteFileType::Pal,
                 DistinctLines("\n") + "zzzz", DistinctValues()},
        DataCase{"LfOnlyWithoutFinalLfIsNoBlock", PaletteFileType::Pal,
                 Repeat("108080\n", 15) + "108080", kRejected},
        DataCase{"ShortAndBlankLinesSkipped", PaletteFileType::Pal,
                 "\r\n12345\r\n" + Repeat("108080\r\n\r\n  \r\nab\r\n", 8) +
                     Repeat("108080 trailing text\r\n", 8) + "\r\n",
                 k108080},
        DataCase{"LoneLfStaysInsideTheLine", PaletteFileType::Pal, Repeat("108080\n\r\n", 16),
                 k108080},
        DataCase{"FieldsReadLeadingHexDigits", PaletteFileType::Pal,
                 "eb8080\r\n1G8080\r\nG18080\r\n" + Repeat("108080\r\n", 13),
                 YccPalette({Ycc(235, 128, 128), Ycc(1, 128, 128), Ycc(0, 128, 128), kBlack, kBlack,
                             kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack,
                             kBlack, kBlack})},
        DataCase{"Fifteen", PaletteFileType::Pal, Repeat("108080\r\n", 15), kRejected},
        DataCase{"Seventeen", PaletteFileType::Pal, Repeat("108080\r\n", 17), kRejected},
        DataCase{"EntryAfterLfBlock", PaletteFileType::Pal, DistinctLines("\n") + "\r\n108080\r\n",
                 kRejected},
        DataCase{"EntryBeforeLfBlock", PaletteFileType::Pal, "108080\r\n" + DistinctLines("\n"),
                 kRejected},
        DataCase{"Empty", PaletteFileType::Pal, "", kRejected}),
    CaseName);

// Entries follow the order of the lines, not the number after Color: thirteen lines that all say
// Color 3 fill entries 3 to 15. A broken Color line still counts as an entry; its first six
// characters pair up as Co, lo and r with a space, which read as 12, 0 and 0.
INSTANTIATE_TEST_SUITE_P(
    Rgb, ParsePaletteDataTable,
    ::testing::Values(
        DataCase{"HexRedGreenBlue", PaletteFileType::Rgb,
                 "000000\r\nFFFFFF\r\nff0000\r\n" + Repeat("000000\r\n", 13),
                 YccPalette({kBlack, Ycc(235, 128, 128), Ycc(82, 240, 90), kBlack, kBlack, kBlack,
                             kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack,
                             kBlack})},
        DataCase{"Seventeen", PaletteFileType::Rgb, Repeat("000000\r\n", 17), kRejected},
        // The form Save Palette writes: decimal components after "Color N=".
        DataCase{"ColorLinesAsSaved", PaletteFileType::Rgb,
                 "        Color 0=0, 0, 0\r\n        Color 1=255, 255, 255\r\n"
                 "\tColor 2=255,0,0  \r\n" +
                     Repeat("        Color 3=0, 0, 0\r\n", 13) + "\r\n",
                 YccPalette({kBlack, Ycc(235, 128, 128), Ycc(82, 240, 90), kBlack, kBlack, kBlack,
                             kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack,
                             kBlack})},
        // Not a whole Color line (a component past 255, missing or extra): read as six
        // hexadecimal digits, of which "Color" holds one ("C").
        DataCase{
            "BrokenColorLinesReadAsHex", PaletteFileType::Rgb,
            "Color 0=256, 0, 0\r\nColor 1=1, 2\r\nColor 2=1, 2, 3, 4\r\n" +
                Repeat("Color 3=1, 2, 3\r\n", 13),
            YccPalette({RgbBytesToYcc(12, 0, 0), RgbBytesToYcc(12, 0, 0), RgbBytesToYcc(12, 0, 0),
                        RgbBytesToYcc(1, 2, 3), RgbBytesToYcc(1, 2, 3), RgbBytesToYcc(1, 2, 3),
                        RgbBytesToYcc(1, 2, 3), RgbBytesToYcc(1, 2, 3), RgbBytesToYcc(1, 2, 3),
                        RgbBytesToYcc(1, 2, 3), RgbBytesToYcc(1, 2, 3), RgbBytesToYcc(1, 2, 3),
                        RgbBytesToYcc(1, 2, 3), RgbBytesToYcc(1, 2, 3), RgbBytesToYcc(1, 2, 3),
                        RgbBytesToYcc(1, 2, 3)})},
        DataCase{"ColorLinesInAPalFileAreNotRgb", PaletteFileType::Pal,
                 Repeat("Color 1=1, 2, 3\r\n", 16), Same(Ycc(12, 0, 0))}),
    CaseName);

// In HighBytesOfPointersIgnored the pointers count as sector 2 and offset 256, so the palette lies
// at 4096 + 256 + 164 = 4516. PaletteCutByOneByte takes away only the Cb of the last entry. The
// two size cases both hold a whole palette at 2228, so the single byte above 1 MiB is what
// decides.
INSTANTIATE_TEST_SUITE_P(
    Ifo, ParsePaletteDataTable,
    ::testing::Values(
        DataCase{"FirstPgcPalette", PaletteFileType::Ifo, BuildIfo({}), DistinctValues()},
        DataCase{"HighBytesOfPointersIgnored", PaletteFileType::Ifo,
                 BuildIfo({0x7F000002, 0x55000100, 0, true}), DistinctValues()},
        DataCase{"LowerCaseSignature", PaletteFileType::Ifo,
                 "dvdvideo-vts" + BuildIfo({}).substr(12), kRejected},
        DataCase{"ManagerSignature", PaletteFileType::Ifo, "DVDVIDEO-VMG" + BuildIfo({}).substr(12),
                 kRejected},
        DataCase{"TooShortForTheSectorPointer", PaletteFileType::Ifo, "DVDVIDEO-VTS", kRejected},
        DataCase{"Empty", PaletteFileType::Ifo, "", kRejected},
        DataCase{"SectorPastTheEnd", PaletteFileType::Ifo, BuildIfo({0xFFFFFF, 16, 4096, true}),
                 kRejected},
        DataCase{"PgcOffsetPastTheEnd", PaletteFileType::Ifo, BuildIfo({1, 0xFFFFFF, 4096, true}),
                 kRejected},
        DataCase{"PaletteCutByOneByte", PaletteFileType::Ifo,
                 BuildIfo({}).substr(0, BuildIfo({}).size() - 1), kRejected},
        DataCase{"OverTheSizeLimit", PaletteFileType::Ifo, BuildIfo({1, 16, 1048577, true}),
                 kRejected},
        DataCase{"AtTheSizeLimit", PaletteFileType::Ifo, BuildIfo({1, 16, 1048576, true}),
                 DistinctValues()}),
    CaseName);

// The whole text after the last dot must match: x.pal.txt counts as txt, and pa is not taken for
// pal.
TEST(PaletteTypeOf, KeyFromTheLastDotLowerCased) {
  EXPECT_EQ(PaletteTypeOf("/d/VTS_01_0.IFO"), PaletteFileType::Ifo);
  EXPECT_EQ(PaletteTypeOf("a.ifo"), PaletteFileType::Ifo);
  EXPECT_EQ(PaletteTypeOf("x.Pal"), PaletteFileType::Pal);
  EXPECT_EQ(PaletteTypeOf("x.RGB"), PaletteFileType::Rgb);
  EXPECT_EQ(PaletteTypeOf("x.pal.txt"), std::nullopt);
  EXPECT_EQ(PaletteTypeOf("/d/noext"), std::nullopt);
  EXPECT_EQ(PaletteTypeOf("x.pa"), std::nullopt);
}

// Size and content are refused separately: 65536 spaces are read and fail for holding no entries,
// while one byte more gives the size message. An unknown extension is refused even when the
// content is a valid palette.
TEST(ReadPaletteFile, ReadsFilesAndReportsEveryRejection) {
  TempDir dir;
  const std::string ifo = BuildIfo({});
  struct Case {
    const char* name;  // written when content is set
    std::optional<std::string> content;
    Read expected;
    const char* message;  // nullptr: none
  } cases[] = {
      {"A.IFO", ifo, DistinctValues(), nullptr},
      {"p.Pal", Repeat("108080\r\n", 16), k108080, nullptr},
      {"limit.ifo", BuildIfo({1, 16, 1048576, true}), DistinctValues(), nullptr},
      {"big.ifo", BuildIfo({1, 16, 1048577, true}), kRejected,
       "Illegal file\r\n{dir}/big.ifo is 1048577 bytes, too large for an IFO (1 MiB at most)"},
      {"limit.rgb", std::string(65536, ' '), kRejected, "Illegal file"},  // read, not too large
      {"big.rgb", std::string(65537, ' '), kRejected,
       "Cannot open file {dir}/big.rgb\r\nthe file is too large to be a palette (65537 bytes, "
       "64 KiB at most)"},
      {"short.pal", Repeat("108080\r\n", 15), kRejected, "Illegal file"},
      {"p.txt", Repeat("108080\r\n", 16), kRejected, "Illegal file"},
      {"noext", Repeat("108080\r\n", 16), kRejected, "Illegal file"},
      {"missing.ifo", std::nullopt, kRejected, "Illegal file"},  // reads as empty
      {"missing.pal", std::nullopt, kRejected,
       "Cannot open file {dir}/missing.pal\r\nNo such file or directory"},
  };
  for (const auto& c : cases) {
    // A case without content only gets a path, so no file is there when the reader tries it.
    const std::string path = c.content ? dir.WriteText(c.name, *c.content) : dir.File(c.name);
    const PaletteRead read = ReadPaletteFile(path);
    EXPECT_EQ(read.values, c.expected) << c.name;
    std::string message = c.message ? c.message : "";
    // The folder's path is known only at run time, so the table holds a placeholder; 5 is its
    // length.
    if (const size_t at = message.find("{dir}"); at != std::string::npos)
      message.replace(at, 5, dir.path());
    EXPECT_EQ(read.message, message) << c.name;
  }
}

// The extension names a known type, so the refusal comes from the folder itself and the message
// carries the system's error text.
TEST(ReadPaletteFile, AFolderNamedLikeAPaletteCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("d.rgb"));
  const PaletteRead read = ReadPaletteFile(dir.File("d.rgb"));
  EXPECT_EQ(read.values, kRejected);
  EXPECT_EQ(read.message, "Cannot open file " + dir.File("d.rgb") + "\r\nIs a directory");
}

// The shell's command -v exits with 0 when it finds the tool. The name goes into the command
// unquoted, so it must be a plain word.
bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// dvdauthor writes the palette it is given into the title's program chain, converting an
// .rgb file itself: the IFO reader must find the same 16 values that the RGB reader makes
// of that file.
TEST(ReadPaletteFile, AgreesWithAnIfoAuthoredByDvdauthor) {
  if (!HaveTool("dvdauthor") || !HaveTool("ffmpeg")) GTEST_SKIP() << "dvdauthor or ffmpeg missing";
  TempDir dir;
  // LF line ends: dvdauthor's usual form, read here as the 112-character block.
  const std::string rgb =
      "000000\nFFFFFF\nFF0000\n00FF00\n0000FF\n808080\n123456\nABCDEF\nFEDCBA\n010203\n"
      "7F7F7F\nC0FFEE\n00FFFF\nFF00FF\nFFFF00\n333333\n";
  dir.WriteText("p.rgb", rgb);
  // The steps are joined by &&, so the first that fails ends the chain and gives the status. The
  // cd makes the relative names, the dvd output among them, land in the temporary folder.
  const std::string cmd = "cd '" + dir.path() +
                          "' && ffmpeg -loglevel error -f lavfi -i color=black:s=720x576:d=0.5 "
                          "-target pal-dvd -an v.mpg && dvdauthor -o dvd -t -p p.rgb v.mpg "
                          ">log.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir.File("log.txt");
  const Read fromRgb = ReadPaletteFile(dir.File("p.rgb")).values;
  const Read fromIfo = ReadPaletteFile(dir.File("dvd/VIDEO_TS/VTS_01_0.IFO")).values;
  // Two rejected reads would compare equal, so one must be known to hold a palette before the
  // comparison means anything.
  ASSERT_TRUE(fromRgb.has_value());
  EXPECT_EQ(fromIfo, fromRgb);
  // EXPECT_EQ lets the test go on after a mismatch; this stops it before an empty optional is
  // dereferenced.
  ASSERT_TRUE(fromIfo.has_value());
  // Fixed numbers catch an error both readers might share: 8421392 is 0x808010, black with Y 16,
  // and 8421611 is 0x8080EB, white with Y 235.
  EXPECT_EQ((*fromIfo)[0], 8421392u);
  EXPECT_EQ((*fromIfo)[1], 8421611u);
}

}  // namespace
}  // namespace tivrano
