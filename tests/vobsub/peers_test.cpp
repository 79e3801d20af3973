// Written VobSub pairs and Matroska files read by the independent tools: ffprobe and ffmpeg,
// dvdauthor's spuunmux, mkvmerge and mkvextract; and files those tools made read by
// tivrano-cli. Skipped with a message when a tool is missing.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <filesystem>

#include "platform/scripted_interaction.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "support/cli_runner.h"
#include "support/shared_samples.h"
#include "support/spu_builder.h"
#include "vobsub/spu_delays.h"
#include "vobsub/vobsub.h"
#include "vobsub_fixtures.h"

namespace tivrano {
namespace {

using testing::RunCli;
using testing::TempDir;

// Runs tivrano-cli and independent programs over the same sample streams and compares what comes
// out, so that a mistake common to this project's own writer and reader still shows. Each test
// works in its own temporary folder: one side writes a file there, the other reads or rewrites it,
// and the pictures, times, reports or bytes are compared. The peer tests begin with REQUIRE_TOOLS,
// which skips them before a file is made. The last test needs no peer; it covers the refusals of
// convert and the VobSub output of merge.
const std::string kSamples = TIVRANO_SAMPLES_DIR;
const std::string kPrimary = kSamples + "/tivrano-sample.sup";
const std::string kSecondary = kSamples + "/tivrano-sample-second.sup";
const QString kPeers = QStringLiteral(TIVRANO_SOURCE_DIR "/scripts/peers/");

struct Tool {
  int code = -1;
  std::string out, err;
};

// Arguments go to the program without a shell, so blanks need no quoting. With dir set, relative
// names in args are taken from that folder. The wait ends after five minutes; a program that did
// not start, finish or exit normally gives code -1.
Tool RunTool(const QString& program, const QStringList& args, const std::string& dir = {}) {
  QProcess p;
  if (!dir.empty()) p.setWorkingDirectory(QString::fromStdString(dir));
  p.start(program, args);
  Tool t;
  if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit) {
    t.err = "did not finish";
    return t;
  }
  t.code = p.exitCode();
  t.out = p.readAllStandardOutput().toStdString();
  t.err = p.readAllStandardError().toStdString();
  return t;
}

// The first tool of names that is not installed; empty when all are.
std::string Missing(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (QStandardPaths::findExecutable(n).isEmpty()) return n;
  }
  return {};
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper the test itself would go on.
#define REQUIRE_TOOLS(...)                                                                 \
  do {                                                                                     \
    const std::string missing = Missing({__VA_ARGS__});                                    \
    if (!missing.empty()) GTEST_SKIP() << missing << " not installed: peer check skipped"; \
    if (!std::filesystem::exists(kPrimary)) GTEST_SKIP() << "no " << kPrimary;             \
  } while (0)

// A failed load is marked with EXPECT because ASSERT cannot be used in a function that returns a
// value; the store comes back either way.
SubtitleStore LoadSup(const std::string& path) {
  SubtitleStore s;
  ScriptedInteraction ui;
  EXPECT_TRUE(LoadPrimaryStream(path, s, ui, {}).Loaded()) << path;
  return s;
}

// Text counts as a line when a newline closes it, so output ending in a newline gives no empty
// last entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(text.substr(from, at - from));
  }
  return lines;
}

// "key=value" of one compact ffprobe line.
int64_t Field(const std::string& line, const std::string& key) {
  // The bar in front keeps pts from matching the end of a longer key. The value starts after the
  // bar, the key and the equals sign, and stoll stops at the next bar.
  const size_t at = line.find("|" + key + "=");
  if (at == std::string::npos) return INT64_MIN;
  return std::stoll(line.substr(at + key.size() + 2));
}

class FfprobeReads : public ::testing::TestWithParam<std::string> {};

