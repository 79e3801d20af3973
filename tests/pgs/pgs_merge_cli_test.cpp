// tivrano-cli merge into Blu-ray PGS, two PGS streams built from known pictures: ffmpeg's
// screen of the merged stream at the middle of every stretch is its screens of the two
// inputs composed (the secondary moved by the offset, over the primary), every pixel in its
// own language's colour; each stretch with both is two objects where they are apart, one
// where a fixed offset makes them overlap, and the tool says how many. A VobSub secondary
// keeps its DVD colours on a PGS primary's frame. What the PGS merge cannot write is refused
// before anything is.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ffmpeg_screens.h"
#include "pgs_builder.h"
#include "support/screen.h"
#include "support/spu_builder.h"

using namespace tivrano::testing;

namespace {

constexpr int kW = 1920, kH = 1080;

struct CliRun {
  int exitCode = -1;
  std::string out, err;
};

CliRun RunCli(const QStringList& args) {
  QProcess p;
  p.start(TIVRANO_CLI, args);
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

void WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The secondary's colours: the same indices as the primary's entries, other colours.
const std::vector<PgsEntry> kSecondaryPalette = {{1, 210, 16, 146, 255}, {2, 82, 240, 90, 255},
                                                 {3, 145, 34, 54, 180},  {4, 41, 240, 110, 255},
                                                 {5, 170, 166, 16, 90},  {255, 16, 128, 128, 0}};

// Primary: two subtitles at the foot of the frame; secondary: two that cross them in time and
// stand where they do, so that only an offset keeps them apart. Times in whole milliseconds,
// which Matroska keeps.
std::vector<uint8_t> Primary() {
  PgsStreamBuilder b(kW, kH);
  b.Show(90000, {{PgsPlace(0, 0, 100, 900), BandedBitmap(600, 80, 1)}}, SamplePgsPalette())
      .Clear(270000);
  b.Show(360000, {{PgsPlace(0, 0, 700, 940), BandedBitmap(500, 60, 2)}}, SamplePgsPalette())
      .Clear(450000);
  return b.Bytes();
}

std::vector<uint8_t> Secondary() {
  PgsStreamBuilder b(kW, kH);
  b.Show(180000, {{PgsPlace(0, 0, 200, 910, true), BandedBitmap(500, 70, 3, 5, 3)}},
         kSecondaryPalette)
      .Clear(360000);
  b.Show(405000, {{PgsPlace(0, 0, 650, 950), BandedBitmap(400, 60, 4, 7, 2)}}, kSecondaryPalette)
      .Clear(495000);
  return b.Bytes();
}

// The stretches: [start, end) and whether both languages show.
struct Stretch {
  int64_t start, end;
  bool both;
};
const Stretch kStretches[] = {{90000, 180000, false},  {180000, 270000, true},
                              {270000, 360000, false}, {360000, 405000, false},
                              {405000, 450000, true},  {450000, 495000, false}};

// ffmpeg's screen on show at t: the last one drawn at or before it.
const std::vector<uint8_t>& ScreenAt(const std::map<int64_t, std::vector<uint8_t>>& screens,
                                     int64_t t) {
  static const std::vector<uint8_t> none(static_cast<size_t>(kW) * kH * 4, 0);
  auto it = screens.upper_bound(t);
  return it == screens.begin() ? none : std::prev(it)->second;
}

// primary with secondary moved down by offset drawn over it where it is visible.
std::vector<uint8_t> Composed(const std::vector<uint8_t>& primary,
                              const std::vector<uint8_t>& secondary, int offset) {
  std::vector<uint8_t> out = primary;
  for (int y = 0; y < kH; ++y) {
    const int from = y - offset;
    if (from < 0 || from >= kH) continue;
    for (int x = 0; x < kW; ++x) {
      const size_t s = (static_cast<size_t>(from) * kW + x) * 4;
      if (secondary[s + 3] == 0) continue;
      std::copy_n(secondary.begin() + static_cast<std::ptrdiff_t>(s), 4,
                  out.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(y) * kW + x) * 4));
    }
  }
  return out;
}

int Differing(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& expected) {
  int differing = 0;
  for (size_t k = 0; k < static_cast<size_t>(kW) * kH; ++k) {
    const uint32_t a = ScreenWord(ours, k), b = ScreenWord(expected, k);
    if (a != b && differing++ < 3)
      ADD_FAILURE() << "pixel " << k % kW << "," << k / kW << ": merged " << std::hex << a
                    << ", inputs " << b;
  }
  return differing;
}

