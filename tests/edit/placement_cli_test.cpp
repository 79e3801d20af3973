// tivrano-cli move against the independent tools: a DVD stream made by spumux, moved, then
// wrapped as VobSub (scripts/peers/sup2vobsub) and read back by spuunmux (the pictures and
// their places) and ffprobe (the times); a VobSub pair moved as a pair; a PGS stream built
// segment by segment, moved and drawn by ffmpeg. Skipped with a message when a tool is missing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <filesystem>
#include <random>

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
using testing::ProbeTimes;
using testing::ReadBytes;
using testing::RunCli;
using testing::TempDir;

// The three pictures of the DVD stream on its 720x576 frame (spumux keeps heights even).
const QRect kPictures[] = {QRect(120, 440, 300, 60), QRect(20, 500, 500, 40),
                           QRect(300, 40, 200, 42)};

SubtitleStore LoadSup(const std::string& path) {
  SubtitleStore s;
  ScriptedInteraction ui;
  EXPECT_TRUE(LoadPrimaryStream(path, s, ui, {}).Loaded()) << path;
  return s;
}

// The file offsets of bytes a move may change: every SET_DAREA's parameters, and with
// fields every SET_DSPXA's.
std::vector<bool> PlaceBytes(const SubtitleStore& s, bool fields) {
  std::vector<bool> may(s.bytes.size(), false);
  for (int32_t i = 0; i < s.Count(); ++i) {
    PatchSites sites;
    WalkControlSequence(s.Body(i), s[i].packet.controlOffset, &sites);
    auto mark = [&](const std::vector<int32_t>& at, int n) {
      for (const int32_t k : at)
        for (int b = 0; b < n; ++b) may[static_cast<size_t>(s[i].packet.bodyOffset + k + b)] = true;
    };
    mark(sites.area, 6);
    if (fields) mark(sites.fields, 4);
  }
  return may;
}

using Screen = std::vector<uint8_t>;

// The screen of w x h with the rectangle of `from` (of fw wide) at x, y, moved by dx, dy.
Screen Moved(const Screen& from, int fw, int fh, int dx, int dy, int w, int h) {
  Screen out(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      const int tx = x + dx, ty = y + dy;
      if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
      std::copy_n(from.begin() + (static_cast<ptrdiff_t>(y) * fw + x) * 4, 4,
                  out.begin() + (static_cast<ptrdiff_t>(ty) * w + tx) * 4);
    }
  return out;
}

class DvdMove : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string missing =
        testing::MissingTool({"spumux", "spuunmux", "ffmpeg", "ffprobe", "python3"});
    if (!missing.empty()) {
      skip_ = missing + " not installed: peer check skipped";
      return;
    }
    dir_ = new TempDir;
    const QString d = QString::fromStdString(dir_->path());
    std::string made;
    std::vector<testing::SpumuxSubtitle> stream;
    for (int k = 0; k < 3; ++k) stream.push_back({kPictures[k], 1.0 + 2 * k, 2.5 + 2 * k, false});
    ASSERT_TRUE(testing::MakeSpumuxStream(dir_->path(), "in", stream, &made)) << made;
    ASSERT_TRUE(testing::WrapAsVobSub(dir_->path(), "in", &made)) << made;
    in_ = new std::vector<Drawn>(testing::Spuunmux(dir_->path(), "in"));
    times_ = new std::string(ProbeTimes(dir_->path(), "in"));
    std::string log;
    screens_ = new std::map<int64_t, Screen>(testing::FfmpegScreens(d, 720, 576, &log, "in.idx"));
    ASSERT_FALSE(screens_->empty()) << log;
  }
  static void TearDownTestSuite() {
    delete in_;
    delete times_;
    delete screens_;
    delete dir_;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(in_->size(), 3u);
    // The hand-worked places below start from these.
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_EQ(QRect((*in_)[k].at, (*in_)[k].picture.size()), kPictures[k]) << k;
    }
  }

  static inline std::string skip_;
  static inline TempDir* dir_ = nullptr;
  static inline std::vector<Drawn>* in_ = nullptr;
  static inline std::string* times_ = nullptr;
  static inline std::map<int64_t, Screen>* screens_ = nullptr;  // ffmpeg's of in.idx
};

