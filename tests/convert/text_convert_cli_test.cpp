// convert of a text IN run as a user would, the output's times read back by ffprobe: every
// stretch of the text's time line one subtitle, exact to the millisecond for PGS; DVD's stop
// delays count 1024 ticks of 90 kHz, so its ends fall within one of them. The PGS pictures,
// drawn by ffmpeg, against libass's drawing of the same text through ffmpeg's ass filter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "text/text_render.h"
#include "text/text_subtitles.h"

namespace {

// One finished command: its exit code, and stdout with stderr in the order they arrived. The code
// stays -1 when the command could not be started or did not exit by itself, so no check against 0,
// 1 or 2 passes by accident.
struct ShellRun {
  int code = -1;
  std::string out;
};

// Runs the command through the shell, so callers quote paths and names themselves. The added
// redirection binds to the last command of a chain, which in Convert is the program and not the
// cd. The pipe is read to its end before pclose, as a child with more output than the pipe holds
// would otherwise wait or be cut off.
ShellRun Shell(const std::string& command) {
  ShellRun r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class TextConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves dir_ empty, which TearDown takes as nothing to remove.
    if (Shell("ffprobe -version").code != 0) GTEST_SKIP() << "ffprobe is not installed";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char name[] = "/tmp/tivrano-textconv-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    if (!dir_.empty()) Shell("rm -rf '" + dir_ + "'");
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // a program is given its path.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  ShellRun Convert(const std::string& args) {
    return Shell("cd '" + dir_ + "' && '" TIVRANO_CLI "' convert " + args);
  }
  // The distinct time stamps of a PGS file's segments, in ms (display sets and clearing ones).
  std::vector<int64_t> PgsTimes(const std::string& sup) {
    const ShellRun r =
        Shell("ffprobe -v error -show_packets -show_entries packet=pts -of csv=p=0 '" + dir_ + "/" +
              sup + "'");
    // Segments of one display set can share a time stamp; the set folds them into one and sorts
    // them.
    std::set<int64_t> ticks;
    for (const std::string& line : Lines(r.out)) ticks.insert(std::stoll(line));
    std::vector<int64_t> ms;
    for (int64_t t : ticks) {
      // PGS counts 90 kHz ticks, 90 to a millisecond: 1001 ms is 90090.
      EXPECT_EQ(t % 90, 0) << "not a whole millisecond: " << t;
      ms.push_back(t / 90);
    }
    return ms;
  }
  // Guards the std::stoll in PgsTimes, which throws on text that does not start with a number.
  static bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  // Keeps only the lines that are whole numbers, once a trailing comma of the csv form is dropped;
  // messages mixed in from stderr fall away.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == ',') line.pop_back();
      if (AllDigits(line)) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }
  std::string dir_;
};

// Cues 1 and 2 overlap from 2000 to 2503 ms, and nothing shows between 4017 and 5555.
const char kSrt[] =
    "1\n00:00:01,001 --> 00:00:02,503\nHello, world\n\n"
    "2\n00:00:02,000 --> 00:00:04,017\n<i>Overlapping</i> line\n\n"
    "3\n00:00:05,555 --> 00:00:06,789\nLast\n";

TEST_F(TextConvert, SrtToPgsKeepsEveryTimeToTheMillisecond) {
  Write("a.srt", kSrt);
  const ShellRun r = Convert("a.srt a.sup --to pgs");
  ASSERT_EQ(r.code, 0) << r.out;
  // The overlap cuts the time line at 2000 and 2503; a clearing set ends each shown stretch.
  EXPECT_EQ(PgsTimes("a.sup"), (std::vector<int64_t>{1001, 2000, 2503, 4017, 5555, 6789}));
}