// The object count of each composition segment that shows something, by its time.
std::map<uint32_t, int> ObjectCounts(const QByteArray& bytes) {
  std::map<uint32_t, int> counts;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
  for (qsizetype at = 0; at + 13 <= bytes.size();) {
    const uint32_t pts = uint32_t{p[at + 2]} << 24 | uint32_t{p[at + 3]} << 16 |
                         uint32_t{p[at + 4]} << 8 | p[at + 5];
    const int size = p[at + 11] << 8 | p[at + 12];
    if (p[at + 10] == 0x16 && size >= 11 && at + 13 + size <= bytes.size() && p[at + 13 + 10] > 0)
      counts[pts] = p[at + 13 + 10];
    at += 13 + size;
  }
  return counts;
}

class PgsMergeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
      GTEST_SKIP() << "ffmpeg is not installed";
    WriteFile(d_ + "/p.sup", Primary());
    WriteFile(d_ + "/s.sup", Secondary());
    std::string log;
    primary_ = FfmpegScreens(d_, kW, kH, &log, "p.sup");
    ASSERT_FALSE(primary_.empty()) << log;
    secondary_ = FfmpegScreens(d_, kW, kH, &log, "s.sup");
    ASSERT_FALSE(secondary_.empty()) << log;
  }

  // The merged stream's screens against the inputs' at the middle of every stretch.
  void ExpectInputsComposed(const QString& name, int offset) {
    std::string log;
    const auto merged = FfmpegScreens(d_, kW, kH, &log, name);
    ASSERT_FALSE(merged.empty()) << log;
    for (const Stretch& s : kStretches) {
      const int64_t middle = (s.start + s.end) / 2;
      SCOPED_TRACE(middle);
      EXPECT_EQ(Differing(ScreenAt(merged, middle), Composed(ScreenAt(primary_, middle),
                                                             ScreenAt(secondary_, middle), offset)),
                0);
    }
    // Cleared at the last end, and nothing after it (ffmpeg's closing frame included).
    ASSERT_EQ(merged.count(495000), 1u);
    for (auto it = merged.find(495000); it != merged.end(); ++it)
      EXPECT_EQ(Differing(it->second, ScreenAt(primary_, 495000)), 0) << it->first;
  }

  QTemporaryDir dir_;
  const QString d_ = dir_.path();
  std::map<int64_t, std::vector<uint8_t>> primary_, secondary_;
};

