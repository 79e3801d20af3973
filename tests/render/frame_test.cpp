// Frame sizes: the choice for a stream, the off-frame count, and --frame on render, export
// and merge.

#include <gtest/gtest.h>

#include <QImage>

#include "platform/scripted_interaction.h"
#include "render/frame.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::BuildPacket;
using testing::BuildSpu;
using testing::RunCli;
using testing::SpuDescription;
using testing::TempDir;

// One extent and the frame it must lead to; the table below keeps to the edges where the choice
// changes.
struct ChoiceCase {
  // Becomes the suffix of the test's name in gtest, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  // Right and bottom are one past the last column and row used, so {720, 576} exactly fills the
  // 576-line frame.
  AreaExtent extent;
  FrameSize frame;
};

class FrameChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FrameChoice, SmallestThatHoldsEveryPicture) {
  EXPECT_EQ(ChooseFrame(GetParam().extent), GetParam().frame);
}

// Either dimension alone can force a larger frame: {721, 100} and {100, 577} both go to 720 lines.
// The 480-line frame is not picked even for {718, 480}, which gets 576 lines. An empty extent gets
// the smallest choice, and one too big for every frame gets the largest.
INSTANTIATE_TEST_SUITE_P(
    Extents, FrameChoice,
    ::testing::Values(ChoiceCase{"nothing", {0, 0}, FrameSize::SD576},
                      ChoiceCase{"dvd", {720, 576}, FrameSize::SD576},
                      ChoiceCase{"ntsc_fits_pal", {718, 480}, FrameSize::SD576},
                      ChoiceCase{"one_column_wider", {721, 100}, FrameSize::HD720},
                      ChoiceCase{"one_row_lower", {100, 577}, FrameSize::HD720},
                      ChoiceCase{"hd720", {1280, 720}, FrameSize::HD720},
                      ChoiceCase{"past_hd720", {1281, 720}, FrameSize::HD1080},
                      ChoiceCase{"samples", {1428, 1004}, FrameSize::HD1080},
                      ChoiceCase{"past_every_frame", {2000, 1200}, FrameSize::HD1080}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(FrameSizes, LinesAndOffFrameWarning) {
  EXPECT_EQ(FrameSizeFromLines("1080"), FrameSize::HD1080);
  EXPECT_EQ(FrameSizeFromLines("720"), FrameSize::HD720);
  EXPECT_EQ(FrameSizeFromLines("480"), FrameSize::SD480);
  // The text must be a count of lines: 1920 is a frame's width, so it is refused, as is empty
  // text.
  EXPECT_EQ(FrameSizeFromLines("1920"), std::nullopt);
  EXPECT_EQ(FrameSizeFromLines(""), std::nullopt);

  // One tally collects several subtitles. Add takes x1, x2, y1, y2 with both ends included, so 719
  // and 575 are the last column and row inside this frame.
  OffFrame off;
  off.Add(FrameSize::SD576, 0, 719, 0, 575);  // the whole frame fits
  EXPECT_EQ(OffFrameWarning(off, FrameSize::SD576), "");
  // Columns run to 739 and the last one inside is 719, which gives the 20 pixels.
  off.Add(FrameSize::SD576, 700, 739, 10, 20);
  EXPECT_EQ(OffFrameWarning(off, FrameSize::SD576),
            "Warning: 1 subtitle reaches outside the 720x576 frame, by up to 20 pixels");
  // This one is 3 rows above the top and 600 - 575 = 25 below the bottom. The warning gives the
  // largest single overshoot so far, not a sum, so 25 replaces 20 while the count goes to 2.
  off.Add(FrameSize::SD576, 0, 10, -3, 600);  // moved above the top and past the bottom
  EXPECT_EQ(OffFrameWarning(off, FrameSize::SD576),
            "Warning: 2 subtitles reach outside the 720x576 frame, by up to 25 pixels");
}

// A subtitle area of 20 by 4 pixels with its top left corner at (x1, y1). The end coordinates are
// included, so its extent is x1 + 20 by y1 + 4; the expected numbers below all follow from this.
SpuDescription At(int x1, int y1) {
  SpuDescription s;
  s.x1 = x1;
  s.x2 = x1 + 19;
  s.y1 = y1;
  s.y2 = y1 + 3;
  return s;
}

// One packet per area, a second apart.
std::string Stream(const TempDir& dir, const std::string& name,
                   const std::vector<SpuDescription>& subs) {
  std::vector<uint8_t> sup;
  // Timestamps count 90000 to the second, so the first subtitle starts at one second. Two streams
  // built here have equal start times at equal positions.
  int64_t pts = 90000;
  for (const SpuDescription& s : subs) {
    testing::Append(sup, BuildPacket(pts, BuildSpu(s)));
    pts += 90000;
  }
  return dir.Write(name, sup);
}

TEST(FrameSizes, StreamExtentLeavesOutWhatCannotBeShown) {
  TempDir dir;
  // Were it counted, its extent of 1820 by 1004 would push the choice to the 1080-line frame.
  SpuDescription hidden = At(1800, 1000);
  hidden.withFields = false;  // not accepted: never drawn, so it needs no frame
  const std::string path = Stream(dir, "s.sup", {At(100, 400), hidden, At(700, 600)});
  ScriptedInteraction ui;
  SubtitleStore store;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  ASSERT_TRUE(LoadPrimaryStream(path, store, ui, hooks).Loaded());
  // The last subtitle sets both edges: 700 + 20 = 720 and 600 + 4 = 604. The width still fits 576
  // lines but the height does not, hence HD720.
  const AreaExtent e = StreamExtent(store);
  EXPECT_EQ(e.right, 720);
  EXPECT_EQ(e.bottom, 604);
  EXPECT_EQ(ChooseFrame(e), FrameSize::HD720);
  // The second argument shifts the subtitles vertically before measuring: 604 - 30 = 574.
  EXPECT_EQ(StreamExtent(store, -30).bottom, 574);
  // Only the last subtitle leaves this frame, by 604 - 576 = 28 rows.
  const OffFrame off = MeasureOffFrame(store, FrameSize::SD576);
  EXPECT_EQ(off.subtitles, 1);
  EXPECT_EQ(off.pixels, 28);
  EXPECT_EQ(MeasureOffFrame(store, FrameSize::SD576, 0, 2).subtitles, 0);
}

// One command line with the picture size and the warning it must give.
struct CliCase {
  const char* name;
  // May hold the placeholders SD, HD and OUT, since the real paths lie in a temporary directory
  // that exists only while the test runs.
  std::vector<std::string> args;  // after the command and the stream
  int width, height;              // of the rendered frame; 0: not a render
  const char* warning;            // "" when none is due
};

class FrameOption : public ::testing::TestWithParam<CliCase> {};

// Runs the command on freshly written streams, then checks the exit code, the warning and, for a
// render, the size of the picture.
TEST_P(FrameOption, FrameAndWarning) {
  const CliCase& c = GetParam();
  TempDir dir;
  // 720-wide, HD, and one reaching past even the 1080-line frame.
  const std::string sd = Stream(dir, "sd.sup", {At(100, 400), At(500, 500)});
  // The extents are 120 by 404, 1420 by 1004 and 620 by 1082, so the third passes the 1080-line
  // frame by 2 rows.
  const std::string hd = Stream(dir, "hd.sup", {At(100, 400), At(1400, 1000), At(600, 1078)});
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    if (a == "SD")
      args.push_back(sd);
    else if (a == "HD")
      args.push_back(hd);
    else if (a == "OUT")
      args.push_back(dir.File("out.png"));
    else
      args.push_back(a);
  }
  const testing::CliRun r = RunCli(args);
  // Reaching outside the frame is only warned about: the cases that expect a warning must exit
  // with 0 too.
  ASSERT_EQ(r.code, 0) << r.err;
  // With no warning due, the word itself must be absent, so that a differently worded warning also
  // fails the case.
  if (*c.warning == '\0') {
    EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
  } else {
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
  }
  if (c.width > 0) {
    const QImage out(QString::fromStdString(dir.File("out.png")));
    EXPECT_EQ(out.size(), QSize(c.width, c.height));
  }
}

// A render warns only about the subtitle it draws: HD subtitle 1 at 720 lines is silent although
// the other two would not fit. An export counts the whole stream: at 720 lines subtitle 2 is over
// by 1004 - 720 = 284 and subtitle 3 by 1082 - 720 = 362, so two are counted and 362 is reported.
INSTANTIATE_TEST_SUITE_P(
    Commands, FrameOption,
    ::testing::Values(
        CliCase{"render_sd_auto", {"render", "SD", "2", "-o", "OUT"}, 720, 576, ""},
        CliCase{"render_sd_ntsc",
                {"render", "SD", "2", "-o", "OUT", "--frame", "480"},
                720,
                480,
                "Warning: 1 subtitle reaches outside the 720x480 frame, by up to 24 pixels"},
        CliCase{"render_hd_auto", {"render", "HD", "2", "-o", "OUT"}, 1920, 1080, ""},
        CliCase{"render_hd_in_576",
                {"render", "HD", "2", "-o", "OUT", "--frame", "576"},
                720,
                576,
                "Warning: 1 subtitle reaches outside the 720x576 frame, by up to 700 pixels"},
        CliCase{
            "render_hd_720", {"render", "HD", "1", "-o", "OUT", "--frame", "720"}, 1280, 720, ""},
        CliCase{"render_past_1080",
                {"render", "HD", "3", "-o", "OUT", "--frame", "auto"},
                1920,
                1080,
                "Warning: 1 subtitle reaches outside the 1920x1080 frame, by up to 2 pixels"},
        CliCase{"export_hd_auto",
                {"export", "HD"},
                0,
                0,
                "Warning: 1 subtitle reaches outside the 1920x1080 frame, by up to 2 pixels"},
        CliCase{"export_hd_720",
                {"export", "HD", "--frame", "720"},
                0,
                0,
                "Warning: 2 subtitles reach outside the 1280x720 frame, by up to 362 pixels"}),
    [](const auto& c) { return std::string(c.param.name); });

// Without --frame, merge has to find the HD frame from its inputs, and each merged subtitle must
// declare an area as wide as that frame rather than just the pictures' own bounds.
TEST(FrameSizes, MergedHdStreamsDeclareTheHdFrame) {
  TempDir dir;
  const std::string primary = Stream(dir, "p.sup", {At(400, 1000), At(1400, 1000)});
  const std::string secondary = Stream(dir, "s.sup", {At(500, 1000), At(1300, 1000)});
  const std::string out = dir.File("m.sup");
  const testing::CliRun r = RunCli({"merge", primary, secondary, "-o", out, "--timing", "paired"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
  ScriptedInteraction ui;
  SubtitleStore merged;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  ASSERT_TRUE(LoadPrimaryStream(out, merged, ui, hooks).Loaded());
  // The two streams have matching start times, so paired timing gives one merged subtitle for each
  // pair.
  ASSERT_EQ(merged.Count(), 2);
  for (int32_t i = 0; i < merged.Count(); ++i) {
    const ControlInfo info = WalkControlSequence(merged.Body(i), merged[i].packet.controlOffset);
    EXPECT_EQ(info.X2, 1919) << i;
    EXPECT_EQ(info.Y2, 1078) << i;  // rows 2 .. height - 2
  }
}

// A --frame value that is not on the list must end each command with exit code 2 and a message
// naming the accepted values.
TEST(FrameSizes, UsageErrors) {
  TempDir dir;
  const std::string sd = Stream(dir, "sd.sup", {At(100, 400)});
  for (const char* command : {"render", "export", "merge"}) {
    std::vector<std::string> args = {command, sd};
    // The rest of the command line has to be valid, so that --frame is the only thing to complain
    // about: merge needs a second stream, render a subtitle number, and export neither.
    if (std::string(command) != "export")
      args.push_back(std::string(command) == "merge" ? sd : "1");
    if (std::string(command) != "export") args.insert(args.end(), {"-o", dir.File("o")});
    args.insert(args.end(), {"--frame", "1920"});
    const testing::CliRun r = RunCli(args);
    EXPECT_EQ(r.code, 2) << command;
    EXPECT_NE(r.err.find("--frame is 576, 480, 720, 1080 or auto"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tivrano
