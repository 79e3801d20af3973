// tivrano-cli ocr run as a user would on PGS streams of known text (drawn by tools/text_pictures
// and written by the PGS writer): the text, the line breaks and italics in SRT, WebVTT and ASS,
// forced subtitles, and every start and end against ffprobe's reading of the same stream.

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "pgs/pgs_writer.h"
#include "text_pictures.h"

namespace tivrano {
namespace {

// Draws known text as pictures, encodes them into a PGS stream and runs the built tool on it as a
// separate process, then compares the files it writes. kStream is the shared truth: WriteStream
// encodes it and the tests take their expected text and flags from it. The SRT test takes its
// times from ffprobe instead, so that the tool is not checked against its own arithmetic. main
// must set up Qt and the fonts first, because the fixture draws text before each test.
struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

ToolRun RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  ToolRun r;
  // A program that does not start, crashes or runs past 120 s leaves exitCode at -1 with no
  // output, which no expected exit code matches.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return r;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// A file that cannot be opened reads as empty text, so a missing output shows up as a failed
// comparison.
std::string ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

struct Known {
  int64_t start;
  std::optional<int64_t> end;  // none: until the next start
  std::vector<std::string> lines;
  bool italic = false, forced = false;
  ArgbWord fill = 0xFFFFFFFF, outline = 0xFF000000;
};

// Times off the millisecond grid, one without an end of its own.
const std::vector<Known> kStream = {
    {90123, 274567, {"Where were you last night?"}},
    {370001,
     500044,
     {"We waited until midnight,", "and then we went home."},
     false,
     true,
     0xFFFFE033,
     0xFF1A2A80},
    {600089, std::nullopt, {"She never came back."}, true},
    {812345, 999999, {"I know where the river ends."}},  // Tesseract reads a bar for the I
};

QString WriteStream(const QTemporaryDir& dir) {
  PgsStreamWriter writer(PgsWriteOptions{});
  for (const Known& k : kStream) {
    tools::TextStyle style;
    style.italic = k.italic;
    style.fill = k.fill;
    style.outline = k.outline;
    // p lives for one pass of the loop, so Add must be done with the pointer by the time it
    // returns.
    Picture p = tools::DrawTextPicture(k.lines, style);
    p.x = (1920 - p.width) / 2;
    p.y = 1000 - p.height;
    EXPECT_TRUE(writer.Add(PgsSubtitle{k.start, k.end, k.forced, &p, nullptr}));
  }
  const std::vector<uint8_t> bytes = writer.Finish();
  const QString path = dir.filePath("known.sup");
  // f closes when the function returns, so the bytes are flushed before another program opens the
  // path.
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  return path;
}

// ffprobe's subtitle frames: a start where a picture shows, an end where one is cleared, in ms.
std::vector<std::pair<int64_t, int64_t>> FfprobeTimes(const QString& sup) {
  // The compact format prints each frame on one line, which the line-by-line search below relies
  // on.
  const ToolRun r = RunProgram("ffprobe", {"-v", "error", "-show_frames", "-of", "compact", sup});
  std::vector<std::pair<int64_t, int64_t>> times;
  // Each frame's line: "…|pts=START_US|…|num_rects=N".
  std::istringstream frames(r.out);
  for (std::string line; std::getline(frames, line);) {
    const size_t pts = line.find("|pts=");
    const size_t rects = line.find("num_rects=", pts == std::string::npos ? 0 : pts);
    if (pts == std::string::npos || rects == std::string::npos) continue;
    // ffprobe gives microseconds and stod stops at the next "|". A start of 90123 ticks is about
    // 1001367 µs, rounded to 1001 ms.
    const int64_t ms = std::llround(std::stod(line.substr(pts + 5)) / 1000.0);
    // 10 is the length of "num_rects=". The comparison runs to the end of the line, so only a
    // count of exactly 0, as the last field, means a cleared screen.
    if (line.compare(rects + 10, std::string::npos, "0") != 0) {
      // An end of -1 marks a subtitle still showing. The third one has no end of its own, so it
      // closes at 9026 ms, where the fourth starts.
      if (!times.empty() && times.back().second < 0) times.back().second = ms;  // no clearing
      times.push_back({ms, -1});
    } else if (!times.empty() && times.back().second < 0) {
      // Only an open subtitle takes this end, so a further clearing cannot move it.
      times.back().second = ms;
    }
  }
  return times;
}

std::string SrtStamp(int64_t ms) {
  char text[32];
  // The casts make the arguments match %lld whatever type int64_t is. 4111 ms becomes
  // 00:00:04,111.
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

class OcrCli : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, and it holds for the whole fixture
    // although only the SRT test asks ffprobe for times.
    if (QStandardPaths::findExecutable("ffprobe").isEmpty()) GTEST_SKIP() << "no ffprobe";
    ASSERT_TRUE(dir_.isValid());
    sup_ = WriteStream(dir_);
  }
  QTemporaryDir dir_;
  QString sup_;
};

TEST_F(OcrCli, SrtHasEachSubtitlesTextAndTheStreamsTimesToTheMillisecond) {
  const QString srt = dir_.filePath("out.srt");
  // Three threads share four subtitles, so the exact comparison below also shows that the output
  // keeps stream order.
  const ToolRun r = RunProgram(TIVRANO_CLI, {"ocr", sup_, "-o", srt, "--threads", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Read 4 subtitles to"), std::string::npos) << r.out;
  const auto times = FfprobeTimes(sup_);
  // Must stop the test on a mismatch, since the loop indexes times by kStream's positions.
  ASSERT_EQ(times.size(), kStream.size());
  std::string expected;
  for (size_t i = 0; i < kStream.size(); ++i) {
    expected += std::to_string(i + 1) + "\n" + SrtStamp(times[i].first) + " --> " +
                SrtStamp(times[i].second) + "\n";
    // Italic tags wrap each line on its own, not the subtitle as a whole.
    for (const std::string& line : kStream[i].lines)
      expected += kStream[i].italic ? "<i>" + line + "</i>\n" : line + "\n";
    expected += "\n";
  }
  EXPECT_EQ(ReadText(srt), expected);
}

TEST_F(OcrCli, WebVttAndAssMarkItalicsAndForcedSubtitles) {
  const QString vtt = dir_.filePath("out.vtt"), ass = dir_.filePath("out.ass");
  ASSERT_EQ(RunProgram(TIVRANO_CLI, {"ocr", sup_, "-o", vtt}).exitCode, 0);
  ASSERT_EQ(RunProgram(TIVRANO_CLI, {"ocr", sup_, "-o", ass}).exitCode, 0);
  const std::string webVtt = ReadText(vtt);
  // rfind with position 0 tests for a prefix. The end, 274567 ticks, is 3050.74 ms and rounds up
  // to 3051.
  EXPECT_EQ(
      webVtt.rfind("WEBVTT\n\n00:00:01.001 --> 00:00:03.051\nWhere were you last night?\n", 0), 0u)
      << webVtt;
  EXPECT_NE(webVtt.find("\n<i>She never came back.</i>\n"), std::string::npos) << webVtt;
  const std::string script = ReadText(ass);
  // ASS keeps hundredths of a second: 4111.12 ms gives 4.11 and 5556.04 ms gives 5.56. The forced
  // flag appears as the style name, and the line break as \N.
  EXPECT_NE(script.find("Dialogue: 0,0:00:04.11,0:00:05.56,Forced,,0,0,0,,We waited until "
                        "midnight,\\Nand then we went home.\n"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find(",Default,,0,0,0,,{\\i1}She never came back.{\\i0}\n"), std::string::npos)
      << script;
  // The script's resolution has to be the frame size that WriteStream placed the pictures in.
  EXPECT_NE(script.find("PlayResX: 1920\nPlayResY: 1080\n"), std::string::npos);
}

TEST_F(OcrCli, ReportListsEveryTextAndConfidenceAndTheLowOnes) {
  const QString json = dir_.filePath("report.json");
  // At 75 no subtitle counts as low and at 100 all four do, so both ends of the listing are
  // exercised. The second round writes over the first one's files and must still exit with 0.
  for (const char* threshold : {"75", "100"}) {
    const ToolRun r = RunProgram(TIVRANO_CLI, {"ocr", sup_, "-o", dir_.filePath("out.srt"),
                                               "--json", json, "--low-confidence", threshold});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const bool all = std::string(threshold) == "100";
    EXPECT_NE(r.out.find(all ? ", 4 below 100% confidence\n" : ", 0 below 75% confidence\n"),
              std::string::npos)
        << r.out;
    const QJsonObject report =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(json))).object();
    const QJsonArray subtitles = report["subtitles"].toArray();
    ASSERT_EQ(subtitles.size(), static_cast<int>(kStream.size()));
    for (size_t i = 0; i < kStream.size(); ++i) {
      const QJsonObject s = subtitles[static_cast<int>(i)].toObject();
      std::string text;
      // Lines are joined by a newline with none at the end. The report holds plain text, so the
      // italic subtitle is expected without tags.
      for (const std::string& line : kStream[i].lines) text += (text.empty() ? "" : "\n") + line;
      EXPECT_EQ(s["number"].toInt(), static_cast<int>(i) + 1);
      EXPECT_EQ(s["text"].toString().toStdString(), text);
      EXPECT_GT(s["confidence"].toDouble(), 75);
      EXPECT_EQ(s["forced"].toBool(), kStream[i].forced);
    }
    EXPECT_EQ(report["lowConfidence"].toArray().size(), all ? 4 : 0);
    EXPECT_EQ(report["language"].toString(), "eng");
  }
}

TEST_F(OcrCli, ForcedOnlyKeepsTheForcedSubtitles) {
  const QString srt = dir_.filePath("forced.srt");
  ASSERT_EQ(RunProgram(TIVRANO_CLI, {"ocr", sup_, "-o", srt, "--forced-only"}).exitCode, 0);
  // The kept subtitle is second in the stream but numbered 1, so numbers count what is written.
  EXPECT_EQ(ReadText(srt),
            "1\n00:00:04,111 --> 00:00:05,556\nWe waited until midnight,\nand then we went "
            "home.\n\n");
}

TEST_F(OcrCli, RefusalsSayWhy) {
  // Exit code 1 stands for a language that is not installed, and 2 for an option value the tool
  // does not accept.
  const struct {
    QStringList args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"--lang", "zzz"}, 1, "install tesseract-ocr-zzz"},
      {{"-o", "x.txt"}, 2, "OUT ends in .srt, .vtt or .ass"},
      {{"--threads", "0"}, 2, "--threads needs a number from 1"},
      {{"--low-confidence", "x"}, 2, "--low-confidence needs a number from 0 to 100"},
  };
  for (const auto& c : cases) {
    QStringList args{"ocr", sup_};
    // The case that brings its own -o gets no default, so its bad file name is the only output
    // given.
    if (!c.args.contains("-o")) args << "-o" << dir_.filePath("refused.srt");
    const ToolRun r = RunProgram(TIVRANO_CLI, args + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(dir_.filePath("refused.srt")));
  }
}

}  // namespace
}  // namespace tivrano

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come first;
  // offscreen lets the tests run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Fonts can be added only once the application object exists. The oblique face is there for the
  // italic subtitle.
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
