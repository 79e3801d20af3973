// tivrano-cli forced, keep and delete against the independent tools: a DVD stream made by
// spumux (two of its subtitles forced), edited, then wrapped as VobSub and read back by spuunmux
// (pictures, places, forced flags) and ffprobe (times; forced_subs_only for the flags); a PGS
// stream built segment by segment, edited and read by ffmpeg.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <filesystem>

#include "dvd_peers.h"
#include "ffmpeg_screens.h"
#include "pgs_builder.h"
#include "platform/scripted_interaction.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::CliRun;
using testing::Drawn;
using testing::ReadBytes;
using testing::RunCli;
using testing::TempDir;

// Five subtitles a second apart; the second and the fourth forced.
const std::vector<testing::SpumuxSubtitle> kStream = {
    {QRect(120, 440, 300, 60), 1, 1.5, false}, {QRect(20, 500, 500, 40), 2, 2.5, true},
    {QRect(300, 40, 200, 42), 3, 3.5, false},  {QRect(200, 300, 100, 20), 4, 4.5, true},
    {QRect(10, 10, 60, 30), 5, 5.5, false},
};

// Splits at newlines and leaves them out. Text after the last newline is dropped, so a line counts
// only once it is ended.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    out.push_back(text.substr(from, at - from));
  return out;
}

// ffprobe's times of the forced subtitles only, as the player option forced_subs_only sees
// them.
std::string ForcedTimes(const std::string& dir, const QString& file) {
  // The player option goes to ffprobe itself, so the decoder decides what is forced, not the
  // program under test.
  const std::string out =
      testing::RunTool("ffprobe",
                       {"-v", "error", "-forced_subs_only", "1", "-show_entries",
                        "subtitle=pts,num_rects", "-of", "csv=p=0", file},
                       dir)
          .out;
  // A display set that shows nothing forced comes out without pictures (PGS).
  std::string times;
  for (const std::string& line : Lines(out)) {
    const size_t comma = line.find(',');
    // Each line reads time,pictures. Only the time is kept, and only when the count of pictures is
    // not 0.
    if (comma != std::string::npos && line.substr(comma + 1) != "0")
      times += line.substr(0, comma) + "\n";
  }
  return times;
}

// Makes the stream with the outside tools once for the whole suite and keeps their reading of it
// as the reference. Each test then edits in.sup into another file and compares the tools' new
// reading with that reference, so in.sup itself must not be changed.
class DvdSelection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string missing =
        testing::MissingTool({"spumux", "spuunmux", "ffmpeg", "ffprobe", "python3"});
    if (!missing.empty()) {
      // The skip is only noted here; SetUp reports it for each test, and the pointers stay null.
      skip_ = missing + " not installed: peer check skipped";
      return;
    }
    dir_ = new TempDir;
    std::string log;
    ASSERT_TRUE(testing::MakeSpumuxStream(dir_->path(), "in", kStream, &log)) << log;
    ASSERT_TRUE(testing::WrapAsVobSub(dir_->path(), "in", &log)) << log;
    // These readings of the unedited stream are what in_ and times_ hold for all tests.
    in_ = new std::vector<Drawn>(testing::Spuunmux(dir_->path(), "in"));
    times_ = new std::vector<std::string>(Lines(testing::ProbeTimes(dir_->path(), "in")));
  }
  static void TearDownTestSuite() {
    // When the suite was skipped these are null, and deleting a null pointer does nothing.
    delete in_;
    delete times_;
    delete dir_;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    // The tests index both readings by subtitle, so the counts must match first. The flags are
    // checked too: a tool that misread the source could not judge an edit.
    ASSERT_EQ(in_->size(), kStream.size());
    ASSERT_EQ(times_->size(), kStream.size());
    for (size_t k = 0; k < kStream.size(); ++k) ASSERT_EQ((*in_)[k].forced, kStream[k].forced);
  }
  // Runs the command on in.sup into out.sup, wraps out.sup, and gives spuunmux's reading.
  std::vector<Drawn> Edited(std::vector<std::string> args, const char* said) {
    const std::string& dir = dir_->path();
    // Puts the files right after the command name: forced --set becomes forced DIR/in.sup -o
    // DIR/out.sup --set. Each call writes over out.sup and its wrapped form, so a test must finish
    // reading them before the next call.
    args.insert(args.begin() + 1, {dir + "/in.sup", "-o", dir + "/out.sup"});
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    // Part of the summary on standard output; the counts in it are checked along with the stream.
    EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
    std::string log;
    EXPECT_TRUE(testing::WrapAsVobSub(dir, "out", &log)) << log;
    return testing::Spuunmux(dir, "out");
  }

  static inline std::string skip_;
  static inline TempDir* dir_ = nullptr;
  static inline std::vector<Drawn>* in_ = nullptr;
  static inline std::vector<std::string>* times_ = nullptr;
};