TEST_F(TextConvert, SrtToPgsShowsWhatLibassDraws) {
  const std::string srt = Write("a.srt", kSrt);
  ASSERT_EQ(Convert("a.srt a.sup --to pgs").code, 0);
  const tivrano::TextReadResult read = tivrano::LoadTextSubtitleFile(srt, "");
  ASSERT_TRUE(read.ok) << read.error;
  Write("a.ass", tivrano::AssScriptFor(read.subtitles, 1920, 1080, tivrano::TextStyle{}));
  // A frame inside each stretch, over black, overlaid in RGB (not through YUV 4:2:0), in one
  // run each: libass keeps an event where it first placed it, as a player showing them does.
  const std::vector<int64_t> times = {1500, 2250, 3200, 6100};
  // The setpts expression grows from the inside out: the last time is the fallback, and each
  // earlier frame number wraps it. The result is
  // if(eq(N,0),135000,if(eq(N,1),202500,if(eq(N,2),288000,549000))).
  std::string pts = std::to_string(times.back() * 90);
  for (size_t k = times.size() - 1; k-- > 0;)
    pts = "if(eq(N," + std::to_string(k) + ")," + std::to_string(times[k] * 90) + "," + pts + ")";
  // One frame per entry of times. settb comes before setpts so that the numbers count as 90 kHz
  // ticks, and -copyts keeps the .sup's own times, without which the two inputs could drift apart.
  const std::string black =
      "ffmpeg -y -nostdin -v error -copyts -f lavfi -i \"color=c=black:s=1920x1080:r=1:d=" +
      std::to_string(times.size()) + ",format=rgb24,settb=1/90000,setpts='" + pts + "'\" ";
  // Passthrough writes just the frames given; a constant rate would fill the gaps between these
  // times with repeats.
  const std::string out = " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 ";
  ASSERT_EQ(Shell(black + "-i " + dir_ +
                  "/a.sup -filter_complex '[0:v][1:s]overlay=format=rgb:eof_action=pass'" + out +
                  dir_ + "/pgs.rgb")
                .code,
            0);
  ASSERT_EQ(Shell(black + "-vf ass=filename=" + dir_ + "/a.ass" + out + dir_ + "/ass.rgb").code, 0);
  std::ifstream pgsFile(dir_ + "/pgs.rgb", std::ios::binary),
      assFile(dir_ + "/ass.rgb", std::ios::binary);
  const std::string pgsFrames((std::istreambuf_iterator<char>(pgsFile)),
                              std::istreambuf_iterator<char>());
  const std::string assFrames((std::istreambuf_iterator<char>(assFile)),
                              std::istreambuf_iterator<char>());
  const size_t frameBytes = size_t{1920} * 1080 * 3;
  // Four frames of 6220800 bytes each; a short file has to stop here, before the substr calls
  // below.
  ASSERT_EQ(pgsFrames.size(), frameBytes * times.size());
  ASSERT_EQ(assFrames.size(), frameBytes * times.size());
  for (size_t f = 0; f < times.size(); ++f) {
    const int64_t ms = times[f];
    const std::string pgs = pgsFrames.substr(f * frameBytes, frameBytes);
    const std::string ass = assFrames.substr(f * frameBytes, frameBytes);
    int worst = 0, lit = 0;
    for (size_t i = 0; i < pgs.size(); ++i) {
      // char may be signed, so both bytes go through uint8_t before the subtraction.
      const int d = std::abs(static_cast<uint8_t>(pgs[i]) - static_cast<uint8_t>(ass[i]));
      worst = std::max(worst, d);
      lit += static_cast<uint8_t>(ass[i]) > 128;
    }
    // Two black frames would agree perfectly, so libass must have drawn something bright for the
    // comparison to count.
    EXPECT_GT(lit, 1000) << ms;
    EXPECT_LE(worst, 3) << "at " << ms << " ms";
  }
}

