/*
 * Saves palettes into a temporary folder and checks the exact text, the messages and what the
 * reader makes of the files, in the PAL form (hexadecimal YCrCb) and the RGB form (decimal colour
 * lines). A colour travels from a Palette through the writer to text, back through ReadPaletteFile
 * as YCrCb values, and through ApplyPalette into a Palette again. The remaining tests cover the
 * suggested save and load paths, loading into a caller's palette, and changing one swatch. Each
 * test that touches files makes its own TempDir, so the tests don't depend on one another's files.
 */
#include "palette/palette_writer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "palette/palette_commands.h"
#include "palette/palette_reader.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::TempDir;

// Copies the bytes one for one, so the CR LF line ends stay visible to the comparisons.
std::string ReadText(const std::string& path) {
  const auto b = testing::ReadBytes(path);
  return {b.begin(), b.end()};
}

// An n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Pins the whole file: 16 lines of Y, Cr, Cb as two hex digits each. Entries 0 to 2 are spelled
// out and the other 13 repeat entry 0, which makes 3 + 13 = 16.
TEST(SavePalette, DefaultPaletteAsPal) {
  TempDir dir;
  const PaletteSaved saved = SavePalette(Palette::Default(), dir.File("x.pal"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved.message, "");
  EXPECT_EQ(ReadText(dir.File("x.pal")),
            "108080\r\n118080\r\nEB8080\r\n" + Repeat("108080\r\n", 13));
}

TEST(SavePalette, StartupPaletteAsRgbLines) {
  TempDir dir;
  ASSERT_TRUE(SavePalette(Palette::Startup(), dir.File("x.RGB")));
  const std::string text = ReadText(dir.File("x.RGB"));
  const std::string first = "        Color 0=0, 0, 0\r\n        Color 1=3, 253, 251\r\n";
  // The second CR LF is part of the form: the file ends with an empty line after Color 15.
  const std::string last = "        Color 15=0, 0, 0\r\n\r\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  EXPECT_NE(text.find("\r\n        Color 12=130, 130, 130\r\n"), std::string::npos);
  // The size is checked first because the subtraction below is unsigned: a shorter text would wrap
  // to a huge position and substr would throw instead of reporting a failure.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_EQ(text, RgbFileText(Palette::Startup()));
}

// The writer chooses the form as the reader does: a name ending in "rgb" in any case.
TEST(SavePalette, FormChosenByTheLastThreeCharactersInAnyCase) {
  // "aRGB" shows that no dot is needed, "a.RGB.pal" that only the end of the name counts, and "gb"
  // that a name shorter than three characters must be handled and takes the PAL form.
  struct Case {
    const char* name;
    bool rgb;
  } cases[] = {{"a.RGB", true},  {"aRGB", true},   {"a.rgb", true},      {"a.Rgb", true},
               {"a.pal", false}, {"noext", false}, {"a.RGB.pal", false}, {"gb", false}};
  TempDir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(IsRgbFormName(c.name), c.rgb) << c.name;
    ASSERT_TRUE(SavePalette(Palette::Startup(), dir.File(c.name))) << c.name;
    EXPECT_EQ(ReadText(dir.File(c.name)),
              c.rgb ? RgbFileText(Palette::Startup()) : PalFileText(Palette::Startup()))
        << c.name;
  }
}

// Colours that survive RGB -> YCrCb -> RGB come back from a written PAL or RGB file, and
// any YCrCb values survive the PAL form exactly.
TEST(SavePalette, RoundTripThroughTheReader) {
  // Only colours that come back unchanged from the conversion can be used here, because the
  // comparison is exact. Another colour could return a step off in a channel and fail without any
  // error in the writer.
  Palette p = Palette::Default();
  p.Colors[5] = RgbWord(128, 128, 128);
  p.Colors[9] = RgbWord(255, 1, 0);  // by way of Y 82, Cr 240, Cb 90
  TempDir dir;
  for (const char* name : {"r.pal", "r.rgb", "r.RGB"}) {
    ASSERT_TRUE(SavePalette(p, dir.File(name)));
    const PaletteRead read = ReadPaletteFile(dir.File(name));
    EXPECT_EQ(read.message, "") << name;
    EXPECT_EQ(ApplyPalette(read.values), p) << name;
  }

  // These values go to WritePalFile directly, with no RGB conversion that could round them. Entry
  // 0 is 0x01FE0A and entry 1 is 0x0D050F, so every entry differs and some bytes lie outside the
  // usual video range: a swapped byte, a reordered entry or a clamp would show.
  YccPalette ycc{};
  for (uint32_t i = 0; i < 16; ++i) ycc[i] = (i * 0x0B0705u + 0x01FE0Au) & 0xFFFFFFu;
  ASSERT_TRUE(WritePalFile(ycc, dir.File("t.pal")));
  EXPECT_EQ(ReadPaletteFile(dir.File("t.pal")).values, ycc);
}