SubtitleStore LoadSup(const std::string& path) {
  SubtitleStore s;
  ScriptedInteraction ui;
  EXPECT_TRUE(LoadPrimaryStream(path, s, ui, {}).Loaded()) << path;
  return s;
}

TEST_F(DvdSelection, ForcedSetsAndClearsTheStartCommandOnly) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
    // For --set on 1,3-4 the command changes 1 and 3 and finds 4 already forced, hence "2 made, 1
    // already". Subtitle 2 is not chosen and stays forced, which gives 1, 1, 1, 1, 0.
    std::vector<bool> forced;  // per subtitle afterwards
  } cases[] = {
      {{"forced", "--set"}, "3 subtitles made forced, 2 already forced", {1, 1, 1, 1, 1}},
      {{"forced", "--clear"}, "2 subtitles made not forced, 3 already not forced", {0, 0, 0, 0, 0}},
      {{"forced", "--clear", "--subtitles", "2"}, "1 subtitle made not forced", {0, 0, 0, 1, 0}},
      {{"forced", "--set", "--subtitles", "1,3-4"},
       "2 subtitles made forced, 1 already",
       {1, 1, 1, 1, 0}},
  };
  const std::string& dir = dir_->path();
  const SubtitleStore in = LoadSup(dir + "/in.sup");
  // Marks the bytes of the file that an edit may change; all others must come out as they were.
  std::vector<bool> may(in.bytes.size(), false);
  for (int32_t i = 0; i < in.Count(); ++i) {
    PatchSites sites;
    // Collects where the start commands lie. The sites count from the start of the body, so
    // bodyOffset is added to turn them into file offsets.
    WalkControlSequence(in.Body(i), in[i].packet.controlOffset, &sites);
    for (const int32_t at : sites.start)
      may[static_cast<size_t>(in[i].packet.bodyOffset + at)] = true;
  }
  const auto before = ReadBytes(dir + "/in.sup");
  for (const Case& c : cases) {
    // The arguments number two or four, so args[3], the range, exists whenever there are more than
    // two.
    SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 2 ? c.args[3] : ""));
    const std::vector<Drawn> out = Edited(c.args, c.said);
    // Checked first because the loops below index out, the wanted flags and the reference
    // together.
    ASSERT_EQ(out.size(), kStream.size());
    std::string forcedTimes;
    for (size_t k = 0; k < out.size(); ++k) {
      EXPECT_EQ(out[k].forced, c.forced[k]) << "subtitle " << k + 1;
      EXPECT_TRUE(testing::SamePicture(out[k].picture, (*in_)[k].picture)) << "subtitle " << k + 1;
      EXPECT_EQ(out[k].at, (*in_)[k].at) << "subtitle " << k + 1;
      // Builds what ForcedTimes should give: the start from the reference, in units a thousand
      // times coarser, so three zeros are appended.
      if (c.forced[k]) forcedTimes += (*times_)[k].substr(0, (*times_)[k].find(',')) + "000\n";
    }
    // Changing flags must not move a subtitle, so the times of all five are compared, forced or
    // not.
    EXPECT_EQ(Lines(testing::ProbeTimes(dir, "out")), *times_);
    EXPECT_EQ(ForcedTimes(dir, "out.idx"), forcedTimes);
    const auto after = ReadBytes(dir + "/out.sup");
    // The command byte is replaced in place. Equal sizes also make the comparison by offset valid.
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k)
      EXPECT_TRUE(before[k] == after[k] || may[k]) << "byte " << k << " changed";
  }
}