// A PGS primary merges as PGS by default; the automatic offset keeps the languages apart, so
// each stretch with both shows two objects.
TEST_F(PgsMergeCli, AutoOffsetGivesEachLanguageAnObjectInItsOwnColours) {
  const CliRun r = RunCli(
      {"merge", d_ + "/p.sup", d_ + "/s.sup", "-o", d_ + "/m.sup", "--offset", "auto", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(json["segments"].toInt(), 6) << r.out;
  EXPECT_EQ(json["twoObjects"].toInt(), 2);
  EXPECT_EQ(json["composed"].toInt(), 0);
  const int offset = json["offset"].toInt();
  EXPECT_LT(offset, 0);
  EXPECT_NE(r.err.find("6 display sets written: 2 with both languages as objects of their own"),
            std::string::npos)
      << r.err;
  const std::map<uint32_t, int> counts = ObjectCounts(ReadAll(d_ + "/m.sup"));
  for (const Stretch& s : kStretches)
    EXPECT_EQ(counts.at(static_cast<uint32_t>(s.start)), s.both ? 2 : 1) << s.start;
  ExpectInputsComposed("m.sup", offset);
}

// A fixed offset at which the pictures overlap: those stretches become one object, the
// secondary drawn over the primary, and the tool says how many.
TEST_F(PgsMergeCli, OverlappingPicturesAtAFixedOffsetBecomeOneObject) {
  const CliRun r = RunCli({"merge", d_ + "/p.sup", d_ + "/s.sup", "-o", d_ + "/m.sup", "--offset",
                           "-20", "--format", "pgs"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("2 segments composed into one object because the two pictures overlap"),
            std::string::npos)
      << r.err;
  const std::map<uint32_t, int> counts = ObjectCounts(ReadAll(d_ + "/m.sup"));
  for (const Stretch& s : kStretches) EXPECT_EQ(counts.at(static_cast<uint32_t>(s.start)), 1);
  ExpectInputsComposed("m.sup", -20);
}

// The merge into Matroska goes through mkvmerge as a DVD merge's does: an S_HDMV/PGS track
// whose bytes mkvextract gives back as the .sup merge writes them, and with --mux-into the
// film's new default subtitle track.
TEST_F(PgsMergeCli, MatroskaOutputIsAnHdmvPgsTrackOfTheSameStream) {
  for (const char* tool : {"mkvmerge", "mkvextract"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const QStringList inputs = {"merge", d_ + "/p.sup", d_ + "/s.sup", "--offset", "auto"};
  ASSERT_EQ(RunCli(inputs + QStringList{"-o", d_ + "/m.sup"}).exitCode, 0);
  QFile srt(d_ + "/t.srt");
  ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
  srt.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
  srt.close();
  QProcess mux;
  mux.setWorkingDirectory(d_);
  mux.start("mkvmerge", {"-q", "-o", "film.mkv", "t.srt"});
  mux.waitForFinished(60000);
  ASSERT_LE(mux.exitCode(), 1);
  for (const QStringList& out :
       {QStringList{"-o", d_ + "/m.mkv"},
        QStringList{"-o", d_ + "/dual.mkv", "--mux-into", d_ + "/film.mkv"}}) {
    SCOPED_TRACE(out.join(' ').toStdString());
    const CliRun r = RunCli(inputs + out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QProcess json;
    json.start("mkvmerge", {"-J", out[1]});
    json.waitForFinished(60000);
    const QJsonObject info = QJsonDocument::fromJson(json.readAllStandardOutput()).object();
    const QJsonArray tracks = info["tracks"].toArray();
    const QJsonObject last = tracks.last().toObject();
    EXPECT_EQ(last["properties"].toObject()["codec_id"].toString(), "S_HDMV/PGS");
    EXPECT_EQ(tracks.size(), out.size() == 2 ? 1 : 2);
    if (out.size() > 2) {
      EXPECT_TRUE(last["properties"].toObject()["default_track"].toBool());
    }
    QProcess extract;
    extract.setWorkingDirectory(d_);
    extract.start("mkvextract", {out[1], "tracks", QString("%1:x.sup").arg(last["id"].toInt())});
    extract.waitForFinished(60000);
    EXPECT_TRUE(ReadAll(d_ + "/x.sup") == ReadAll(d_ + "/m.sup"));
  }
}

// A DVD picture on the PGS primary's frame: ffmpeg's screen of a VobSub pair (w x h) drawn at
// the frame's top left, moved down by offset, over the primary's screen.
std::vector<uint8_t> ComposedOnFrame(const std::vector<uint8_t>& primary,
                                     const std::vector<uint8_t>& dvd, int w, int h, int offset) {
  std::vector<uint8_t> placed(static_cast<size_t>(kW) * kH * 4, 0);
  for (int y = 0; y < h; ++y)
    std::copy_n(dvd.begin() + static_cast<std::ptrdiff_t>(y) * w * 4, w * 4,
                placed.begin() + static_cast<std::ptrdiff_t>(y) * kW * 4);
  return Composed(primary, placed, offset);
}

// The pixels that differ beyond the limited range's rounding (opacity exact).
int DifferingRounded(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& expected) {
  int differing = 0;
  for (size_t k = 0; k < static_cast<size_t>(kW) * kH; ++k) {
    const uint8_t* a = ours.data() + k * 4;
    const uint8_t* b = expected.data() + k * 4;
    bool same = a[3] == b[3];
    for (int c = 0; c < 3 && same && a[3] != 0; ++c) same = std::abs(a[c] - b[c]) <= 2;
    if (!same && differing++ < 3)
      ADD_FAILURE() << "pixel " << k % kW << "," << k / kW << ": merged " << std::hex
                    << ScreenWord(ours, k) << ", inputs " << ScreenWord(expected, k);
  }
  return differing;
}

// A PGS primary with a VobSub secondary (SPUs made by hand, wrapped by the independent
// converter): the merge is on the primary's own frame, the DVD pictures in their own four
// colours as ffmpeg draws the pair, the PGS ones as ffmpeg draws the primary.
TEST(PgsMergeMixed, APgsPrimaryWithAVobSubSecondary) {
  for (const char* tool : {"ffmpeg", "python3"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QTemporaryDir dir;
  const QString d = dir.path();
  PgsStreamBuilder p(kW, kH);
  p.Show(45000, {{PgsPlace(0, 0, 100, 900), BandedBitmap(600, 80, 1)}}, SamplePgsPalette())
      .Clear(180000);
  p.Show(300000, {{PgsPlace(0, 0, 700, 940), BandedBitmap(500, 60, 2)}}, SamplePgsPalette())
      .Clear(405000);
  WriteFile(d + "/p.sup", p.Bytes());
  std::vector<uint8_t> dvd;
  for (const auto& [start, delay, seed] :
       {std::tuple{90000, 150, 3u}, std::tuple{360000, 100, 4u}}) {
    tivrano::testing::SpuDescription spu;
    const tivrano::testing::Fields f = tivrano::testing::RandomFields(seed, 300, 40, {0, 1, 2, 3});
    spu.top = f.top;
    spu.bottom = f.bottom;
    spu.x1 = 100;
    spu.x2 = 399;
    spu.y1 = 400;
    spu.y2 = 439;
    spu.stopDelay = static_cast<uint16_t>(delay);
    tivrano::testing::Append(dvd, tivrano::testing::BuildPacket(start, BuildSpu(spu)));
  }
  WriteFile(d + "/dvd.sup", dvd);
  QProcess wrap;
  wrap.start("python3", {TIVRANO_SOURCE_DIR "/scripts/peers/sup2vobsub", d + "/dvd.sup", d + "/v",
                         "--size", "720x576"});
  wrap.waitForFinished(60000);
  ASSERT_EQ(wrap.exitCode(), 0) << wrap.readAllStandardError().toStdString();

  const CliRun r = RunCli({"merge", d + "/p.sup", d + "/v.idx", "-o", d + "/m.sup", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(json["frame"].toString(), "1920x1080");
  EXPECT_EQ(json["twoObjects"].toInt(), 2);
  const int offset = json["offset"].toInt();
  std::string log;
  const auto merged = FfmpegScreens(d, kW, kH, &log, "m.sup");
  ASSERT_FALSE(merged.empty()) << log;
  const auto primary = FfmpegScreens(d, kW, kH, &log, "p.sup");
  ASSERT_FALSE(primary.empty()) << log;
  const auto secondary = FfmpegScreens(d, 720, 576, &log, "v.idx");
  ASSERT_FALSE(secondary.empty()) << log;
  // The stretches' middles; each at least half a second from an end, which ffmpeg counts in
  // 1024-tick delays.
  for (const int64_t middle : {67500, 135000, 210000, 330000, 382500, 432500}) {
    SCOPED_TRACE(middle);
    EXPECT_EQ(DifferingRounded(ScreenAt(merged, middle),
                               ComposedOnFrame(ScreenAt(primary, middle),
                                               ScreenAt(secondary, middle), 720, 576, offset)),
              0);
  }
}

struct Refusal {
  const char* name;
  QStringList args;  // after "merge": p.sup and s.sup (PGS) and d.sup (DVD) in the test's folder
  int exitCode;
  const char* says;
};

class PgsMergeRefusal : public ::testing::TestWithParam<Refusal> {};

// Refused before anything is written.
TEST_P(PgsMergeRefusal, SaysWhyAndWritesNothing) {
  QTemporaryDir dir;
  const QString d = dir.path();
  WriteFile(d + "/p.sup", Primary());
  WriteFile(d + "/s.sup", Secondary());
  WriteFile(d + "/d.sup", BuildPacket(90000, BuildSpu({})));
  QStringList args = {"merge"};
  for (const QString& a : GetParam().args) args << (a.contains('.') ? d + "/" + a : a);
  const CliRun r = RunCli(args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode);
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_FALSE(QFile::exists(d + "/m.idx"));
  EXPECT_FALSE(QFile::exists(d + "/m.sup"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgsMergeRefusal,
    ::testing::Values(
        Refusal{"format_other",
                {"p.sup", "s.sup", "-o", "m.sup", "--format", "dvd"},
                2,
                "--format is pgs"},
        Refusal{"format_into_vobsub",
                {"p.sup", "s.sup", "-o", "m.idx", "--format", "pgs"},
                2,
                "--format pgs needs an OUT ending in .sup or .mkv"},
        Refusal{
            "pgs_primary_into_vobsub",
            {"p.sup", "s.sup", "-o", "m.idx"},
            1,
            "is not a DVD stream: it merges as Blu-ray PGS, into an OUT ending in .sup or .mkv"},
        Refusal{"pgs_secondary_under_dvd",
                {"d.sup", "s.sup", "-o", "m.sup"},
                1,
                "s.sup is not a DVD stream: a DVD primary merges with it as Blu-ray PGS, with "
                "--format pgs"},
        Refusal{"paired_timing",
                {"p.sup", "s.sup", "-o", "m.sup", "--timing", "paired"},
                1,
                "(this is a Blu-ray PGS stream, not a DVD SUP stream)"}),
    [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

}  // namespace