struct MoveCase {
  const char* name;
  std::vector<std::string> args;
  const char* said;  // what the command prints
  // Per picture: its top left corner after the move and the part of the original that shows.
  std::array<QRect, 3> parts;
  std::array<QPoint, 3> places;
  // A crop that cuts rows: ffmpeg's screens are compared instead of spuunmux's pictures (which
  // draws the last pixel of a cut one otherwise), the input's moved by the crop's corner, from
  // the row given (the rows above it are empty).
  QRect crop;
  int firstRow = 0;
};

QRect Whole(int k) { return QRect(QPoint(0, 0), kPictures[k].size()); }

TEST_F(DvdMove, PicturesUnchangedAtTheirNewPlaces) {
  const std::array<QRect, 3> whole = {Whole(0), Whole(1), Whole(2)};
  const MoveCase cases[] = {
      {"by",
       {"--by", "10,-20"},
       "3 subtitles moved, 0 clamped",
       whole,
       {QPoint(130, 420), QPoint(30, 480), QPoint(310, 20)},
       {},
       0},
      {"by past the edges",
       {"--by", "-100,50"},
       "3 subtitles moved, 1 clamped",
       whole,
       {QPoint(20, 490), QPoint(0, 536), QPoint(200, 90)},
       {},
       0},
      {"by, some only",
       {"--by", "10,-20", "--subtitles", "2-3"},
       "2 subtitles moved, 0 clamped",
       whole,
       {QPoint(120, 440), QPoint(30, 480), QPoint(310, 20)},
       {},
       0},
      {"to",
       {"--to", "100,50"},
       "3 subtitles moved, 0 clamped",
       whole,
       {QPoint(100, 50), QPoint(100, 50), QPoint(100, 50)},
       {},
       0},
      {"to past the corner",
       {"--to", "600,560"},
       "3 subtitles moved, 3 clamped",
       whole,
       {QPoint(420, 516), QPoint(220, 536), QPoint(520, 534)},
       {},
       0},
      {"center",
       {"--center"},
       "3 subtitles moved, 0 clamped",
       whole,
       {QPoint(210, 440), QPoint(110, 500), QPoint(260, 40)},
       {},
       0},
      // 720 / 2.35 = 306 rows from row 135; 720 / (16/9) = 405 from 85.
      {"into a 2.35 picture",
       {"--into-picture", "2.35"},
       "3 subtitles moved, 0 clamped",
       whole,
       {QPoint(120, 381), QPoint(20, 401), QPoint(300, 135)},
       {},
       0},
      {"into a 16:9 picture",
       {"--into-picture", "16:9"},
       "3 subtitles moved, 0 clamped",
       whole,
       {QPoint(120, 430), QPoint(20, 450), QPoint(300, 85)},
       {},
       0},
      // The second loses 36 rows at the bottom, the third 32 at the top.
      {"crop to 720x432",
       {"--crop", "0,72,720,432"},
       "3 subtitles moved, 2 cut to the frame, 0 clamped",
       {Whole(0), QRect(0, 0, 500, 4), QRect(0, 32, 200, 10)},
       {QPoint(120, 368), QPoint(20, 428), QPoint(300, 0)},
       QRect(0, 72, 720, 432),
       0},
      // An odd count of rows off the top takes one more: the third keeps its rows' places
      // from the frame's second row.
      {"crop with an odd cut",
       {"--crop", "10,45,700,500"},
       "3 subtitles moved, 1 cut to the frame, 0 clamped",
       {Whole(0), Whole(1), QRect(0, 6, 200, 36)},
       {QPoint(110, 395), QPoint(10, 455), QPoint(290, 1)},
       QRect(10, 45, 700, 500),
       1},
      {"crop past a picture's side",
       {"--crop", "100,0,620,576"},
       "3 subtitles moved, 1 clamped",
       whole,
       {QPoint(20, 440), QPoint(0, 500), QPoint(200, 40)},
       {},
       0},
  };
  const std::string& dir = dir_->path();
  const SubtitleStore in = LoadSup(dir + "/in.sup");
  const auto before = ReadBytes(dir + "/in.sup");
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"move", dir + "/in.sup", "-o", dir + "/out.sup"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    // Only the bytes that hold a place changed (the field offsets where a crop cuts rows).
    const auto after = ReadBytes(dir + "/out.sup");
    ASSERT_EQ(after.size(), before.size());
    const std::vector<bool> may = PlaceBytes(in, c.args[0] == "--crop");
    for (size_t k = 0; k < before.size(); ++k) {
      EXPECT_TRUE(before[k] == after[k] || may[k]) << "byte " << k << " changed";
    }
    std::string log;
    ASSERT_TRUE(testing::WrapAsVobSub(dir, "out", &log)) << log;
    EXPECT_EQ(ProbeTimes(dir, "out"), *times_);
    const std::vector<Drawn> out = testing::Spuunmux(dir, "out");
    ASSERT_EQ(out.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("subtitle " + std::to_string(k + 1));
      EXPECT_EQ(out[k].at, c.places[k]);
      EXPECT_EQ(out[k].picture.size(), c.parts[k].size());
      if (c.crop.isEmpty()) {
        EXPECT_EQ(out[k].picture, (*in_)[k].picture.copy(c.parts[k]));
      }
    }
    if (c.crop.isEmpty()) continue;
    const auto screens =
        testing::FfmpegScreens(QString::fromStdString(dir), 720, 576, &log, "out.idx");
    ASSERT_EQ(screens.size(), screens_->size()) << log;
    for (const auto& [pts, screen] : *screens_) {
      const Screen want =
          Moved(screen, 720, 576, -c.crop.x(), -c.crop.y(), c.crop.width(), c.crop.height());
      const Screen got = Moved(screens.at(pts), 720, 576, 0, 0, c.crop.width(), c.crop.height());
      const size_t from = static_cast<size_t>(c.firstRow) * c.crop.width() * 4;
      EXPECT_TRUE(std::equal(want.begin() + from, want.end(), got.begin() + from)) << pts;
      EXPECT_TRUE(std::all_of(got.begin(), got.begin() + from, [](uint8_t v) { return v == 0; }));
    }
  }
}

