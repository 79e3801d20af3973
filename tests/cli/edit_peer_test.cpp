// tivrano-cli's edits of times against the independent tools: a stream made by spumux
// (wrapped as a VobSub pair by scripts/peers/sup2vobsub) retimed, cut and joined, its times
// read back by ffprobe to the millisecond and its pictures by spuunmux; a SUP shifted changes
// only its time stamps; a PGS stream retimed and drawn by ffmpeg. Skipped with a message when a
// tool is missing.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <filesystem>

#include "ffmpeg_screens.h"
#include "pgs_builder.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::ReadBytes;
using testing::RunCli;
using testing::TempDir;

const QString kPeers = QStringLiteral(TIVRANO_SOURCE_DIR "/scripts/peers/");

struct Tool {
  int code = -1;
  std::string out, err;
};

Tool RunTool(const QString& program, const QStringList& args, const std::string& dir) {
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir));
  p.start(program, args);
  Tool t;
  if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit) return t;
  t.code = p.exitCode();
  t.out = p.readAllStandardOutput().toStdString();
  t.err = p.readAllStandardError().toStdString();
  return t;
}

#define REQUIRE_TOOLS(...)                                          \
  for (const char* tool : {__VA_ARGS__}) {                          \
    if (QStandardPaths::findExecutable(tool).isEmpty())             \
      GTEST_SKIP() << tool << " not installed: peer check skipped"; \
  }

// The spumux stream: start and end in milliseconds.
struct Span {
  int64_t start, end;
};
const std::vector<Span> kSpumuxTimes = {{1000, 2000}, {3000, 4000}, {6000, 6200}, {8000, 9500}};

// A full-frame picture: a white box with a black border somewhere of its own.
QImage Picture(int k) {
  QImage img(720, 576, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.fillRect(80 + 40 * k, 420 - 30 * k, 220, 44, Qt::black);
  p.fillRect(84 + 40 * k, 424 - 30 * k, 212, 36, Qt::white);
  return img;
}

QString Clock(int64_t ms) {
  return QString("00:00:%1.%2").arg(ms / 1000, 2, 10, QChar('0')).arg(ms % 1000, 3, 10, QChar('0'));
}

// x.sup by spumux, and the pair x.idx / x.sub wrapped around its SPUs.
bool MakeSpumuxStream(const TempDir& dir, std::string* log) {
  QString xml = "<subpictures>\n  <stream>\n";
  for (size_t k = 0; k < kSpumuxTimes.size(); ++k) {
    const QString png = QString("p%1.png").arg(k);
    if (!Picture(static_cast<int>(k)).save(QString::fromStdString(dir.File(png.toStdString()))))
      return false;
    xml += QString("    <spu start=\"%1\" end=\"%2\" image=\"%3\" xoffset=\"0\" yoffset=\"0\"/>\n")
               .arg(Clock(kSpumuxTimes[k].start), Clock(kSpumuxTimes[k].end), png);
  }
  dir.WriteText("x.xml", (xml + "  </stream>\n</subpictures>\n").toStdString());
  const Tool mux =
      RunTool("python3", {kPeers + "spumux-sup", "--align-start", "x.xml", "x.sup"}, dir.path());
  const Tool wrap = RunTool("python3", {kPeers + "sup2vobsub", "x.sup", "x"}, dir.path());
  *log = mux.err + wrap.err;
  return mux.code == 0 && wrap.code == 0;
}

// "key=value" of one compact ffprobe line.
int64_t Field(const std::string& line, const std::string& key) {
  const size_t at = line.find("|" + key + "=");
  if (at == std::string::npos) return INT64_MIN;
  return std::stoll(line.substr(at + key.size() + 2));
}

// ffprobe's start (ms, from the pts in microseconds) and duration (ms) of every subtitle.
std::vector<Span> FfprobeTimes(const TempDir& dir, const std::string& idx) {
  const Tool probe = RunTool("ffprobe",
                             {"-v", "error", "-select_streams", "s:0", "-show_frames", "-of",
                              "compact", QString::fromStdString(idx)},
                             dir.path());
  std::vector<Span> out;
  size_t from = 0;
  for (size_t at; (at = probe.out.find('\n', from)) != std::string::npos; from = at + 1) {
    const std::string line = probe.out.substr(from, at - from);
    const int64_t us = Field(line, "pts");
    out.push_back({(us + 500) / 1000, (us + 500) / 1000 + Field(line, "end_display_time")});
  }
  return out;
}

struct PeerCase {
  const char* name;
  std::vector<std::string> args;  // "IN" stands for spumux's pair, "OUT" for the one written
  std::vector<Span> want;         // ms
  size_t firstPicture = 0;        // spumux's picture that OUT's first one is
};

class EditPeers : public ::testing::TestWithParam<PeerCase> {};

// Starts to the millisecond; ends within one 1024-tick unit (11.4 ms), the delays' grid.
TEST_P(EditPeers, FfprobeReadsTheTimesAndSpuunmuxThePictures) {
  REQUIRE_TOOLS("spumux", "spuunmux", "ffmpeg", "ffprobe", "python3");
  TempDir dir;
  std::string log;
  ASSERT_TRUE(MakeSpumuxStream(dir, &log)) << log;
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args) {
    if (a == "IN") a = dir.File("x.idx");
    if (a == "OUT") a = dir.File("y.idx");
  }
  const auto r = RunCli(args);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Span> got = FfprobeTimes(dir, dir.File("y.idx"));
  const std::vector<Span>& want = GetParam().want;
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE("subtitle " + std::to_string(k + 1));
    EXPECT_LE(std::llabs(got[k].start - want[k].start), 1) << got[k].start;
    EXPECT_LE(std::llabs(got[k].end - want[k].end), 12) << got[k].end;
  }
  // spuunmux draws the pictures as it draws spumux's own (a join's second half again).
  for (const char* sub : {"x", "y"}) {
    QDir(QString::fromStdString(dir.path())).mkdir(sub);
    ASSERT_EQ(RunTool("spuunmux", {"-o", QString("%1/s").arg(sub), QString("%1.sub").arg(sub)},
                      dir.path())
                  .code,
              0);
  }
  const size_t skipped = GetParam().firstPicture;
  for (size_t k = 0; k < want.size(); ++k) {
    const QString png =
        QString("/s%1.png").arg((k + skipped) % kSpumuxTimes.size(), 5, 10, QChar('0'));
    const QString made = QString("/s%1.png").arg(k, 5, 10, QChar('0'));
    const QImage a(QString::fromStdString(dir.File("x")) + png);
    const QImage b(QString::fromStdString(dir.File("y")) + made);
    ASSERT_FALSE(a.isNull()) << png.toStdString();
    EXPECT_EQ(a, b) << png.toStdString();
  }
}