// The RGB form as written: what the reader makes of it is what the reader makes of the
// same colours in the hexadecimal RGB form (not 16 black entries).
TEST(SavePalette, RgbFormReadsLikeTheHexadecimalForm) {
  TempDir dir;
  ASSERT_TRUE(SavePalette(Palette::Startup(), dir.File("x.RGB")));
  std::string hex;
  // Prints the lowest byte of the word first, as red, then green and blue. A line takes six
  // digits, CR LF and the terminating zero, nine bytes of the sixteen.
  for (const uint32_t c : Palette::Startup().Colors) {
    char line[16];
    std::snprintf(line, sizeof line, "%02X%02X%02X\r\n", c & 0xFF, (c >> 8) & 0xFF,
                  (c >> 16) & 0xFF);
    hex += line;
  }
  const PaletteRead fromColorLines = ReadPaletteFile(dir.File("x.RGB"));
  EXPECT_EQ(fromColorLines.values, ReadPaletteFile(dir.WriteText("h.rgb", hex)).values);
  // Equality alone would also hold if both files were read as all black, so one colour known not
  // to be black is checked too.
  EXPECT_NE(ApplyPalette(fromColorLines.values).Colors[1], 0u);
}

TEST(SavePalette, FolderThatDoesNotExist) {
  TempDir dir;
  // Both forms must give the same message: the full path, CR LF, then the system's text for the
  // error.
  for (const char* name : {"none/x.pal", "none/x.RGB"}) {
    const PaletteSaved saved = SavePalette(Palette::Startup(), dir.File(name));
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.message,
              "Cannot open file " + dir.File(name) + "\r\nNo such file or directory");
  }
}

// A write that fails half-way (here: the file size limit, which holds for root too) is
// reported and leaves the old file as it was.
TEST(SavePalette, FailedWriteKeepsTheOldFile) {
  // The old file is written before the limit is lowered. Its 12 bytes would fit under the limit of
  // 20, but a PAL text of 16 lines with 8 characters each needs 128, so the new write must fail.
  TempDir dir;
  const std::string old = "old contents";
  const std::string path = dir.WriteText("keep.pal", old);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
  // writer can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const PaletteSaved pal = SavePalette(Palette::Startup(), path);
  const PaletteSaved rgb = SavePalette(Palette::Startup(), dir.File("keep.RGB"));
  // Limit and handler apply to the whole process, so they are put back before the checks: a
  // failing check can then print, and later tests can write files.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(pal);
  EXPECT_FALSE(rgb);
  EXPECT_EQ(pal.message, "Cannot open file " + path + "\r\nFile too large");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the system's error text open.
  EXPECT_EQ(rgb.message.rfind("Cannot open file " + dir.File("keep.RGB") + "\r\n", 0), 0u);
  EXPECT_EQ(ReadText(path), old);
  EXPECT_FALSE(std::filesystem::exists(dir.File("keep.RGB")));
  // Only keep.pal may remain, so a leftover under any name raises the count.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file left behind";
}