TEST_F(DvdSelection, KeepAndDeleteCopyTheKeptPacketsAsTheyAre) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
    // The output renumbers what is left: with {1, 3} the first subtitle of out is compared with
    // the second of in.
    std::vector<size_t> kept;  // subtitles of in, from 0
  } cases[] = {
      {{"keep", "--forced-only"}, "2 subtitles kept, 3 removed", {1, 3}},
      {{"keep", "--not-forced"}, "3 subtitles kept, 2 removed", {0, 2, 4}},
      {{"keep", "--subtitles", "2-4"}, "3 subtitles kept, 2 removed", {1, 2, 3}},
      {{"delete", "--subtitles", "1,5"}, "3 subtitles kept, 2 removed", {1, 2, 3}},
      {{"delete", "--subtitles", "3-"}, "2 subtitles kept, 3 removed", {0, 1}},
      {{"delete", "--subtitles", "4"}, "4 subtitles kept, 1 removed", {0, 1, 2, 4}},
  };
  const std::string& dir = dir_->path();
  const SubtitleStore in = LoadSup(dir + "/in.sup");
  const auto bytes = ReadBytes(dir + "/in.sup");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const std::vector<Drawn> out = Edited(c.args, c.said);
    ASSERT_EQ(out.size(), c.kept.size());
    // Reads the files that Edited has just wrapped, so it has to come after that call.
    const auto times = Lines(testing::ProbeTimes(dir, "out"));
    ASSERT_EQ(times.size(), c.kept.size());
    // The expected output, put together from the input's own bytes: kept packets in their old
    // order, with headers and time stamps untouched.
    std::vector<uint8_t> packets;
    for (size_t k = 0; k < c.kept.size(); ++k) {
      const size_t i = c.kept[k];
      EXPECT_TRUE(testing::SamePicture(out[k].picture, (*in_)[i].picture)) << k;
      EXPECT_EQ(out[k].at, (*in_)[i].at) << k;
      EXPECT_EQ(out[k].forced, (*in_)[i].forced) << k;
      EXPECT_EQ(times[k], (*times_)[i]) << k;
      const auto from = static_cast<size_t>(in[static_cast<int32_t>(i)].packet.offset);
      // A packet reaches to the start of the next one, and the last one to the end of the file.
      const size_t to = i + 1 < kStream.size()
                            ? static_cast<size_t>(in[static_cast<int32_t>(i + 1)].packet.offset)
                            : bytes.size();
      packets.insert(packets.end(), bytes.begin() + from, bytes.begin() + to);
    }
    // Covers what the tools would not show, such as bytes left between or after the packets.
    EXPECT_TRUE(ReadBytes(dir + "/out.sup") == packets);
  }
}