// 25 fps film at 23.976: times * 25 * 1001 / 24000. Sync 1 -> 2 s, 4 -> 17 s: 2 + (t - 1) * 15/7.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditPeers,
    ::testing::Values(
        PeerCase{"shift",
                 {"retime", "IN", "-o", "OUT", "--shift", "+2.5"},
                 {{3500, 4500}, {5500, 6500}, {8500, 8700}, {10500, 12000}}},
        PeerCase{"shift_a_range",
                 {"retime", "IN", "-o", "OUT", "--shift", "-00:00:00.500", "--subtitles", "2-"},
                 {{1000, 2000}, {2500, 3500}, {5500, 5700}, {7500, 9000}}},
        PeerCase{"fps",
                 {"retime", "IN", "-o", "OUT", "--fps", "25:23.976"},
                 {{1043, 2085}, {3128, 4171}, {6256, 6465}, {8342, 9906}}},
        PeerCase{"sync",
                 {"retime", "IN", "-o", "OUT", "--sync", "1=00:00:02", "4=17"},
                 {{2000, 4143}, {6286, 8429}, {12714, 13143}, {17000, 20214}}},
        PeerCase{"min_duration",
                 {"retime", "IN", "-o", "OUT", "--min-duration", "700"},
                 {{1000, 2000}, {3000, 4000}, {6000, 6700}, {8000, 9500}}},
        PeerCase{
            "fix_overlaps",
            {"retime", "IN", "-o", "OUT", "--shift", "2.5", "--subtitles", "2", "--fix-overlaps"},
            {{1000, 2000}, {5500, 6000}, {6000, 6200}, {8000, 9500}}},
        PeerCase{"cut_rebased",
                 {"cut", "IN", "-o", "OUT", "--from", "2.5", "--to", "00:00:07"},
                 {{500, 1500}, {3500, 3700}},
                 1},
        PeerCase{"cut_keeping_times",
                 {"cut", "IN", "-o", "OUT", "--from", "2.5", "--to", "7", "--keep-times"},
                 {{3000, 4000}, {6000, 6200}},
                 1},
        PeerCase{"cut_up_to_a_start", {"cut", "IN", "-o", "OUT", "--to", "3"}, {{1000, 2000}}},
        PeerCase{"join_after_a_gap",
                 {"join", "IN", "IN", "-o", "OUT", "--gap", "1"},
                 {{1000, 2000},
                  {3000, 4000},
                  {6000, 6200},
                  {8000, 9500},
                  {10500, 11500},
                  {12500, 13500},
                  {15500, 15700},
                  {17500, 19000}}}),
    [](const ::testing::TestParamInfo<PeerCase>& c) { return std::string(c.param.name); });

