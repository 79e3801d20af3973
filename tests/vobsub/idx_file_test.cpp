// The .idx reader: the lines it uses, and a clear error for each it cannot read.

#include "vobsub/idx_file.h"

#include <gtest/gtest.h>

namespace tivrano {
namespace {

// Checks the .idx parser and the index writer on in-memory text, with no files touched. Sample
// text goes through ParseIdx, and the result is checked for picture size, palette, streams and
// their entries; text from BuildIdxText is parsed back or searched for exact lines. Two
// table-driven suites share one row type and split the failures: a bad size, palette, id or delay
// line fails the whole parse with an error, while a bad timestamp line leaves the parse ok and
// adds a warning. Both messages carry a line number, so the text put before a row's line decides
// the number it expects.
TEST(IdxFile, ReadsWhatMkvextractAndDvdRipsWrite) {
  // The text has CRLF line ends, comment lines and a custom colors line, and must parse without an
  // error in spite of them.
  const std::string text =
      "# VobSub index file, v7 (do not modify this line!)\r\n"
      "size: 720x480\r\n"
      "org: 0, 0\r\n"
      "palette: 000000, ffffff, 808080, 102030, 000000, 000000, 000000, 000000, 000000, 000000,"
      " 000000, 000000, 000000, 000000, 000000, A0B0C0\r\n"
      "custom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000\r\n"
      "# English\r\n"
      "id: en, index: 0\r\n"
      "timestamp: 00:00:01:000, filepos: 000000000\r\n"
      "delay: 00:00:01:500\r\n"
      "timestamp: 01:02:03:456, filepos: 00000A800\r\n"
      "id: de, index: 3\r\n"
      "timestamp: 00:00:02:000, filepos: 000001000\r\n";
  const IdxParseResult r = ParseIdx(text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.file.width, 720);
  EXPECT_EQ(r.file.height, 480);
  ASSERT_TRUE(r.file.hasPalette);
  EXPECT_EQ(r.file.palette[1], 0xFFFFFFu);
  EXPECT_EQ(r.file.palette[3], 0x302010u);  // RGB word: red in the low byte
  EXPECT_EQ(r.file.palette[15], 0xC0B0A0u);
  ASSERT_EQ(r.file.streams.size(), 2u);
  const auto& en = r.file.streams[0];
  EXPECT_EQ(en.lang, "en");
  ASSERT_EQ(en.entries.size(), 2u);
  // 01:02:03:456 is 3600000 + 120000 + 3000 + 456 ms.
  EXPECT_EQ(en.entries[1].timeMs, 3723456);
  EXPECT_EQ(en.entries[1].filepos, 0xA800);
  // A delay line counts only for the timestamps after it: the first entry stands above the delay
  // and keeps 0, the second gets 1500 ms.
  EXPECT_EQ(en.entries[0].delayMs, 0);
  EXPECT_EQ(en.entries[1].delayMs, 1500);
  // The index is the number written in the id line, not the position in the list: the second
  // stream has index 3.
  EXPECT_EQ(r.file.streams[1].index, 3);
  EXPECT_EQ(r.file.streams[1].entries[0].delayMs, 0) << "a delay belongs to its own stream";
}

TEST(IdxFile, WrittenIndexReadsBack) {
  std::array<uint32_t, 16> pal{};
  // Every colour differs, and so do its three bytes from colour 1 on, so a swapped order of
  // entries or of red and blue shows. The largest, 15 times the step, is 0x0F1E2D, so no byte
  // carries into the next.
  for (uint32_t i = 0; i < 16; ++i) pal[i] = 0x010203u * i;
  // The writer takes times in 90 kHz ticks and the reader gives milliseconds, hence the factor 90.
  const std::string text = BuildIdxText(720, 576, pal, "fr", {{0, 0}, {3723456 * 90, 0x1800}});
  const IdxParseResult r = ParseIdx(text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.file.palette, pal);
  ASSERT_EQ(r.file.streams.size(), 1u);
  EXPECT_EQ(r.file.streams[0].lang, "fr");
  EXPECT_EQ(r.file.streams[0].entries[1].timeMs, 3723456);
  EXPECT_EQ(r.file.streams[0].entries[1].filepos, 0x1800);
  EXPECT_NE(text.find("timestamp: 01:02:03:456, filepos: 000001800\n"), std::string::npos);
}

// The lines mkvextract writes for the same track: a two-letter id, times to the nearest ms.
TEST(IdxFile, WritesIdAndTimesAsMkvextract) {
  const std::array<uint32_t, 16> pal{};
  // At 90 ticks per ms, 44 ticks round down to 0 and 45, exactly half, round up to 1; 90089 give
  // 1001 and 90135, which is 1001.5 ms, give 1002.
  const std::string text =
      BuildIdxText(720, 576, pal, "eng", {{44, 0}, {45, 0x800}, {90089, 0x1000}, {90135, 0x1800}});
  EXPECT_NE(text.find("\nid: en, index: 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("timestamp: 00:00:00:000, filepos: 000000000\n"
                      "timestamp: 00:00:00:001, filepos: 000000800\n"
                      "timestamp: 00:00:01:001, filepos: 000001000\n"
                      "timestamp: 00:00:01:002, filepos: 000001800\n"),
            std::string::npos)
      << text;
  // Both three-letter codes for French give fr, and capitals are accepted. An id with no
  // two-letter form, or one that already has a region, is written unchanged.
  const std::pair<const char*, const char*> ids[] = {{"en", "en"},   {"fre", "fr"},
                                                     {"fra", "fr"},  {"GER", "de"},
                                                     {"zxx", "zxx"}, {"pt-BR", "pt-BR"}};
  for (const auto& [given, written] : ids) {
    const std::string t = BuildIdxText(720, 576, pal, given, {});
    // The newline in front and the index behind pin the whole line, so an unshortened id cannot
    // match by its first letters.
    EXPECT_NE(t.find(std::string("\nid: ") + written + ", index: 0\n"), std::string::npos) << given;
  }
}

// One row of either table: name becomes part of the test name, so it must be unique in its suite
// and hold only letters, digits and underscores. In the timestamp suite, error holds the expected
// warning.
struct BadLine {
  const char* name;
  const char* text;
  const char* error;
};

class IdxBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(IdxBadLine, IsNamedWithItsLine) {
  const IdxParseResult r = ParseIdx(std::string("# header\nsize: 720x576\n") + GetParam().text);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, GetParam().error);
}

// Colours are counted from 1 in the message: the bad last value of sixteen is colour 16, though it
// is palette[15] in the result.
const BadLine kBadLines[] = {
    {"size_without_height", "size: 720", "line 3: size needs WIDTHxHEIGHT, such as 720x576"},
    {"size_zero", "size: 0x576", "line 3: size needs WIDTHxHEIGHT, such as 720x576"},
    {"palette_short", "palette: 000000, ffffff", "line 3: palette needs 16 colours rrggbb"},
    {"palette_not_hex",
     "palette: 000000, ffffff, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, "
     "000000, 000000, 000000, 000000, 000000, 00zz00",
     "line 3: palette colour 16 is not rrggbb"},
    {"index_not_a_number", "id: en, index: one",
     "line 3: id needs LANG, index: N with N from 0 to 31"},
    {"index_too_large", "id: en, index: 32", "line 3: id needs LANG, index: N with N from 0 to 31"},
    {"index_twice", "id: en, index: 0\nid: de, index: 0", "line 4: index 0 appears twice"},
    {"delay_text", "delay: soon", "line 3: delay needs hh:mm:ss:mmm"},
    {"delay_negative", "delay: -00:00:00:500",
     "line 3: delay -00:00:00:500 is negative; a delay moves subtitles later"},
};

INSTANTIATE_TEST_SUITE_P(Lines, IdxBadLine, ::testing::ValuesIn(kBadLines),
                         [](const auto& row) { return std::string(row.param.name); });

// A timestamp line that cannot be read loses its own entry only, as in mkvmerge; the warning
// names the line.
class IdxBadTimestamp : public ::testing::TestWithParam<BadLine> {};

TEST_P(IdxBadTimestamp, SkipsThatEntryWithItsLine) {
  const IdxParseResult r = ParseIdx(std::string("id: en, index: 0\n"
                                                "timestamp: 00:00:01:000, filepos: 0\n") +
                                    GetParam().text + "\ntimestamp: 00:00:03:000, filepos: 1000\n");
  ASSERT_TRUE(r.ok) << r.error;
  // Comparing the whole list also rules out a second warning.
  EXPECT_EQ(r.warnings, std::vector<std::string>{GetParam().error});
  ASSERT_EQ(r.file.streams.size(), 1u);
  const auto& e = r.file.streams[0].entries;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].timeMs, 1000);
  EXPECT_EQ(e[1].timeMs, 3000);
  // filepos is hexadecimal even without leading zeros: 1000 means 4096.
  EXPECT_EQ(e[1].filepos, 0x1000);
}

constexpr char kSkipped[] =
    "line 3: timestamp needs hh:mm:ss:mmm, filepos: HEX; that entry was skipped";
// The filepos_huge value has 16 valid hex digits and would fit a signed 64-bit integer, so its
// rejection rests on a tighter limit than that.
const BadLine kBadTimestamps[] = {
    {"short", "timestamp: 00:00:01, filepos: 0", kSkipped},
    {"minutes_61", "timestamp: 00:61:00:000, filepos: 0", kSkipped},
    {"filepos_missing", "timestamp: 00:00:01:000", kSkipped},
    {"filepos_not_hex", "timestamp: 00:00:01:000, filepos: 12g", kSkipped},
    {"filepos_huge", "timestamp: 00:00:01:000, filepos: 1234567890abcdef", kSkipped},
};

INSTANTIATE_TEST_SUITE_P(Lines, IdxBadTimestamp, ::testing::ValuesIn(kBadTimestamps),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tivrano