TEST_F(DvdSelection, RefusalsWriteNothing) {
  const std::string& dir = dir_->path();
  const std::string in = dir + "/in.sup", out = dir + "/refused.sup";
  // A stream without forced subtitles to keep.
  ASSERT_EQ(RunCli({"forced", in, "-o", dir + "/none.sup", "--clear"}).code, 0);
  struct Case {
    std::vector<std::string> args;
    // 2 stands for wrong options, 1 for an edit that would leave nothing. A range naming subtitle
    // 6 of five counts as a wrong option, while 1- is a good range that removes everything.
    int code;
    const char* err;
  } cases[] = {
      {{"forced", in, "-o", out}, 2, "give one of --set and --clear"},
      {{"forced", in, "-o", out, "--set", "--clear"}, 2, "give one of --set and --clear"},
      {{"keep", in, "-o", out}, 2, "give exactly one of"},
      {{"keep", in, "-o", out, "--forced-only", "--subtitles", "1"}, 2, "give exactly one of"},
      {{"keep", dir + "/none.sup", "-o", out, "--forced-only"}, 1, "no subtitle would be left"},
      {{"delete", in, "-o", out}, 2, "missing --subtitles RANGE"},
      {{"delete", in, "-o", out, "--subtitles", "1-"}, 1, "no subtitle would be left"},
      {{"delete", in, "-o", out, "--subtitles", "6"}, 2, "--subtitles"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // No case may create the file, so one path serves them all.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// PGS: three subtitles, the first forced, each its own epoch; a fourth that shows the third's
// object again at another place, in the third's epoch.
using testing::BandedBitmap;
using testing::PgsPlace;
using testing::PgsStreamBuilder;

// The start times of the screens ffmpeg's pgssub decoder draws something on with
// forced_subs_only, which leaves the pictures of objects not forced transparent. The stream's
// sets lie on whole seconds; sub2video draws a screen again a tick before it changes.
std::string ForcedScreens(const std::string& dir) {
  // showinfo logs each frame's number and time on standard error, while the same frames go to the
  // raw file in the same order, so the logged number finds the picture. It stands before setpts,
  // so the logged times are the ones from before N is added. The input name is fixed: callers must
  // store their stream as s.sup in dir.
  const testing::Tool t = testing::RunTool(
      "ffmpeg",
      {"-nostdin", "-y", "-v", "info", "-nostats", "-copyts", "-forced_subs_only", "1", "-i",
       "s.sup", "-filter_complex", "[0:s:0]format=rgba,settb=1/90000,showinfo,setpts=PTS+N[v]",
       "-map", "[v]", "-fps_mode", "passthrough", "-f", "rawvideo", "forced.rgba"},
      dir);
  EXPECT_EQ(t.code, 0) << t.err;
  QFile raw(QString::fromStdString(dir + "/forced.rgba"));
  if (!raw.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = raw.readAll();
  // Four bytes for each pixel, 8294400 for a frame. The size must agree with the 1920x1080 given
  // to the builder in PgsStream. The first factor is widened so that the product is computed in
  // qsizetype.
  const qsizetype frame = qsizetype{1920} * 1080 * 4;
  std::string shown;
  const QRegularExpression re(" n: *(\\d+) pts: *(-?\\d+)");
  for (auto it = re.globalMatch(QString::fromStdString(t.err)); it.hasNext();) {
    const auto m = it.next();
    const qsizetype n = m.captured(1).toLongLong();
    // A frame that is logged but not wholly in the file ends the search, which keeps the reads
    // below inside the buffer.
    if ((n + 1) * frame > bytes.size()) break;
    bool drawn = false;
    // Looks at the alpha byte of each pixel, the fourth, and stops at the first that is not
    // transparent.
    for (qsizetype k = n * frame + 3; k < (n + 1) * frame && !drawn; k += 4) drawn = bytes[k] != 0;
    const int64_t pts = m.captured(2).toLongLong();
    // Drops the screens drawn again a tick before a change: 179999 is no multiple of 90000, while
    // the start at 90000 is.
    if (drawn && pts % 90000 == 0) shown += std::to_string(pts) + "\n";
  }
  return shown;
}

std::vector<uint8_t> PgsStream() {
  const auto& palette = testing::SamplePgsPalette();
  PgsStreamBuilder b(1920, 1080);
  b.Show(90000, {{PgsPlace(0, 0, 400, 900, true), BandedBitmap(300, 60, 1)}}, palette)
      .Clear(180000);
  b.Show(270000, {{PgsPlace(0, 0, 300, 160), BandedBitmap(200, 40, 2)}}, palette).Clear(360000);
  b.Show(450000, {{PgsPlace(0, 0, 500, 860), BandedBitmap(420, 50, 3)}}, palette);
  // A composition without palette or object of its own: it places the object sent at 450000 again,
  // 160 rows higher. The window has the same place and the 420x50 size of that picture. There is
  // no clearing set before it, so the third lasts until 540000.
  b.Composition(540000, 0x00, {PgsPlace(0, 0, 500, 700)})
      .Windows(540000, {{0, 500, 700, 420, 50}})
      .End(540000);
  b.Clear(630000);
  return b.Bytes();
}

TEST(PgsSelection, FfmpegReadsTheFlagsAndTheKeptSubtitles) {
  const std::string missing = testing::MissingTool({"ffmpeg", "ffprobe"});
  if (!missing.empty()) GTEST_SKIP() << missing << " not installed: peer check skipped";
  TempDir dir;
  const std::string in = dir.Write("s.sup", PgsStream());
  // The decoder must see only the first as forced before the edit, or the later comparison would
  // prove nothing.
  EXPECT_EQ(ForcedScreens(dir.path()), "90000\n");
  // Forced: the flag of the second only, in its composition.
  TempDir forced;
  // The output goes into a directory of its own because ForcedScreens reads the fixed name s.sup,
  // which the input already uses.
  CliRun r = RunCli({"forced", in, "-o", forced.File("s.sup"), "--set", "--subtitles", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ForcedScreens(forced.path()), "90000\n270000\n");
  const auto a = ReadBytes(in), b = ReadBytes(forced.File("s.sup"));
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    // A byte may only stay or gain the bit 0x40. That alone does not say which subtitle was
    // changed; the screens compared above do.
    EXPECT_TRUE(a[k] == b[k] || (a[k] | 0x40) == b[k]) << "byte " << k;
  }
  // Keep what is not forced: ffmpeg draws the others as it drew them, and nothing of the first.
  std::string log;
  // Without forced_subs_only this time, so the pictures of all four subtitles are there to
  // compare.
  const auto before = testing::FfmpegScreens(QString::fromStdString(dir.path()), 1920, 1080, &log);
  ASSERT_FALSE(before.empty()) << log;
  TempDir kept;
  r = RunCli({"keep", in, "-o", kept.File("s.sup"), "--not-forced"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("3 subtitles kept, 1 removed"), std::string::npos) << r.out;
  const auto after = testing::FfmpegScreens(QString::fromStdString(kept.path()), 1920, 1080, &log);
  ASSERT_FALSE(after.empty()) << log;
  for (const auto& [pts, screen] : before) {
    // Screens before 270000 belong to the first subtitle and its clearing set at 180000, and must
    // be gone. From 270000 on, each must return at the same time with the same pixels, the fourth
    // included, as the third that carries its object is kept.
    if (pts < 270000) {
      EXPECT_FALSE(after.count(pts)) << pts;
    } else {
      ASSERT_TRUE(after.count(pts)) << pts;
      EXPECT_TRUE(after.at(pts) == screen) << pts;
    }
  }
  // The fourth shows the third's object: it cannot be kept without it.
  r = RunCli({"delete", in, "-o", dir.File("out.sup"), "--subtitles", "3"});
  // The edit is refused as a whole: subtitle 4 is not dropped along with the third, and no output
  // file appears.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("subtitle 4 shows objects of the display set of subtitle 3"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.sup")));
}

}  // namespace
}  // namespace tivrano