// Count, start times within 1 ms, and durations: ffprobe counts 1024-tick units, so a
// duration comes back within half such a unit (5.7 ms) of the source's 1000-tick one.
TEST_P(FfprobeReads, CountTimesAndDurations) {
  REQUIRE_TOOLS("ffprobe");
  const std::string sup = GetParam();
  TIVRANO_NEED_SHARED_GTEST(sup);
  TempDir dir;
  const std::string idx = dir.File("x.idx");
  const auto conv = RunCli({"convert", sup, idx});
  ASSERT_EQ(conv.code, 0) << conv.err;
  const Tool probe = RunTool("ffprobe", {"-v", "error", "-select_streams", "s:0", "-show_frames",
                                         "-of", "compact", QString::fromStdString(idx)});
  ASSERT_EQ(probe.code, 0) << probe.err;
  const auto frames = Lines(probe.out);
  const SubtitleStore store = LoadSup(sup);
  ASSERT_EQ(static_cast<int>(frames.size()), store.Count());
  for (int32_t i = 0; i < store.Count(); ++i) {
    SCOPED_TRACE("subtitle " + std::to_string(i + 1));
    const int64_t us = Field(frames[i], "pts");
    EXPECT_LE(std::llabs(us - store[i].start * 1000 / 90), 1000);
    const ControlInfo info = WalkControlSequence(store.Body(i), store[i].packet.controlOffset);
    if (info.Delay == 0 || info.Delay == 0xFFFF) continue;
    const double wantMs = info.Delay * 1000.0 / 90.0;
    EXPECT_LE(std::abs(static_cast<double>(Field(frames[i], "end_display_time")) - wantMs), 6.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FfprobeReads,
    ::testing::Values(kPrimary, kSecondary, std::string(TIVRANO_SHARED_SAMPLES "/srs-example.sup")),
    [](const auto& row) {
      // gtest names allow no hyphen, so the stems cannot be used as they are. Whole stems are
      // compared, since the second sample's name begins with the first's. A further stream needs a
      // branch of its own, or its name would clash with the last.
      return std::filesystem::path(row.param).stem().string() == "tivrano-sample"
                 ? std::string("primary")
             : std::filesystem::path(row.param).stem().string() == "tivrano-sample-second"
                 ? std::string("secondary")
                 : std::string("srs_example");
    });

// Pairs as other muxers write them, made from the bundled stream's first SPUs (delays in
// VobSub units): each SPU over three PES that all carry the PTS, or a PES clock that
// restarts while the index's times go on.
testing::FixturePair PeerFixture(const std::string& layout) {
  const SubtitleStore store = LoadSup(kPrimary);
  std::vector<testing::FixtureSubtitle> subs;
  for (int32_t i = 0; i < std::min(store.Count(), 6); ++i) {
    const auto from = store.bytes.begin() + store[i].packet.offset + kPacketHeaderSize;
    std::vector<uint8_t> spu(from, from + store[i].packet.spuSize);
    ConvertSpuDelays(spu, kDelayUnitTicks, kVobSubDelayUnitTicks);
    const int64_t t = store[i].start / 90 * 90;  // what the index can say
    subs.push_back({t, t, std::move(spu), layout == "split" ? 3 : 1});
  }
  if (layout == "clock_reset") {  // the PES clock restarts at half a second from the fourth on
    for (size_t i = 3; i < subs.size(); ++i)
      subs[i].pts = subs[i].idxTicks - subs[3].idxTicks + 45000;
  }
  return testing::BuildFixturePair(subs);
}

// Start times in milliseconds: tivrano-cli's list --json, ffprobe's packets of the .idx,
// and the blocks of mkvmerge's Matroska file of the pair.
std::vector<int64_t> ListedStarts(const std::string& idx) {
  const auto r = RunCli({"list", idx, "--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<int64_t> ms;
  const QJsonArray packets =
      QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["packets"].toArray();
  for (const auto& p : packets) {
    ms.push_back((p.toObject()["start"].toObject()["ticks"].toVariant().toLongLong() + 45) / 90);
  }
  return ms;
}

std::vector<int64_t> FfprobeStarts(const std::string& idx) {
  const Tool probe = RunTool("ffprobe", {"-v", "error", "-select_streams", "s:0", "-show_packets",
                                         "-of", "compact", QString::fromStdString(idx)});
  EXPECT_EQ(probe.code, 0) << probe.err;
  std::vector<int64_t> ms;
  for (const std::string& line : Lines(probe.out)) ms.push_back(Field(line, "pts"));
  return ms;
}

std::vector<int64_t> MkvmergeStarts(const TempDir& dir, size_t count) {
  EXPECT_LE(RunTool("mkvmerge", {"-o", "x.mkv", "x.idx"}, dir.path()).code, 1);
  const Tool ext = RunTool("mkvextract", {"x.mkv", "timestamps_v2", "0:t.txt"}, dir.path());
  EXPECT_EQ(ext.code, 0) << ext.out;
  std::vector<int64_t> ms;
  const auto bytes = testing::ReadBytes(dir.File("t.txt"));
  // A header line, one line per block, then the end of the last block.
  for (const std::string& line : Lines(std::string(bytes.begin(), bytes.end()))) {
    if (!line.empty() && line[0] != '#' && ms.size() < count) ms.push_back(std::stoll(line));
  }
  return ms;
}

class PeersAgreeOnTimes : public ::testing::TestWithParam<std::string> {};

TEST_P(PeersAgreeOnTimes, ListFfprobeAndMkvmerge) {
  REQUIRE_TOOLS("ffprobe", "mkvmerge", "mkvextract");
  TempDir dir;
  const testing::FixturePair pair = PeerFixture(GetParam());
  dir.WriteText("x.idx", pair.idx);
  dir.Write("x.sub", pair.sub);
  const auto ours = ListedStarts(dir.File("x.idx"));
  const auto ffprobe = FfprobeStarts(dir.File("x.idx"));
  ASSERT_EQ(ffprobe.size(), 6u);
  EXPECT_EQ(ours, ffprobe);
  EXPECT_EQ(ours, MkvmergeStarts(dir, ffprobe.size()));
}

INSTANTIATE_TEST_SUITE_P(VobSubLayouts, PeersAgreeOnTimes,
                         ::testing::Values("split", "clock_reset"));

// spuunmux draws the same pictures from the written .sub as from the SPUs wrapped by the
// independent scripts/peers/sup2vobsub.
TEST(VobSubPeers, SpuunmuxDrawsTheSamePictures) {
  REQUIRE_TOOLS("spuunmux", "python3");
  TempDir dir;
  ASSERT_EQ(RunCli({"convert", kPrimary, dir.File("ours.idx")}).code, 0);
  const Tool wrap =
      RunTool("python3",
              {kPeers + "sup2vobsub", QString::fromStdString(kPrimary), "ref", "--rgb", "pal.rgb"},
              dir.path());
  ASSERT_EQ(wrap.code, 0) << wrap.err;
  QDir().mkpath(QString::fromStdString(dir.File("a")));
  QDir().mkpath(QString::fromStdString(dir.File("b")));
  ASSERT_EQ(RunTool("spuunmux", {"-p", "pal.rgb", "-o", "a/sub", "ours.sub"}, dir.path()).code, 0);
  ASSERT_EQ(RunTool("spuunmux", {"-p", "pal.rgb", "-o", "b/sub", "ref.sub"}, dir.path()).code, 0);
  const QStringList pngs =
      QDir(QString::fromStdString(dir.File("b"))).entryList({"*.png"}, QDir::Files, QDir::Name);
  ASSERT_EQ(pngs.size(), LoadSup(kPrimary).Count());
  for (const QString& name : pngs) {
    const QImage ours(QString::fromStdString(dir.File("a/")) + name);
    const QImage ref(QString::fromStdString(dir.File("b/")) + name);
    ASSERT_FALSE(ours.isNull()) << name.toStdString();
    EXPECT_EQ(ours.convertToFormat(QImage::Format_ARGB32),
              ref.convertToFormat(QImage::Format_ARGB32))
        << name.toStdString();
  }
}

// mkvmerge muxes the written pair; mkvextract's pair reads as the same stream; the SUP made
// from the Matroska file is the one made from the pair.
TEST(VobSubPeers, MkvmergeMuxesAndMkvextractGivesItBack) {
  REQUIRE_TOOLS("mkvmerge", "mkvextract");
  TempDir dir;
  ASSERT_EQ(RunCli({"convert", kSecondary, dir.File("x.idx"), "--lang", "fr"}).code, 0);
  const Tool mux = RunTool("mkvmerge", {"-o", "x.mkv", "x.idx"}, dir.path());
  // mkvmerge exits with 1 for warnings and 2 for errors, so 1 still means a written file.
  ASSERT_LE(mux.code, 1) << mux.out;
  const Tool ext = RunTool("mkvextract", {"x.mkv", "tracks", "0:y.idx"}, dir.path());
  ASSERT_EQ(ext.code, 0) << ext.out;
  const VobSubImage ours = ReadVobSub(dir.File("x.idx"), std::nullopt);
  const VobSubImage back = ReadVobSub(dir.File("y.idx"), std::nullopt);
  ASSERT_TRUE(ours.ok && back.ok) << back.error;
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_EQ(back.sup, ours.sup);
  EXPECT_EQ(back.palette, ours.palette);
  EXPECT_EQ(back.width, ours.width);
  EXPECT_EQ(back.height, ours.height);

  const auto tracks = RunCli({"tracks", dir.File("x.mkv")});
  EXPECT_EQ(tracks.code, 0);
  EXPECT_EQ(tracks.out, "0: VobSub, fre\n");
  ASSERT_EQ(RunCli({"convert", dir.File("x.mkv#0"), dir.File("from-mkv.sup")}).code, 0);
  ASSERT_EQ(RunCli({"convert", dir.File("x.idx"), dir.File("from-idx.sup")}).code, 0);
  EXPECT_EQ(testing::ReadBytes(dir.File("from-mkv.sup")),
            testing::ReadBytes(dir.File("from-idx.sup")));
}

// tracks names every subtitle stream with the number --track takes, and says which cannot be
// read; a Matroska file of text subtitles only is refused by the readers.
TEST(VobSubPeers, TracksListsEveryStreamAndWhatCannotBeRead) {
  REQUIRE_TOOLS("mkvmerge");
  TempDir dir;
  ASSERT_EQ(RunCli({"convert", kSecondary, dir.File("x.idx"), "--lang", "fr"}).code, 0);
  dir.WriteText("s.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
  ASSERT_LE(
      RunTool("mkvmerge", {"-o", "two.mkv", "x.idx", "--language", "0:de", "s.srt"}, dir.path())
          .code,
      1);
  ASSERT_LE(RunTool("mkvmerge", {"-o", "text.mkv", "--language", "0:de", "s.srt"}, dir.path()).code,
            1);
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"tracks", dir.File("two.mkv")},
       0,
       "0: VobSub, fre\n1: SubRip/SRT, ger (not VobSub: cannot be read)\n",
       ""},
      {{"tracks", kPrimary}, 0, kPrimary + " is a SUP file: one stream\n", ""},
      {{"tracks", dir.File("x.idx")}, 0, "0: fr, 5 subtitles\n", ""},
      {{"convert", dir.File("text.mkv"), dir.File("o.sup")},
       1,
       "",
       "Error: " + dir.File("text.mkv") + " has no VobSub subtitle track (0: SubRip/SRT, ger)\n"},
  };
  for (const auto& c : cases) {
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
  }
}

// The plain grey 0x404040 is the background that Marked measures against; if one changes, the
// other must follow.
std::string MakeVideo(const TempDir& dir, int seconds) {
  const std::string video = dir.File("video.mkv");
  const Tool t = RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                    QString("color=c=0x404040:s=720x576:r=25:d=%1").arg(seconds),
                                    "-c:v", "mpeg4", "-q:v", "2", QString::fromStdString(video)});
  EXPECT_EQ(t.code, 0) << t.err;
  return video;
}

