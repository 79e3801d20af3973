// convert --format pgs end to end: DVD streams written as Blu-ray PGS, read back by ffmpeg's
// pgssub decoder and compared with ffmpeg's dvdsub decode of the same SPUs (wrapped as a
// VobSub pair by the independent converter); the Matroska track checked with mkvtoolnix.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ffmpeg_screens.h"
#include "support/shared_samples.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::FfmpegScreens;
using testing::TempDir;

struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

ToolRun RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  ToolRun r;
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return r;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

ToolRun RunCli(const QStringList& args) { return RunProgram(TIVRANO_CLI, args); }

bool Have(std::initializer_list<const char*> tools, std::string* missing) {
  for (const char* t : tools) {
    if (QStandardPaths::findExecutable(t).isEmpty()) {
      *missing = std::string(t) + " is not installed";
      return false;
    }
  }
  return true;
}

// The start-up palette, which convert draws a DVD stream without a palette of its own with.
const char* const kStartupPalette =
    "000000 03fdfb ffffff 02fc02 fdff04 fc5efc 9496f0 fb63fb "
    "fc9696 96fd96 9496fb fb96fd 828282 000000 000000 000000\n";

struct Times {
  int64_t start, end;
};

std::vector<Times> ListedTimes(const std::string& input) {
  const ToolRun r = RunCli({"list", QString::fromStdString(input), "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<Times> out;
  const QJsonArray packets =
      QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["packets"].toArray();
  for (const auto& v : packets) {
    const QJsonObject p = v.toObject();
    if (!p["accepted"].toBool()) continue;
    out.push_back(
        {p["start"].toObject()["ticks"].toInteger(), p["end"].toObject()["ticks"].toInteger()});
  }
  return out;
}

int Channel(const uint8_t* px, int c) { return px[c]; }

struct SampleCase {
  const char* name;
  bool shared;  // in ../shared/samples, else bundled
  const char* file;
  int width, height;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class PgsOut : public ::testing::TestWithParam<SampleCase> {};

// Every subtitle as ffmpeg draws the PGS output at its start equals ffmpeg's drawing of the
// DVD stream there (opacity exact, colour within the limited range's rounding), and the
// screen is empty at each end that no next subtitle takes over (the ends as Tivrano counts
// them: the DVD stream's own end 2.3 % later in ffmpeg's 1024-tick delays).
TEST_P(PgsOut, FfmpegDrawsTheDvdPicturesAtTheirTimes) {
  std::string missing;
  if (!Have({"ffmpeg", "python3"}, &missing)) GTEST_SKIP() << missing;
  const SampleCase c = GetParam();
  const std::string input = c.shared ? std::string(TIVRANO_SHARED_SAMPLES) + "/" + c.file
                                     : std::string(TIVRANO_SAMPLES_DIR) + "/" + c.file;
  if (c.shared) TIVRANO_NEED_SHARED_GTEST(input);
  TempDir dir;
  const QString d = QString::fromStdString(dir.path());
  const ToolRun converted =
      RunCli({QString("convert"), QString::fromStdString(input), d + "/p.sup", "--format", "pgs"});
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  dir.WriteText("palette.txt", kStartupPalette);
  const QString size = QString("%1x%2").arg(c.width).arg(c.height);
  ASSERT_EQ(RunProgram("python3", {TIVRANO_SOURCE_DIR "/scripts/peers/sup2vobsub",
                                   QString::fromStdString(input), d + "/v", "--palette",
                                   d + "/palette.txt", "--size", size})
                .exitCode,
            0);
  std::string log;
  const auto pgs = FfmpegScreens(d, c.width, c.height, &log, "p.sup");
  ASSERT_FALSE(pgs.empty()) << log;
  const auto dvd = FfmpegScreens(d, c.width, c.height, &log, "v.idx");
  ASSERT_FALSE(dvd.empty()) << log;

  const std::vector<Times> times = ListedTimes(input);
  ASSERT_FALSE(times.empty());
  const size_t pixels = static_cast<size_t>(c.width) * c.height;
  for (size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(i);
    const auto ours = pgs.find(times[i].start);
    ASSERT_NE(ours, pgs.end()) << "the PGS output shows nothing at " << times[i].start;
    // The .idx of the pair keeps whole milliseconds.
    const auto theirs = dvd.lower_bound(times[i].start - 90);
    ASSERT_NE(theirs, dvd.end());
    ASSERT_LE(std::abs(theirs->first - times[i].start), 90);
    int differing = 0, shown = 0;
    for (size_t k = 0; k < pixels; ++k) {
      const uint8_t* a = ours->second.data() + k * 4;
      const uint8_t* b = theirs->second.data() + k * 4;
      bool same = a[3] == b[3];
      for (int ch = 0; ch < 3 && same && a[3] != 0; ++ch)
        same = std::abs(Channel(a, ch) - Channel(b, ch)) <= 2;
      shown += a[3] != 0;
      // ffmpeg ends a subtitle without a stop time at once; Tivrano shows it to the next.
      if (!same && times[i].end > times[i].start && differing++ < 3)
        ADD_FAILURE() << "pixel " << k % c.width << "," << k / c.width << ": PGS rgba " << int(a[0])
                      << " " << int(a[1]) << " " << int(a[2]) << " " << int(a[3]) << ", DVD "
                      << int(b[0]) << " " << int(b[1]) << " " << int(b[2]) << " " << int(b[3]);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(shown, 0);
    const bool replaced = i + 1 < times.size() && times[i + 1].start <= times[i].end;
    if (replaced || times[i].end <= times[i].start) continue;
    const auto cleared = pgs.find(times[i].end);
    ASSERT_NE(cleared, pgs.end()) << "the PGS output is not cleared at " << times[i].end;
    for (size_t k = 0; k < pixels; ++k) ASSERT_EQ(cleared->second[k * 4 + 3], 0) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, PgsOut,
    ::testing::Values(SampleCase{"bundled_576", false, "tivrano-sample.sup", 720, 576},
                      SampleCase{"srs_example_1080", true, "srs-example.sup", 1920, 1080}),
    [](const ::testing::TestParamInfo<SampleCase>& p) { return std::string(p.param.name); });

std::vector<uint8_t> Bytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return std::vector<uint8_t>(b.begin(), b.end());
}

// The same segments, but for time stamps, which Matroska keeps in whole milliseconds.
void ExpectSameSegments(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t at = 0; at + 13 <= a.size();) {
    ASSERT_EQ(a[at], 'P');
    const auto pts = [&](const std::vector<uint8_t>& s) {
      return int64_t{s[at + 2]} << 24 | s[at + 3] << 16 | s[at + 4] << 8 | s[at + 5];
    };
    EXPECT_LE(std::abs(pts(a) - pts(b)), 45) << "segment at " << at;
    const size_t size = 13u + (a[at + 11] << 8 | a[at + 12]);
    ASSERT_LE(at + size, a.size());
    for (size_t k = at + 6; k < at + size; ++k) ASSERT_EQ(a[k], b[k]) << "byte " << k;
    at += size;
  }
}

// The codec id of the one track of file, as mkvmerge -J says; "" when it has not one track.
std::string TrackCodec(const QString& file) {
  const ToolRun j = RunProgram("mkvmerge", {"-J", file});
  EXPECT_EQ(j.exitCode, 0) << j.err;
  const QJsonArray tracks =
      QJsonDocument::fromJson(QByteArray::fromStdString(j.out)).object()["tracks"].toArray();
  if (tracks.size() != 1) return "";
  return tracks[0].toObject()["properties"].toObject()["codec_id"].toString().toStdString();
}

TEST(PgsOutMatroska, AnS_HDMV_PGSTrackThatGivesTheStreamBack) {
  std::string missing;
  if (!Have({"mkvmerge", "mkvextract"}, &missing)) GTEST_SKIP() << missing;
  TempDir dir;
  const QString d = QString::fromStdString(dir.path());
  const QString in = TIVRANO_SAMPLES_DIR "/tivrano-sample.sup";
  for (const QString& out : {d + "/p.sup", d + "/p.mkv"}) {
    const ToolRun r = RunCli({"convert", in, out, "--format", "pgs", "--fps", "25"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  EXPECT_EQ(TrackCodec(d + "/p.mkv"), "S_HDMV/PGS");
  ASSERT_EQ(RunProgram("mkvextract", {d + "/p.mkv", "tracks", "0:" + d + "/back.sup"}).exitCode, 0);
  const std::vector<uint8_t> written = Bytes(dir.File("p.sup"));
  ASSERT_GT(written.size(), 18u);
  EXPECT_EQ(written[13 + 4], 0x30);  // the first composition's frame rate: 25
  ExpectSameSegments(written, Bytes(dir.File("back.sup")));

  // Read and written again as PGS, at the rate it has: the same bytes.
  const ToolRun again = RunCli({"convert", d + "/p.sup", d + "/q.sup", "--format", "pgs"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(Bytes(dir.File("q.sup")) == written);
  // And into Matroska, as a track of its own kind.
  const ToolRun muxed = RunCli({"convert", d + "/p.sup", d + "/q.mkv", "--format", "pgs"});
  ASSERT_EQ(muxed.exitCode, 0) << muxed.err;
  EXPECT_EQ(TrackCodec(d + "/q.mkv"), "S_HDMV/PGS");
}

struct UsageCase {
  const char* name;
  std::vector<const char*> args;  // after convert IN
  const char* says;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class PgsOutUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(PgsOutUsage, IsRefusedBeforeAnythingIsWritten) {
  const UsageCase c = GetParam();
  TempDir dir;
  QStringList args{"convert", TIVRANO_SAMPLES_DIR "/tivrano-sample.sup"};
  for (const char* a : c.args)
    args << QString(a).replace("DIR", QString::fromStdString(dir.path()));
  const ToolRun r = RunCli(args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Options, PgsOutUsage,
    ::testing::Values(
        UsageCase{"unknown_format", {"DIR/o.sup", "--format", "bdn"}, "--format is pgs"},
        UsageCase{"unknown_rate",
                  {"DIR/o.sup", "--format", "pgs", "--fps", "30"},
                  "--fps is 23.976, 24, 25, 29.97, 50 or 59.94"},
        UsageCase{"rate_without_pgs", {"DIR/o.sup", "--fps", "25"}, "--fps needs --format pgs"},
        UsageCase{"vobsub_name",
                  {"DIR/o.idx", "--format", "pgs"},
                  "--format pgs needs an OUT ending in .sup or .mkv"}),
    [](const ::testing::TestParamInfo<UsageCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tivrano
