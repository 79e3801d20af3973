// The text file OCR writes, in the format its name says: each subtitle's times, its lines and
// italics, ASS's style for forced ones, the characters each format must escape, and subtitles
// that read as nothing left out. ffprobe reads the times back where it is installed.

#include "ocr/text_subtitles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/spu_builder.h"

namespace tivrano::ocr {
namespace {

TEST(OcrTextFiles, WrittenFormatIsTheOneTheNameSays) {
  const std::vector<std::pair<std::string, std::optional<TextFormat>>> rows = {
      {"a/b.SRT", TextFormat::Srt}, {"b.vtt", TextFormat::WebVtt}, {"b.Ass", TextFormat::Ass},
      {"b.ssa", std::nullopt},      {"b.SSA", std::nullopt},       {"b.txt", std::nullopt},
      {"dir.srt/b", std::nullopt},  {"srt", std::nullopt},
  };
  for (const auto& [name, format] : rows) {
    EXPECT_EQ(WrittenTextFormatOf(name), format) << name;
    // Reading and writing agree on every name both take.
    if (format) {
      EXPECT_EQ(TextFormatOfPath(name), format) << name;
    }
  }
}

RecognizedLine Line(const std::string& text, bool italic = false) {
  RecognizedLine l;
  l.text = text;
  l.italic = italic;
  l.confidence = 90;
  return l;
}

SubtitleText Subtitle(int64_t start, int64_t end, std::vector<RecognizedLine> lines,
                      bool forced = false) {
  SubtitleText s;
  s.start = start;
  s.end = end;
  s.forced = forced;
  s.shown = true;
  s.text.lines = std::move(lines);
  return s;
}

// Off the millisecond grid (1.0001 s rounds to 1000 ms), two lines one of them italic, a
// forced one with the characters the formats escape, one that read as nothing.
const std::vector<SubtitleText> kSubtitles = {
    Subtitle(90009, 184500, {Line("Where were you?", true), Line("Home.")}),
    Subtitle(270000, 360000, {}),
    Subtitle(450000, 3600045, {Line("<Tom & {Ann}>")}, true),
};

struct FormatCase {
  const char* name;
  const char* file;
  std::string expected;  // the whole file; for ASS its events
};

class OcrTextFile : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OcrTextFile, KeepsTimesLinesItalicsAndForcedSubtitles) {
  const FormatCase& c = GetParam();
  const std::optional<TextFormat> format = WrittenTextFormatOf(c.file);
  ASSERT_TRUE(format.has_value());
  const std::string text = FormatText(kSubtitles, *format, 1920, 1080);
  if (*format != TextFormat::Ass) {
    EXPECT_EQ(text, c.expected);
    return;
  }
  EXPECT_NE(text.find("PlayResX: 1920\nPlayResY: 1080\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nStyle: Forced,"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find("\nDialogue:") + 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OcrTextFile,
    ::testing::Values(
        FormatCase{"srt", "out.srt",
                   "1\n00:00:01,000 --> 00:00:02,050\n<i>Where were you?</i>\nHome.\n\n"
                   "2\n00:00:05,000 --> 00:00:40,001\n<Tom & {Ann}>\n\n"},
        FormatCase{"webvtt", "out.VTT",
                   "WEBVTT\n\n00:00:01.000 --> 00:00:02.050\n<i>Where were you?</i>\n"
                   "Home.\n\n00:00:05.000 --> 00:00:40.001\n&lt;Tom &amp; {Ann}>\n\n"},
        FormatCase{"ass", "out.ass",
                   "Dialogue: 0,0:00:01.00,0:00:02.05,Default,,0,0,0,,{\\i1}Where were "
                   "you?{\\i0}\\NHome.\n"
                   "Dialogue: 0,0:00:05.00,0:00:40.00,Forced,,0,0,0,,<Tom & \\{Ann\\}>\n"}),
    [](const ::testing::TestParamInfo<FormatCase>& row) { return std::string(row.param.name); });

// ffprobe's packets of a text subtitle file: start and end in milliseconds.
std::vector<std::pair<long, long>> FfprobeTimes(const std::string& path) {
  const std::string command =
      "ffprobe -v error -show_entries packet=pts_time,duration_time -of "
      "csv=p=0 '" +
      path + "'";
  std::vector<std::pair<long, long>> times;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return times;
  double start = 0, length = 0;
  while (std::fscanf(pipe, "%lf,%lf", &start, &length) == 2)
    times.push_back({std::lround(start * 1000), std::lround((start + length) * 1000)});
  ::pclose(pipe);
  return times;
}

TEST(OcrTextFiles, FfprobeReadsTheTimesOfEveryFormat) {
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
  tivrano::testing::TempDir dir;
  for (const char* name : {"t.srt", "t.vtt", "t.ass"}) {
    const std::string text = FormatText(kSubtitles, *WrittenTextFormatOf(name));
    const std::string path = dir.WriteText(name, text);
    const std::vector<std::pair<long, long>> expected =
        std::string(name) == "t.ass"
            ? std::vector<std::pair<long, long>>{{1000, 2050}, {5000, 40000}}
            : std::vector<std::pair<long, long>>{{1000, 2050}, {5000, 40001}};
    EXPECT_EQ(FfprobeTimes(path), expected) << name;
  }
}

}  // namespace
}  // namespace tivrano::ocr