// Pixels of img inside the rectangle that differ clearly from the grey background.
int Marked(const QImage& img, int x1, int y1, int x2, int y2) {
  int n = 0;
  // The corners are inclusive and clipped to the picture, so a rectangle partly outside is counted
  // for the part inside.
  for (int y = std::max(0, y1); y <= std::min(img.height() - 1, y2); ++y) {
    for (int x = std::max(0, x1); x <= std::min(img.width() - 1, x2); ++x) {
      const QRgb c = img.pixel(x, y);
      // A sum of 60 over the three channels, such as 20 in each, still passes as background, which
      // leaves room for the noise of lossy coding.
      if (std::abs(qRed(c) - 0x40) + std::abs(qGreen(c) - 0x40) + std::abs(qBlue(c) - 0x40) > 60)
        ++n;
    }
  }
  return n;
}

// A film with two languages as VobSub tracks; their merge, muxed into a copy of the film in
// one command, burned onto it by ffmpeg: at the middle of a subtitle both languages show.
TEST(VobSubPeers, MergedTwoLanguageMkvBurnsOntoItsVideo) {
  REQUIRE_TOOLS("ffmpeg", "mkvmerge", "mkvextract");
  TempDir dir;
  const SubtitleStore primary = LoadSup(kPrimary);
  const SubtitleStore secondary = LoadSup(kSecondary);
  const std::string video =
      MakeVideo(dir, static_cast<int>(primary.subtitles.back().start / 90000) + 5);
  ASSERT_EQ(RunCli({"convert", kPrimary, dir.File("en.idx")}).code, 0);
  ASSERT_EQ(RunCli({"convert", kSecondary, dir.File("fr.idx"), "--lang", "fr"}).code, 0);
  const std::string film = dir.File("film.mkv");
  ASSERT_LE(
      RunTool("mkvmerge", {"-o", "film.mkv", "video.mkv", "en.idx", "fr.idx"}, dir.path()).code, 1);
  EXPECT_EQ(RunCli({"tracks", film}).out, "1: VobSub, eng\n2: VobSub, fre\n");
  const std::string out = dir.File("dual.mkv");
  const auto merged =
      RunCli({"merge", film + "#1", film + "#2", "-o", out, "--mux-into", film, "--lang", "de"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(RunCli({"tracks", out}).out,
            "1: VobSub, eng\n2: VobSub, fre\n3: VobSub, ger, eng + fre\n");

  // A primary subtitle that a secondary one overlaps at its middle.
  const int offset = -400;
  for (int32_t i = 0; i < primary.Count(); ++i) {
    const int64_t mid = (primary[i].start + primary[i].end) / 2;
    int32_t j = -1;
    for (int32_t k = 0; k < secondary.Count(); ++k) {
      if (secondary[k].start <= mid && mid < secondary[k].end) j = k;
    }
    if (j < 0) continue;
    const ControlInfo p = WalkControlSequence(primary.Body(i), primary[i].packet.controlOffset);
    const ControlInfo s = WalkControlSequence(secondary.Body(j), secondary[j].packet.controlOffset);
    const std::string frame = dir.File("frame.png");
    const Tool burn =
        RunTool("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(out),
                           "-filter_complex", "[0:v][0:s:2]overlay", "-ss",
                           QString::number(static_cast<double>(mid) / 90000.0, 'f', 3), "-frames:v",
                           "1", QString::fromStdString(frame)});
    ASSERT_EQ(burn.code, 0) << burn.err;
    const QImage img(QString::fromStdString(frame));
    ASSERT_EQ(img.size(), QSize(720, 576));
    EXPECT_GT(Marked(img, p.X1, p.Y1, p.X2, p.Y2), 50) << "primary picture of subtitle " << i + 1;
    EXPECT_GT(Marked(img, s.X1, s.Y1 + offset, s.X2, s.Y2 + offset), 50)
        << "secondary picture of subtitle " << j + 1;
    // Away from both pictures the film shows through.
    EXPECT_EQ(Marked(img, 0, 0, 40, 40), 0);
    return;
  }
  FAIL() << "no primary subtitle overlapped by a secondary one at its middle";
}

// A Matroska file made by mkvmerge from spumux's sub-pictures (wrapped by the independent
// scripts/peers/sup2vobsub) reads as the spumux stream does.
TEST(VobSubPeers, SpumuxStreamInMatroskaReports) {
  REQUIRE_TOOLS("mkvmerge", "mkvextract", "python3");
  TempDir dir;
  ASSERT_EQ(
      RunTool("python3", {kPeers + "sup2vobsub", QString::fromStdString(kPrimary), "s"}, dir.path())
          .code,
      0);
  ASSERT_LE(RunTool("mkvmerge", {"-o", "s.mkv", "s.idx"}, dir.path()).code, 1);
  const auto mkv = RunCli({"report", dir.File("s.mkv")});
  const auto sup = RunCli({"report", kPrimary});
  ASSERT_EQ(mkv.code, 0) << mkv.err;
  const auto a = Lines(mkv.out), b = Lines(sup.out);
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    // spumux counts 1024 ticks; the SUP file carries its SPUs as they are, the Matroska
    // track is read as VobSub: the longest duration is where they differ.
    if (b[k].rfind("Max duration", 0) == 0) continue;
    EXPECT_EQ(a[k], b[k]);
  }
}

