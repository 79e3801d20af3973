// The text as this program's renderer draws it, against libass's own drawing through ffmpeg's
// ass filter: the same script, the frame at the middle of every event, over black and
// over white (which together pin down both colour and coverage).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "text/text_render.h"
#include "text/text_subtitles.h"

namespace tivrano {
namespace {

// One row of the comparison: text is parsed as format, then drawn at width by height with style.
// name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct RenderCase {
  const char* name;
  TextFormat format;
  std::string text;
  int width;
  int height;
  TextStyle style;
};

// Owns the folder of the script that ffmpeg reads and removes it at scope exit, also when a failed
// ASSERT returns early.
class TemporaryDir {
 public:
  TemporaryDir() {
    // mkdtemp overwrites the six X in place, so the template must be a writable array, not a
    // pointer to a literal. A failure gives the empty path_ that the destructor leaves alone.
    char name[] = "/tmp/tivrano-text-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~TemporaryDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The rgb24 frame ffmpeg draws with libass at ms over a background of colour ("black").
std::vector<uint8_t> FfmpegFrame(const std::string& script, int w, int h, int64_t ms,
                                 const char* colour) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  // The source makes one frame (0.04 s at 25 fps). setpts stamps it with the wanted time, 1750 ms
  // becoming 1.750000/TB, and must come before ass, which picks events by frame time. Passthrough
  // keeps the gap before that late stamp from being filled with repeated frames.
  const std::string command =
      "ffmpeg -v error -nostdin -f lavfi -i color=c=" + std::string(colour) + ":s=" + size +
      ":r=25:d=0.04 -vf \"setpts=" + std::to_string(static_cast<double>(ms) / 1000.0) +
      "/TB,format=rgb24,ass=filename=" + script +
      "\" -vsync passthrough -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
  std::vector<uint8_t> rgb;
  FILE* pipe = popen(command.c_str(), "r");
  // An empty result fails the caller's size check, which also guards its indexing of three bytes
  // per pixel.
  if (!pipe) return rgb;
  uint8_t buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) rgb.insert(rgb.end(), buffer, buffer + n);
  pclose(pipe);
  return rgb;
}

// Our straight-alpha frame drawn over an opaque background of one grey level.
uint8_t Over(ArgbWord word, int shift, int background) {
  const int a = AlphaOf(word), c = (word >> shift) & 0xFF;
  // Adding 127 before the division rounds to the nearest level: c 200 with a 128 over 255 gives
  // (25600 + 32385 + 127) / 255 = 227.
  return static_cast<uint8_t>((c * a + background * (255 - a) + 127) / 255);
}

class LibassDrawing : public ::testing::TestWithParam<RenderCase> {};

TEST_P(LibassDrawing, MatchesFfmpegAtTheMiddleOfEveryEvent) {
  // The shell returns grep's status, so a missing ffmpeg and one without the ass filter both skip
  // the test.
  if (std::system("ffmpeg -v quiet -filters 2>/dev/null | grep -q ' ass '") != 0) {
    GTEST_SKIP() << "ffmpeg with libass is not installed";
  }
  const RenderCase& c = GetParam();
  const TextReadResult read = ReadTextSubtitles(c.text, c.format);
  ASSERT_TRUE(read.ok) << read.error;
  TextRenderer::Created created = TextRenderer::Create(read.subtitles, c.width, c.height, c.style);
  ASSERT_TRUE(created.renderer) << created.error;
  EXPECT_TRUE(created.warnings.empty()) << created.warnings.front();
  TemporaryDir dir;
  const std::string script = dir.path() + "/script.ass";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before ffmpeg opens it.
  std::ofstream(script) << AssScriptFor(read.subtitles, c.width, c.height, c.style);
  for (const TextEvent& e : read.subtitles.events) {
    // In the ASS case the first event's middle, (1000 + 3000) / 2 = 2000 ms, is also the start of
    // the second.
    const int64_t middle = (e.startMs + e.endMs) / 2;
    const ArgbImage ours = created.renderer->FrameAt(middle);
    int drawn = 0;
    for (const auto& [colour, level] : {std::pair{"black", 0}, std::pair{"white", 255}}) {
      const std::vector<uint8_t> theirs = FfmpegFrame(script, c.width, c.height, middle, colour);
      ASSERT_EQ(theirs.size(), ours.words.size() * 3) << "ffmpeg gave no frame at " << middle;
      int worst = 0, far = 0;
      for (size_t i = 0; i < ours.words.size(); ++i) {
        // Counted in the black pass only, so that a pixel is not counted twice.
        drawn += level == 0 && AlphaOf(ours.words[i]) != 0;
        for (int k = 0; k < 3; ++k) {
          // k follows the byte order of rgb24: shifts 16, 8 and 0 take red, green and blue from
          // our word.
          const int d = std::abs(Over(ours.words[i], 16 - 8 * k, level) - theirs[i * 3 + k]);
          worst = std::max(worst, d);
          far += d > 2;
        }
      }
      EXPECT_LE(worst, 3) << "at " << middle << " ms over " << colour;
      EXPECT_EQ(far, 0) << "at " << middle << " ms over " << colour;
    }
    // Two blank frames would match perfectly, so a minimum of drawn pixels is required as well.
    EXPECT_GT(drawn, 100) << "nothing drawn at " << middle << " ms";
  }
}

const char kSrt[] =
    "1\n00:00:01,000 --> 00:00:02,500\nHello, world\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\n<i>Two</i> lines,\n<b>bold</b> and <font "
    "color=\"#ffcc00\">gold</font>\n";

// The script's 640x360 coordinates are drawn on a 1280x720 frame, so \pos(200,300) lands at
// (400,600). ASS alpha counts transparency: &H40& is 64 of 255, about three quarters opaque.
const char kAss[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\nScaledBorderAndShadow: "
    "yes\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Sign,DejaVu Serif,30,&H0000FFFF,&H000000FF,&H00400000,&H80000000,-1,0,0,0,100,100,"
    "0,0,1,2,1,8,10,10,20,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
    "MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:03.00,Sign,,0,0,0,,{\\pos(200,300)\\c&H8080FF&\\alpha&H40&}Half "
    "seen\n"
    "Dialogue: 0,0:00:02.00,0:00:04.00,Sign,,0,0,0,,{\\fad(0,0)}At the top\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, LibassDrawing,
    ::testing::Values(RenderCase{"srt_dvd", TextFormat::Srt, kSrt, 720, 576, TextStyle{}},
                      RenderCase{"srt_bluray_big_outline", TextFormat::Srt, kSrt, 1920, 1080,
                                 TextStyle{"DejaVu Serif", 7.0, 0.6, 0.3, 10.0}},
                      RenderCase{"ass_overlapping_positioned", TextFormat::Ass, kAss, 1280, 720,
                                 TextStyle{}}),
    [](const ::testing::TestParamInfo<RenderCase>& row) { return std::string(row.param.name); });

TEST(TextRenderer, MissingFontFallsBackWithAWarning) {
  const TextReadResult read =
      ReadTextSubtitles("1\n00:00:01,000 --> 00:00:02,000\nx\n", TextFormat::Srt);
  ASSERT_TRUE(read.ok);
  TextStyle style;
  style.font = "No Such Font Family";
  TextRenderer::Created created = TextRenderer::Create(read.subtitles, 720, 576, style);
  ASSERT_TRUE(created.renderer) << created.error;
  ASSERT_EQ(created.warnings.size(), 1u);
  EXPECT_NE(created.warnings[0].find("\"No Such Font Family\" not found"), std::string::npos);
  const DrawnText shown = created.renderer->PictureAt(1500);
  EXPECT_FALSE(shown.image.Empty());
  // Cut to what shows, at the bottom centre; nothing between events.
  EXPECT_GT(shown.y, 576 / 2);
  EXPECT_LT(shown.x, 360);
  EXPECT_GT(shown.x + shown.image.width, 360);
  // An event's end is exclusive: the one from 1000 to 2000 ms is already gone at 2000.
  EXPECT_TRUE(created.renderer->PictureAt(2000).image.Empty());
}

}  // namespace
}  // namespace tivrano
