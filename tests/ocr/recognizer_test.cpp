// The recogniser on pictures of known text drawn as subtitles are (tools/text_pictures: an
// anti-aliased fill in an outline), at Blu-ray and at DVD sizes, read through the preparation.
// Needs Tesseract's English data; the German data for one row.

#include "ocr/recognizer.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/languages.h"
#include "text_pictures.h"

namespace tivrano::ocr {
namespace {

// One row of the table: the lines are drawn in the style, and the same lines must be read back.
// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, and each name once.
struct ReadCase {
  std::string name;
  std::vector<std::string> lines;
  tools::TextStyle style;
  std::string language = "eng";
};

tools::TextStyle Style(int size, double outline, ArgbWord fill = 0xFFFFFFFF,
                       ArgbWord edge = 0xFF000000, bool italic = false) {
  tools::TextStyle s;
  s.pixelSize = size;
  s.outlineWidth = outline;
  s.fill = fill;
  s.outline = edge;
  s.italic = italic;
  return s;
}

// The break goes in front of a line once there is text before it, so none follows the last line.
// The test joins the drawn lines by the same rule, which keeps the two strings comparable.
std::string Joined(const RecognizedText& text) {
  std::string out;
  for (const RecognizedLine& l : text.lines) out += (out.empty() ? "" : "\n") + l.text;
  return out;
}

class RecognizerTest : public testing::TestWithParam<ReadCase> {};

TEST_P(RecognizerTest, ReadsEachLineAsDrawn) {
  const ReadCase& c = GetParam();
  std::string error;
  auto recognizer = Recognizer::Open(c.language, &error);
  // Open gives null and fills in the error when it cannot open the language. The row is then
  // skipped, so a machine without the German data still runs the English rows.
  if (!recognizer) GTEST_SKIP() << error;
  const RecognizedText text = recognizer->Read(PreparePicture(DrawTextPicture(c.lines, c.style)));
  std::string expected;
  for (const std::string& l : c.lines) expected += (expected.empty() ? "" : "\n") + l;
  EXPECT_EQ(Joined(text), expected);
  // With no lines read this loop checks nothing; the text comparison above is what fails then.
  for (const RecognizedLine& l : text.lines) EXPECT_EQ(l.italic, c.style.italic) << l.text;
  EXPECT_GT(text.confidence, 80);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, RecognizerTest,
    testing::Values(
        ReadCase{"bluray_outlined", {"Where were you last night?"}, Style(54, 4)},
        ReadCase{"two_lines",
                 {"We waited for you until midnight,", "and then we went home."},
                 Style(54, 4)},
        ReadCase{
            "yellow_in_blue", {"The train leaves at 7:45."}, Style(54, 4, 0xFFFFE033, 0xFF1A2A80)},
        ReadCase{"plain", {"Nobody knows where the river ends."}, Style(54, 0)},
        ReadCase{"italic", {"She never came back."}, Style(54, 4, 0xFFFFFFFF, 0xFF000000, true)},
        ReadCase{"dvd_small", {"Hey.", "Don't tell anyone."}, Style(22, 1.5)},
        ReadCase{"german", {"Schöne Grüße aus München."}, Style(54, 4), "deu"}),
    [](const testing::TestParamInfo<ReadCase>& row) { return row.param.name; });

TEST(Recognizer, MissingLanguageNamesItsPackage) {
  std::string error;
  EXPECT_EQ(Recognizer::Open("zzz", &error), nullptr);
  EXPECT_NE(error.find("tesseract-ocr-zzz"), std::string::npos) << error;
}

}  // namespace
}  // namespace tivrano::ocr

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is constructed, so this must come
  // first. The offscreen plugin needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The font database needs the application object, so the fonts are added after it and before any
  // test draws.
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