// A VobSub pair is moved as a pair: spuunmux reads the written .sub directly, and a crop's
// frame is the new index's size.
TEST_F(DvdMove, VobSubPairMovesAsAPair) {
  const std::string& dir = dir_->path();
  CliRun r = RunCli({"move", dir + "/in.idx", "-o", dir + "/vs.idx", "--by", "10,-20"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ProbeTimes(dir, "vs"), *times_);
  const std::vector<Drawn> out = testing::Spuunmux(dir, "vs");
  ASSERT_EQ(out.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k].at, (*in_)[k].at + QPoint(10, -20)) << k;
    EXPECT_EQ(out[k].picture, (*in_)[k].picture) << k;
  }
  r = RunCli({"move", dir + "/in.idx", "-o", dir + "/crop.idx", "--crop", "0,72,720,432"});
  ASSERT_EQ(r.code, 0) << r.err;
  QFile idx(QString::fromStdString(dir + "/crop.idx"));
  ASSERT_TRUE(idx.open(QIODevice::ReadOnly));
  EXPECT_TRUE(idx.readAll().contains("size: 720x432")) << dir;
  idx.close();
  // The cropped pair's frame is its own from then on: the first two meet its bottom edge.
  r = RunCli({"move", dir + "/crop.idx", "-o", dir + "/again.idx", "--by", "0,10"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("2 subtitles moved, 2 clamped"), std::string::npos) << r.out;
  QFile again(QString::fromStdString(dir + "/again.idx"));
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_TRUE(again.readAll().contains("size: 720x432")) << dir;
}