// A shifted SUP differs from spumux's only in the packets' 8 time stamp bytes.
TEST(EditPeers, ShiftChangesOnlyTimeStamps) {
  REQUIRE_TOOLS("spumux", "ffmpeg", "python3");
  TempDir dir;
  std::string log;
  ASSERT_TRUE(MakeSpumuxStream(dir, &log)) << log;
  const auto r = RunCli({"retime", dir.File("x.sup"), "-o", dir.File("y.sup"), "--shift", "-0.75"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<uint8_t> a = ReadBytes(dir.File("x.sup")), b = ReadBytes(dir.File("y.sup"));
  ASSERT_EQ(a.size(), b.size());
  size_t packets = 0;
  for (size_t at = 0; at + 12 <= a.size(); at += 10 + (a[at + 10] << 8 | a[at + 11]), ++packets) {
    int64_t pa = 0, pb = 0;
    for (int k = 7; k >= 0; --k) {
      pa = pa << 8 | a[at + 2 + k];
      pb = pb << 8 | b[at + 2 + k];
    }
    EXPECT_EQ(pb, pa - 67500) << "packet at " << at;
    const size_t next = std::min(a.size(), at + 10 + (a[at + 10] << 8 | a[at + 11]));
    EXPECT_TRUE(std::equal(a.begin() + at, a.begin() + at + 2, b.begin() + at));
    EXPECT_TRUE(std::equal(a.begin() + at + 10, a.begin() + next, b.begin() + at + 10))
        << "SPU at " << at << " changed";
  }
  EXPECT_EQ(packets, kSpumuxTimes.size());
}

// ffmpeg draws the retimed PGS stream's screens at the new times, each as it drew it before.
TEST(EditPeers, FfmpegDrawsAPgsStreamAtItsNewTimes) {
  REQUIRE_TOOLS("ffmpeg");
  const auto& palette = testing::SamplePgsPalette();
  testing::PgsStreamBuilder b(1280, 720);
  b.Show(90000, {{testing::PgsPlace(0, 0, 200, 600), testing::BandedBitmap(300, 40, 1)}}, palette)
      .Clear(270000);
  b.Show(450000, {{testing::PgsPlace(0, 0, 300, 500), testing::BandedBitmap(200, 60, 2)}}, palette)
      .Clear(540000);
  TempDir dir;
  dir.Write("s.sup", b.Bytes());
  const auto r = RunCli({"retime", dir.File("s.sup"), "-o", dir.File("t.sup"), "--shift", "+1.25",
                         "--subtitles", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string log;
  const QString folder = QString::fromStdString(dir.path());
  const auto before = testing::FfmpegScreens(folder, 1280, 720, &log, "s.sup");
  ASSERT_FALSE(before.empty()) << log;
  const auto after = testing::FfmpegScreens(folder, 1280, 720, &log, "t.sup");
  std::string keys;
  for (const auto& [pts, screen] : before) keys += " " + std::to_string(pts);
  keys += " /";
  for (const auto& [pts, screen] : after) keys += " " + std::to_string(pts);
  ASSERT_EQ(after.size(), before.size()) << keys;
  for (const auto& [pts, screen] : before) {
    // ffmpeg also gives the screen of the tick before each change: subtitle 2 is all past 4 s.
    const int64_t moved = pts >= 360000 ? pts + 112500 : pts;
    ASSERT_EQ(after.count(moved), 1u) << "no screen at " << moved << ":" << keys;
    EXPECT_TRUE(after.at(moved) == screen) << "screen at " << moved;
  }
}

}  // namespace
}  // namespace tivrano
