// What the CLI's ocr and the window's Export text… share: the default language, the file
// written (ASS at the stream's frame, else the one given; a failed write names the file), and
// the closing line's counts.

#include "ocr/text_export.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/spu_builder.h"

namespace tivrano::ocr {
namespace {

TEST(OcrTextExport, StreamLanguageIsTheStreamsElseEnglish) {
  for (const auto& [code, language] :
       std::vector<std::pair<std::string, std::string>>{{"de", "deu"},
                                                        {"fre", "fra"},
                                                        {"ENG", "eng"},
                                                        {"", "eng"},
                                                        {"und", "eng"},
                                                        {"xx", "eng"}})
    EXPECT_EQ(StreamLanguage(code), language) << code;
}

SubtitleText Read(int32_t index, std::vector<std::string> lines, double confidence) {
  SubtitleText s;
  s.index = index;
  s.start = 90000 * (index + 1);
  s.end = s.start + 45000;
  for (const std::string& l : lines) s.text.lines.push_back({l, false, confidence});
  s.text.confidence = lines.empty() ? 0 : confidence;
  return s;
}

TEST(OcrTextExport, ClosingLineCountsTheEmptyAndTheLowOnes) {
  StreamOcrResult result;
  result.subtitles = {Read(0, {"Hello."}, 91), Read(1, {"Who?"}, 60)};
  EXPECT_EQ(ClosingLine(result, "/t/a.srt", kLowConfidence),
            "Read 2 subtitles to /t/a.srt, 1 below 75% confidence");
  result.subtitles.push_back(Read(2, {}, 0));  // read as nothing: low as well
  EXPECT_EQ(ClosingLine(result, "a.vtt", 62.5),
            "Read 3 subtitles to a.vtt (1 without text, left out), 2 below 62.5% confidence");
}

TEST(OcrTextExport, AssPlaysAtTheStreamsFrameElseTheOneGiven) {
  tivrano::testing::TempDir dir;
  StreamOcrResult result;
  result.subtitles = {Read(0, {"Hello."}, 91)};
  const std::string path = dir.File("a.ass");
  ASSERT_EQ(WriteRecognizedText(path, TextFormat::Ass, result, {}, {720, 480}), "");
  std::vector<uint8_t> bytes = tivrano::testing::ReadBytes(path);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("PlayResX: 720\nPlayResY: 480\n"), std::string::npos) << text;
  ASSERT_EQ(WriteRecognizedText(path, TextFormat::Ass, result, {1920, 1080}, {720, 480}), "");
  bytes = tivrano::testing::ReadBytes(path);
  text.assign(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("PlayResX: 1920\nPlayResY: 1080\n"), std::string::npos) << text;
}

TEST(OcrTextExport, FailedWriteNamesTheFileAndLeavesTheOldOne) {
  tivrano::testing::TempDir dir;
  StreamOcrResult result;
  result.subtitles = {Read(0, {"Hello."}, 91)};
  EXPECT_EQ(WriteRecognizedText(dir.File("none/a.srt"), TextFormat::Srt, result, {}, {720, 576}),
            "cannot write " + dir.File("none/a.srt") + ": No such file or directory");
  // A folder where the file should go: refused, and the folder stays as it is.
  const std::string folder = dir.File("b.srt");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  EXPECT_NE(WriteRecognizedText(folder, TextFormat::Srt, result, {}, {720, 576}), "");
  struct stat st {};
  EXPECT_TRUE(::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace tivrano::ocr