TEST(VobSubPeers, MatroskaWithoutSubtitlesAndWithoutMkvtoolnix) {
  REQUIRE_TOOLS("ffmpeg", "mkvmerge");
  TempDir dir;
  const std::string video = MakeVideo(dir, 1);
  for (const char* cmd : {"tracks", "report"}) {
    const auto r = RunCli({cmd, video});
    EXPECT_EQ(r.code, 1) << cmd;
    EXPECT_EQ(r.err, "Error: " + video + " has no subtitle tracks\n") << cmd;
  }
  // #0 names the video track, which exists but holds no subtitles.
  const auto wrongTrack = RunCli({"report", video + "#0"});
  EXPECT_EQ(wrongTrack.code, 1);

  const QByteArray path = qgetenv("PATH");
  // With PATH pointing at a folder that does not exist, mkvmerge cannot be found, for reading or
  // for writing. The old value goes back before the checks so that later tests find their tools.
  qputenv("PATH", "/nonexistent");
  const auto noTool = RunCli({"report", video});
  const auto noMux = RunCli({"convert", kPrimary, dir.File("x.mkv")});
  qputenv("PATH", path);
  EXPECT_EQ(noTool.code, 1);
  EXPECT_EQ(noTool.err,
            "Error: mkvmerge was not found; install mkvtoolnix to read and write Matroska files\n");
  EXPECT_EQ(noMux.code, 1);
  EXPECT_EQ(noMux.err, noTool.err);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.mkv")));
}

}  // namespace
}  // namespace tivrano

