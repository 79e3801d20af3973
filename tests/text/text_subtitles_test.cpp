/*
 * Checks how subtitle bytes become timed events, from decoding the characters to parsing SRT,
 * WebVTT and ASS. The SRT cases form a table whose rows run through both steps, so an error from
 * either is checked in the same way. WebVTT and ASS texts go straight to the parser, and decoding
 * has tests of its own for named encodings and UTF-16. Failures are matched by a part of their
 * message, often with the line number, so rewording a message or counting lines differently breaks
 * these tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text_decode.h"
#include "text/text_subtitles.h"

namespace tivrano {
namespace {

struct Timed {
  int64_t startMs;
  int64_t endMs;
  std::string text;
};

// A row with a non-empty error is a failure case, in which events and warnings are not looked at;
// otherwise both must match exactly.
struct SrtCase {
  const char* name;
  std::string bytes;
  std::vector<Timed> events;  // expected when error is empty
  std::string error;          // a part of the expected error
  size_t warnings = 0;
};

SrtCase Good(const char* name, std::string bytes, std::vector<Timed> events, size_t warnings = 0) {
  return SrtCase{name, std::move(bytes), std::move(events), "", warnings};
}

SrtCase Bad(const char* name, std::string bytes, std::string error) {
  return SrtCase{name, std::move(bytes), {}, std::move(error), 0};
}

// Copies by length, so the zero bytes of UTF-16 input survive, and a char such as \xE9 becomes
// 0xE9 even where char is signed.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Decodes, then parses. A decoding error is moved into a TextReadResult so that the table needs
// only one kind of result.
TextReadResult ReadSrtBytes(const std::string& bytes) {
  const DecodedText text = DecodeSubtitleText(Bytes(bytes), "");
  if (!text.ok) {
    TextReadResult failed;
    failed.error = text.error;
    return failed;
  }
  return ReadTextSubtitles(text.utf8, TextFormat::Srt);
}

// A UTF-16 LE file with its BOM, from ASCII text.
std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  // The braces build a string of two characters, low byte first: 'H' becomes 48 00. This is valid
  // UTF-16 only for ASCII input.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

const std::string kTwo =
    "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n";
const std::vector<Timed> kTwoEvents = {{1000, 2500, "Hello"}, {3000, 4000, "World"}};

// Needs no set-up of its own; it only ties the row type to the test.
class SrtFiles : public ::testing::TestWithParam<SrtCase> {};

TEST_P(SrtFiles, GiveTheDocumentedResult) {
  const SrtCase& c = GetParam();
  const TextReadResult r = ReadSrtBytes(c.bytes);
  if (!c.error.empty()) {
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    return;
  }
  ASSERT_TRUE(r.ok) << r.error;
  // Stops the test on a mismatch, since the loop indexes both lists by the expected count.
  ASSERT_EQ(r.subtitles.events.size(), c.events.size());
  for (size_t i = 0; i < c.events.size(); ++i) {
    EXPECT_EQ(r.subtitles.events[i].startMs, c.events[i].startMs) << i;
    EXPECT_EQ(r.subtitles.events[i].endMs, c.events[i].endMs) << i;
    EXPECT_EQ(r.subtitles.events[i].text, c.events[i].text) << i;
  }
  EXPECT_EQ(r.warnings.size(), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SrtFiles,
    ::testing::Values(
        Good("plain", kTwo, kTwoEvents),
        Good("crlf",
             "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n2\r\n00:00:03,000 --> "
             "00:00:04,000\r\nWorld\r\n",
             kTwoEvents),
        Good("utf8_bom", "\xEF\xBB\xBF" + kTwo, kTwoEvents),
        Good("utf16le_bom", Utf16Le(kTwo), kTwoEvents),
        Good("missing_numbers",
             "00:00:01,000 --> 00:00:02,500\nHello\n\n00:00:03,000 --> 00:00:04,000\nWorld\n",
             kTwoEvents),
        Good("two_lines_and_tags", "1\n00:00:01,000 --> 00:00:02,000\n<i>one</i>\ntwo\n",
             {{1000, 2000, "<i>one</i>\ntwo"}}),
        Good("overlap_kept_sorted",
             "1\n00:00:05,000 --> 00:00:08,000\nlate\n\n2\n00:00:01,000 --> 00:00:06,000\nearly\n",
             {{1000, 6000, "early"}, {5000, 8000, "late"}}),
        Good("dot_and_short_fraction", "1\n0:00:01.5 --> 00:00:02.25\nx\n", {{1500, 2250, "x"}}),
        Good("blank_inside_text", "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\nsecond\n",
             {{1000, 2000, "first\n\nsecond"}}),
        Good("no_final_newline", "1\n00:00:01,000 --> 00:00:02,000\nend", {{1000, 2000, "end"}}),
        Good("zero_length_left_out",
             "1\n00:00:01,000 --> 00:00:01,000\ngone\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n",
             {{3000, 4000, "World"}}, 1),
        Good("no_text_left_out",
             "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> "
             "00:00:04,000\nWorld\n",
             {{3000, 4000, "World"}}, 1),
        Bad("short_arrow", "1\n00:00:01,000 -> 00:00:02,000\nx\n", "line 2: a broken time"),
        Bad("missing_end", "1\n00:00:01,000 -->\nx\n", "line 2: a broken time"),
        Bad("minutes_past_59", "1\n00:61:01,000 --> 00:62:00,000\nx\n", "line 2: a broken"),
        Bad("broken_second_cue", kTwo + "\n3\n00:00:05,000 --> 00:00:06;000\nx\n",
            "line 10: a broken time"),
        Bad("ends_before_start", "1\n00:00:02,000 --> 00:00:01,000\nx\n",
            "line 2: the subtitle ends before it starts"),
        Bad("text_first", "Hello\n00:00:01,000 --> 00:00:02,000\n",
            "line 1: expected a subtitle number"),
        Bad("empty", "", "no subtitles"),
        Bad("not_utf8", "1\n00:00:01,000 --> 00:00:02,000\ncaf\xE9\n", "line 3: not UTF-8 text"),
        Bad("odd_utf16", Utf16Le(kTwo) + "x", "half a character")),
    [](const ::testing::TestParamInfo<SrtCase>& row) { return std::string(row.param.name); });

TEST(TextDecode, LegacyEncodingNamed) {
  const DecodedText text = DecodeSubtitleText(Bytes("caf\xE9 \x80"), "cp1252");
  ASSERT_TRUE(text.ok) << text.error;
  EXPECT_EQ(text.utf8, "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_NE(DecodeSubtitleText(Bytes("x"), "no-such-codepage").error.find("unknown text encoding"),
            std::string::npos);
  // Bytes the encoding has no character for name their line.
  EXPECT_EQ(DecodeSubtitleText(Bytes("a\nb\n\xC3\x28"), "UTF-8").error.substr(0, 7), "line 3:");
}

// The explicit length 8 is needed because the literal holds zero bytes, at which the plain
// constructor would stop. After the BOM come 00 68, 'h', and the pair D83D DE00: 10000 + (3D <<
// 10) + 200 = 1F600 in hex, which is F0 9F 98 80 in UTF-8.
TEST(TextDecode, Utf16BigEndianWithSurrogatePair) {
  const DecodedText text =
      DecodeSubtitleText(Bytes(std::string("\xFE\xFF\x00h\xD8\x3D\xDE\x00", 8)), "");
  ASSERT_TRUE(text.ok) << text.error;
  EXPECT_EQ(text.utf8, "h\xF0\x9F\x98\x80");
}

// NOTE and STYLE blocks, the identifier "intro" and the align setting must leave no trace in the
// events. Of the tags, voice and class ones go but their content stays, <i.loud> is reduced to
// <i>, and &amp; is decoded.
TEST(WebVtt, CuesWithAndWithoutHoursIdentifiersNotesAndTags) {
  const char* vtt =
      "WEBVTT - a film\n\nNOTE a remark\nover two lines\n\nSTYLE\n::cue { color: red }\n\n"
      "intro\n00:01.000 --> 00:02.500 align:start\n<v Anna><i.loud>Hi</i> &amp; <c.x>bye</c>\n\n"
      "01:00:00.000 --> 01:00:01.000\nline one\nline two\n";
  const TextReadResult r = ReadTextSubtitles(vtt, TextFormat::WebVtt);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.subtitles.events.size(), 2u);
  EXPECT_EQ(r.subtitles.events[0].startMs, 1000);
  EXPECT_EQ(r.subtitles.events[0].endMs, 2500);
  EXPECT_EQ(r.subtitles.events[0].text, "<i>Hi</i> & bye");
  EXPECT_EQ(r.subtitles.events[1].startMs, 3600000);
  EXPECT_EQ(r.subtitles.events[1].text, "line one\nline two");
  // Without the WEBVTT header the text is refused at its first line, though its cue is well
  // formed.
  EXPECT_NE(
      ReadTextSubtitles("1\n00:01.000 --> 00:02.000\nx\n", TextFormat::WebVtt).error.find("line 1"),
      std::string::npos);
  EXPECT_NE(ReadTextSubtitles("WEBVTT\n\nid\n00:01.000 -> 00:02.000\nx\n", TextFormat::WebVtt)
                .error.find("line 4"),
            std::string::npos);
}

// The Dialogue lines stand in reverse order of time and must come out sorted, without the Comment
// line. Text is the last field, so its commas belong to it and do not split it. The script itself
// is kept byte for byte.
TEST(Ass, EventsFromTheirFormatLineAndTheScriptKept) {
  const std::string ass =
      "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: "
      "Default,DejaVu Sans\n\n"
      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
      "Comment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,not shown\n"
      "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\i1}second, with a comma\n"
      "Dialogue: 0,0:00:01.50,0:00:02.25,Default,,0,0,0,,first\n";
  const TextReadResult r = ReadTextSubtitles(ass, TextFormat::Ass);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.subtitles.assScript, ass);
  ASSERT_EQ(r.subtitles.events.size(), 2u);
  EXPECT_EQ(r.subtitles.events[0].startMs, 1500);
  EXPECT_EQ(r.subtitles.events[0].endMs, 2250);
  EXPECT_EQ(r.subtitles.events[1].text, "{\\i1}second, with a comma");
  // Fields in another order.
  const TextReadResult reordered = ReadTextSubtitles(
      "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,x\n", TextFormat::Ass);
  ASSERT_TRUE(reordered.ok) << reordered.error;
  EXPECT_EQ(reordered.subtitles.events[0].endMs, 2000);
  // This section has no Format line and its start time no fraction; the error must name the
  // Dialogue's own line.
  EXPECT_NE(ReadTextSubtitles("[Events]\nDialogue: 0,0:00:01,0:00:02.00,Default,,0,0,0,,x\n",
                              TextFormat::Ass)
                .error.find("line 2: a broken Dialogue"),
            std::string::npos);
  EXPECT_NE(ReadTextSubtitles("[Script Info]\n", TextFormat::Ass).error.find("no [Events]"),
            std::string::npos);
}

// Case does not matter, and .ssa counts as ASS. Only the last part of the path is looked at, so
// the dot in the folder "dir.srt" gives no format.
TEST(TextFiles, FormatFromTheName) {
  EXPECT_EQ(TextFormatOfPath("a/b.SRT"), TextFormat::Srt);
  EXPECT_EQ(TextFormatOfPath("b.vtt"), TextFormat::WebVtt);
  EXPECT_EQ(TextFormatOfPath("b.ssa"), TextFormat::Ass);
  EXPECT_FALSE(TextFormatOfPath("dir.srt/sup").has_value());
  // A file that cannot be opened is reported through error like a parsing failure.
  EXPECT_NE(LoadTextSubtitleFile("/nonexistent/x.srt", "").error.find("cannot be read"),
            std::string::npos);
}

}  // namespace
}  // namespace tivrano