TEST(PaletteSuggestions, SaveAndLoadPaths) {
  // "movie" has no dot and shows that the two rules differ: the save path keeps nothing before
  // "pal", while the load path drops the last four characters and leaves "m". The texts of three
  // characters or fewer give the default save file and no load path.
  struct Case {
    std::string text1, save, folder, load;
  } cases[] = {
      {"/d/subs/movie.sup", "/d/subs/movie.pal", "/d/subs/", "/d/subs/movie.ifo"},
      {"/D/VIDEO_TS/VTS_01_0.SUP", "/D/VIDEO_TS/VTS_01_0.pal", "/D/VIDEO_TS/",
       "/D/VIDEO_TS/VTS_01_0.IFO"},  // the case of the stream's path
      {"/D/Film.Sup", "/D/Film.pal", "/D/", "/D/Film.ifo"},
      {"movie", "pal", "", "m.ifo"},
      {"/d/Ünï.sup", "/d/Ünï.pal", "/d/", "/d/Ünï.ifo"},  // characters, not bytes
      {"abc", "/opt/tivrano/test.pal", "/opt/tivrano/", ""},
      {"0", "/opt/tivrano/test.pal", "/opt/tivrano/", ""},
      {"", "/opt/tivrano/test.pal", "/opt/tivrano/", ""},
  };
  for (const auto& c : cases) {
    // The folder is derived from the suggested save path, not from the stream's text, so "movie"
    // gives "pal" and from that an empty folder.
    const std::string save = SuggestPaletteSavePath(c.text1, "/opt/tivrano");
    EXPECT_EQ(save, c.save) << c.text1;
    EXPECT_EQ(SuggestPaletteSaveFolder(save), c.folder) << c.text1;
    EXPECT_EQ(SuggestPaletteLoadPath(c.text1), c.load) << c.text1;
  }
  // A folder that already ends in a slash must not get a second one.
  EXPECT_EQ(SuggestPaletteSavePath("", "/opt/tivrano/"), "/opt/tivrano/test.pal");
}

TEST(PaletteCommands, LoadAppliesTheFileOrTheDefault) {
  TempDir dir;
  const std::string good = dir.WriteText("g.pal", Repeat("EB8080\r\n", 16));
  // One line short of the 16 that a palette needs.
  const std::string bad = dir.WriteText("b.pal", Repeat("EB8080\r\n", 15));
  Palette white;
  white.Colors.fill(RgbWord(255, 255, 255));

  // Both outputs are reused for the second load on purpose: they hold the white palette by then,
  // so the checks show that a rejected file replaces them and doesn't leave them as they were.
  std::optional<YccPalette> lastRead;
  Palette palette = Palette::Startup();
  EXPECT_EQ(LoadPaletteFromFile(good, lastRead, palette), "");
  EXPECT_EQ(palette, white);
  ASSERT_TRUE(lastRead.has_value());
  // The text EB8080 starts with Y, and the value holds Y in its lowest byte, hence 0x8080EB.
  EXPECT_EQ((*lastRead)[15], 0x8080EBu);
  // Rejected: the default, not white.
  EXPECT_EQ(LoadPaletteFromFile(bad, lastRead, palette), "Illegal file");
  EXPECT_EQ(lastRead, std::nullopt);
  EXPECT_EQ(palette, Palette::Default());
}

// Where the suggested name does not exist, the folder's own spelling of it is offered.
TEST(PaletteSuggestions, LoadPathFoundIgnoringCase) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("VIDEO_TS"));
  // The files are empty because the suggestion depends on their names only.
  dir.WriteText("VIDEO_TS/VTS_01_0.IFO", "");
  dir.WriteText("VIDEO_TS/vts_02_0.ifo", "");
  // The second row has a lower-case stream beside an upper-case file and the third the reverse, so
  // the search has to work in both directions.
  struct Case {
    const char* stream;
    const char* offered;
  } cases[] = {
      {"VIDEO_TS/VTS_01_0.SUP", "VIDEO_TS/VTS_01_0.IFO"},
      {"VIDEO_TS/vts_01_0.sup", "VIDEO_TS/VTS_01_0.IFO"},
      {"VIDEO_TS/VTS_02_0.SUP", "VIDEO_TS/vts_02_0.ifo"},
      {"VIDEO_TS/VTS_09_0.SUP", "VIDEO_TS/VTS_09_0.IFO"},  // none there: the suggestion
  };
  for (const auto& c : cases)
    EXPECT_EQ(SuggestPaletteLoadPath(dir.File(c.stream)), dir.File(c.offered)) << c.stream;
}

TEST(PaletteCommands, SwatchColorOnlyWhenItChanges) {
  Palette p = Palette::Startup();
  EXPECT_FALSE(SetSwatchColor(p, 4, p.Colors[4]));  // the same colour, or a cancelled picker
  EXPECT_TRUE(SetSwatchColor(p, 4, RgbWord(10, 20, 30)));
  Palette expected = Palette::Startup();
  expected.Colors[4] = RgbWord(10, 20, 30);
  EXPECT_EQ(p, expected);
  // The palette has entries 0 to 15, so 16 is the first index out of range: it must be refused and
  // change nothing.
  EXPECT_FALSE(SetSwatchColor(p, 16, RgbWord(1, 2, 3)));
  EXPECT_EQ(p, expected);
}

}  // namespace
}  // namespace tivrano