TEST_F(DvdMove, RefusalsWriteNothing) {
  const std::string& dir = dir_->path();
  const std::string in = dir + "/in.sup", out = dir + "/refused.sup";
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{"--by", "10"}, 2, "--by needs two numbers"},
      {{"--by", "1,2", "--center"}, 2, "give exactly one of"},
      {{}, 2, "give exactly one of"},
      {{"--to", "-1,0"}, 2, "--to needs two numbers from 0"},
      {{"--into-picture", "0.5"}, 2, "--into-picture needs a ratio"},
      {{"--crop", "0,0,720"}, 2, "--crop needs X,Y,W,H"},
      {{"--crop", "0,0,800,576"}, 1, "does not lie inside the 720x576 frame"},
      {{"--crop", "300,0,400,576"}, 1, "subtitle 2 (500x40) does not fit the 400x576 frame"},
      {{"--crop", "0,0,720,576", "--subtitles", "1"}, 2, "no --subtitles"},
      {{"--by", "1,1", "--subtitles", "4"}, 2, "--subtitles"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"move", in, "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// PGS: the screens ffmpeg draws from the moved stream are its screens of the input, moved.
using testing::BandedBitmap;
using testing::PgsPlace;
using testing::PgsStreamBuilder;

std::vector<uint8_t> PgsStream() {
  const auto& palette = testing::SamplePgsPalette();
  PgsStreamBuilder b(1920, 1080);
  b.Show(90000, {{PgsPlace(0, 0, 400, 900, true), BandedBitmap(300, 60, 1)}}, palette)
      .Clear(180000);
  b.Show(270000,
         {{PgsPlace(0, 0, 300, 160), BandedBitmap(200, 40, 2)},
          {PgsPlace(1, 1, 500, 860), BandedBitmap(420, 50, 3)}},
         palette)
      .Clear(360000);
  return b.Bytes();
}

TEST(PgsMove, FfmpegDrawsTheScreensMoved) {
  const std::string missing = testing::MissingTool({"ffmpeg"});
  if (!missing.empty()) GTEST_SKIP() << missing << " not installed: peer check skipped";
  TempDir dir;
  const std::string in = dir.Write("s.sup", PgsStream());
  std::string log;
  const auto before = testing::FfmpegScreens(QString::fromStdString(dir.path()), 1920, 1080, &log);
  ASSERT_FALSE(before.empty()) << log;
  struct Case {
    std::vector<std::string> args;
    std::array<int, 2> dx, dy;  // of the first subtitle's picture and the second's two
    int width, height;
  } cases[] = {
      {{"--by", "30,-40"}, {30, 30}, {-40, -40}, 1920, 1080},
      // The first picture ends at row 960, the second subtitle's lower one at 910.
      {{"--by", "0,150"}, {0, 0}, {120, 150}, 1920, 1080},
      {{"--center"}, {410, 350}, {0, 0}, 1920, 1080},
      {{"--crop", "0,140,1920,800"}, {0, 0}, {-160, -140}, 1920, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir moved;
    std::vector<std::string> args = {"move", in, "-o", moved.File("s.sup")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto after =
        testing::FfmpegScreens(QString::fromStdString(moved.path()), c.width, c.height, &log);
    ASSERT_EQ(after.size(), before.size()) << log;
    for (const auto& [pts, screen] : before) {
      ASSERT_TRUE(after.count(pts)) << pts;
      // The second subtitle's pictures move together, so both keep their distance.
      const size_t k = pts < 270000 ? 0 : 1;
      EXPECT_TRUE(after.at(pts) == Moved(screen, 1920, 1080, c.dx[k], c.dy[k], c.width, c.height))
          << "at " << pts;
    }
    // Only composition and window segments changed, and the windows moved with the pictures.
    const auto a = ReadBytes(in), b = ReadBytes(moved.File("s.sup"));
    ASSERT_EQ(a.size(), b.size());
    auto u16 = [](const std::vector<uint8_t>& v, size_t at) { return v[at] << 8 | v[at + 1]; };
    for (size_t at = 0; at + 13 <= a.size();) {
      const size_t size = u16(a, at + 11);
      const uint8_t type = a[at + 10];
      EXPECT_TRUE(type == 0x16 || type == 0x17 ||
                  std::equal(a.begin() + at, a.begin() + at + 13 + size, b.begin() + at))
          << at;
      const int64_t pts = int64_t{u16(a, at + 2)} << 16 | u16(a, at + 4);
      const size_t k = pts < 270000 ? 0 : 1;
      for (size_t w = at + 14; type == 0x17 && w + 9 <= at + 13 + size; w += 9) {
        EXPECT_EQ(u16(b, w + 1), u16(a, w + 1) + c.dx[k]) << "window at " << w;
        EXPECT_EQ(u16(b, w + 3), u16(a, w + 3) + c.dy[k]) << "window at " << w;
      }
      at += 13 + size;
    }
  }
}

}  // namespace
}  // namespace tivrano