TEST_F(TextConvert, WebVttAndAssToPgsAndSrtToDvd) {
  Write("a.vtt", "WEBVTT\n\n00:01.250 --> 00:02.000\n<b>one</b>\n\n00:03.000 --> 00:03.333\ntwo\n");
  ASSERT_EQ(Convert("a.vtt v.sup --to pgs --frame 720 --font 'DejaVu Serif' --size 8").code, 0);
  EXPECT_EQ(PgsTimes("v.sup"), (std::vector<int64_t>{1250, 2000, 3000, 3333}));
  // ASS times count hundredths of a second: 0:00:00.50 is 500 ms and 0:00:01.25 is 1250.
  Write("a.ass",
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[Events]\nFormat: "
        "Layer, Start, End, "
        "Style, Name, MarginL, MarginR, MarginV, Effect, Text\nDialogue: "
        "0,0:00:00.50,0:00:01.25,Default,,0,0,0,,{\\an8}top\n");
  ASSERT_EQ(Convert("a.ass s.sup --to pgs").code, 0);
  EXPECT_EQ(PgsTimes("s.sup"), (std::vector<int64_t>{500, 1250}));

  Write("a.srt", kSrt);
  const ShellRun r = Convert("a.srt d.idx --to dvd");
  ASSERT_EQ(r.code, 0) << r.out;
  const ShellRun probed = Shell("ffprobe -v error -show_frames -of compact '" + dir_ + "/d.sub'");
  // Each frame's line: "…|pts=START_US|…|end_display_time=MS|…".
  std::vector<std::pair<int64_t, int64_t>> shown;  // start, end in ms
  std::istringstream frames(probed.out);
  for (std::string line; std::getline(frames, line);) {
    const size_t pts = line.find("|pts=");
    // Searched from the pts onward, so the end belongs to the same frame; 5 and 17 below are the
    // lengths of the two labels.
    const size_t end = line.find("end_display_time=", pts == std::string::npos ? 0 : pts);
    if (pts == std::string::npos || end == std::string::npos) continue;
    // Microseconds to milliseconds, while the end is already in milliseconds counted from the
    // start.
    const int64_t start = std::stoll(line.substr(pts + 5)) / 1000;
    shown.push_back({start, start + std::stoll(line.substr(end + 17))});
  }
  // The overlap gives a subtitle of its own from 2000 to 2503. No clearing entries are listed, as
  // each DVD subtitle carries its own end.
  const std::vector<std::pair<int64_t, int64_t>> expected = {
      {1001, 2000}, {2000, 2503}, {2503, 4017}, {5555, 6789}};
  ASSERT_EQ(shown.size(), expected.size()) << probed.out;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shown[i].first, expected[i].first) << i;
    // 1024 ticks are about 11.4 ms, so 12 is the bound in whole milliseconds.
    EXPECT_LE(std::abs(shown[i].second - expected[i].second), 12) << i;
  }
}

TEST_F(TextConvert, BadTextAndOptionsAreRefused) {
  // The byte E9 is é in cp1252, but in UTF-8 it opens a three-byte sequence that the line break
  // cuts short.
  Write("w.srt", "1\n00:00:01,000 --> 00:00:02,000\ncaf\xE9\n");
  ShellRun r = Convert("w.srt w.sup --to pgs");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("line 3: not UTF-8 text"), std::string::npos) << r.out;
  EXPECT_EQ(Convert("w.srt w.sup --to pgs --encoding cp1252").code, 0);
  Write("b.srt", "1\n00:00:01,000 -> 00:00:02,000\nx\n");
  r = Convert("b.srt b.sup --to pgs");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("b.srt: line 2: a broken time line"), std::string::npos) << r.out;
  // Exit code 1 above stands for bad text, 2 for bad options. The same w.srt gives 2 here, so the
  // option error wins over its encoding.
  EXPECT_EQ(Convert("w.srt w.sup").code, 2);                     // no --to
  EXPECT_EQ(Convert("w.srt w.sup --to pgs --size 80").code, 2);  // out of range
  // A missing font is only a warning: the conversion still succeeds. The encoding is given so that
  // the text itself is accepted.
  r = Convert("w.srt w.sup --to pgs --encoding cp1252 --font 'No Such Family'");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Warning: font \"No Such Family\" not found"), std::string::npos) << r.out;
}

}  // namespace