namespace tivrano {
namespace {

// convert's usage errors and refusals: the exit status, the first message line, and an
// existing output left as it was.
TEST(ConvertCli, UsageErrorsAndRefusals) {
  if (!std::filesystem::exists(kPrimary)) GTEST_SKIP() << "no " << kPrimary;
  TempDir dir;
  std::vector<uint8_t> late = testing::BuildPacket(0, testing::BuildSpu({}));
  testing::Append(late, testing::BuildPacket(int64_t{1} << 33, testing::BuildSpu({})));
  const std::string latePath = dir.Write("late.sup", late);
  const std::string kept = dir.WriteText("kept.idx", "# an index that must survive\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"convert", kPrimary}, 2, "tivrano-cli: missing OUT"},
      {{"convert", kPrimary, dir.File("o.sup"), "--mux-into", dir.File("v.mkv")},
       2,
       "tivrano-cli: --mux-into needs an OUT ending in .mkv"},
      {{"convert", kPrimary, dir.File("o.idx"), "--lang", "e n"},
       2,
       "tivrano-cli: --lang needs a language id such as en or de"},
      {{"report", kPrimary, "--track", "x"}, 2, "tivrano-cli: --track needs a track number from 0"},
      {{"convert", dir.File("missing.idx"), dir.File("o.sup")},
       1,
       "Error: Cannot read file " + dir.File("missing.idx")},
      {{"convert", latePath, kept},
       1,
       "Error: subtitle 2 starts at 26:30:43.72 (8589934592 ticks); VobSub time stamps hold 0 to "
       "8589934591 ticks; nothing was written"},
  };
  for (const Case& c : cases) {
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1];
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine) << c.args[1];
  }
  EXPECT_EQ(testing::ReadBytes(kept).size(), std::string("# an index that must survive\n").size());

  // Both merges write a VobSub OUT: their packets, collected, go to the pair writer.
  for (const char* timing : {"paired", "exact"}) {
    const std::string out = dir.File(std::string(timing) + ".idx");
    const auto m =
        RunCli({"merge", kPrimary, kSecondary, "-o", out, "--timing", timing, "--lang", "it"});
    ASSERT_EQ(m.code, 0) << timing << ": " << m.err;
    const VobSubImage v = ReadVobSub(out, std::nullopt);
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_EQ(v.lang, "it");
    SubtitleStore merged;
    ScriptedInteraction quiet;
    ASSERT_TRUE(LoadPrimaryImage(v.sup, merged, quiet, {}).Loaded());
    EXPECT_GE(merged.Count(), LoadSup(kPrimary).Count())
        << timing << ": every primary subtitle is kept";
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("kept.sub")));
}

}  // namespace
}  // namespace tivrano
