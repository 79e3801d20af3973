// The edit commands' shared scaffold: FILE read, --subtitles laid over it, -o OUT written in
// FILE's format and never over FILE by accident.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli.h"
#include "cli/edit_command.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::Append;
using testing::BuildPacket;
using testing::BuildSpu;
using testing::ReadBytes;
using testing::TempDir;

struct Edited {
  int code = 0;
  SubtitleSelection selection;
};

// An edit that changes nothing, run on the scaffold as a command would.
Edited RunUnchangedEdit(const std::vector<std::string>& args) {
  QCommandLineParser parser;
  parser.addPositionalArgument("FILE", "stream to edit");
  cli::EditedStream edited(parser, true);
  QStringList list;
  for (const auto& a : args) list << cli::ArgString(a);
  const QString usage = "Usage: tivrano-cli unchanged FILE -o OUT\n";
  Edited r;
  ::testing::internal::CaptureStderr();
  auto stop = cli::ParseCommandLine(parser, "unchanged", list, usage, {"FILE"});
  if (!stop) stop = edited.CheckOptions(parser.positionalArguments().value(0), usage);
  if (!stop) stop = edited.Load();
  r.code = stop ? *stop : edited.Write();
  ::testing::internal::GetCapturedStderr();
  r.selection = edited.selection();
  return r;
}

class EditedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> file;
    for (int k = 1; k <= 3; ++k) Append(file, BuildPacket(k * 90000, BuildSpu({})));
    original = file;
    in = dir.Write("in.sup", file);
  }
  TempDir dir;
  std::string in;
  std::vector<uint8_t> original;
};

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // after FILE; "IN" stands for FILE's path, "DIR/" its folder
};

class EditedStreamRefusal : public EditedStreamTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EditedStreamRefusal, IsAUsageErrorAndLeavesFileAlone) {
  std::vector<std::string> args{in};
  for (std::string a : GetParam().args) {
    if (a == "IN") a = in;
    if (a.rfind("DIR/", 0) == 0) a = dir.path() + a.substr(3);
    args.push_back(a);
  }
  std::filesystem::create_symlink(in, dir.File("link.sup"));
  EXPECT_EQ(RunUnchangedEdit(args).code, cli::kExitUsage);
  EXPECT_EQ(ReadBytes(in), original);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.sup")));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, EditedStreamRefusal,
    ::testing::Values(RefusalCase{"no_output", {}},
                      RefusalCase{"output_in_another_format", {"-o", "DIR/out.idx"}},
                      RefusalCase{"over_the_input", {"-o", "IN"}},
                      RefusalCase{"over_the_input_by_another_name", {"-o", "DIR/./in.sup"}},
                      RefusalCase{"over_the_input_through_a_link", {"-o", "DIR/link.sup"}},
                      RefusalCase{"range_past_the_count",
                                  {"-o", "DIR/out.sup", "--subtitles", "2-4"}},
                      RefusalCase{"malformed_range", {"-o", "DIR/out.sup", "--subtitles", "2..3"}},
                      RefusalCase{"bad_track", {"-o", "DIR/out.sup", "--track", "x"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& c) { return std::string(c.param.name); });

TEST_F(EditedStreamTest, WritesOutInTheInputsFormat) {
  const Edited r = RunUnchangedEdit({in, "-o", dir.File("out.sup"), "--subtitles", "2-"});
  ASSERT_EQ(r.code, cli::kExitOk);
  EXPECT_EQ(r.selection, (SubtitleSelection{1, 2}));
  EXPECT_EQ(ReadBytes(dir.File("out.sup")), original);
  EXPECT_EQ(RunUnchangedEdit({in, "-o", dir.File("all.sup")}).selection,
            (SubtitleSelection{0, 1, 2}));
}

TEST_F(EditedStreamTest, OverwritesTheInputOnlyWhenTold) {
  EXPECT_EQ(RunUnchangedEdit({in, "-o", in, "--overwrite"}).code, cli::kExitOk);
  EXPECT_EQ(ReadBytes(in), original);
}

TEST_F(EditedStreamTest, VobSubPairCountsAsOneInput) {
  ASSERT_EQ(testing::RunCli({"convert", in, dir.File("pair.idx")}).code, 0);
  const std::vector<uint8_t> sub = ReadBytes(dir.File("pair.sub"));
  EXPECT_EQ(RunUnchangedEdit({dir.File("pair.idx"), "-o", dir.File("pair.sub")}).code,
            cli::kExitUsage);
  EXPECT_EQ(ReadBytes(dir.File("pair.sub")), sub);
  ASSERT_EQ(RunUnchangedEdit({dir.File("pair.sub"), "-o", dir.File("copy.idx")}).code,
            cli::kExitOk);
  EXPECT_EQ(ReadBytes(dir.File("copy.sub")), sub);
}

TEST_F(EditedStreamTest, NeverWritesAMatroskaTrackOverItsFilm) {
  const std::string film = dir.File("film.mkv");
  EXPECT_EQ(RunUnchangedEdit({film, "-o", film, "--overwrite"}).code, cli::kExitUsage);
  EXPECT_EQ(RunUnchangedEdit({film + "#2", "-o", film, "--overwrite"}).code, cli::kExitUsage);
}

}  // namespace
}  // namespace tivrano
