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

// Drives the edit commands from parsing to the bytes on disk. RunUnchangedEdit takes the scaffold
// through parse, option check, load and write inside the test process, while the retime, cut and
// join tests go through the whole command line with RunCli. Each test builds its own folder and,
// but for the Matroska and argument tests, a stream of three subtitles starting at 1, 2 and 3
// seconds. Refusals are judged by the exit code and by what is left on disk.
struct Edited {
  int code = 0;
  SubtitleSelection selection;
};

// An edit that changes nothing, run on the scaffold as a command would.
Edited RunUnchangedEdit(const std::vector<std::string>& args) {
  QCommandLineParser parser;
  parser.addPositionalArgument("FILE", "stream to edit");
  // Takes the parser before ParseCommandLine runs on it. This function itself declares only FILE,
  // not -o, --subtitles, --track or --overwrite.
  cli::EditedStream edited(parser, true);
  QStringList list;
  for (const auto& a : args) list << cli::ArgString(a);
  const QString usage = "Usage: tivrano-cli unchanged FILE -o OUT\n";
  Edited r;
  ::testing::internal::CaptureStderr();
  // Each step hands back an exit code when the run must end there, so Load waits for good options
  // and Write is reached only when all three steps before it returned nothing.
  auto stop = cli::ParseCommandLine(parser, "unchanged", list, usage, {"FILE"});
  if (!stop) stop = edited.CheckOptions(parser.positionalArguments().value(0), usage);
  if (!stop) stop = edited.Load();
  r.code = stop ? *stop : edited.Write();
  ::testing::internal::GetCapturedStderr();
  // Copied even after a refusal, so it says something about the arguments only when code is
  // kExitOk.
  r.selection = edited.selection();
  return r;
}

class EditedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> file;
    // Time stamps count 90000 ticks a second: k = 3 starts at 270000, which is 3 s.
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

// Inherits the stream and folder of EditedStreamTest, so each refusal case starts from a fresh
// FILE.
class EditedStreamRefusal : public EditedStreamTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EditedStreamRefusal, IsAUsageErrorAndLeavesFileAlone) {
  std::vector<std::string> args{in};
  for (std::string a : GetParam().args) {
    if (a == "IN") a = in;
    // substr(3) drops "DIR" but keeps the slash: "DIR/out.idx" becomes the folder's path followed
    // by "/out.idx".
    if (a.rfind("DIR/", 0) == 0) a = dir.path() + a.substr(3);
    args.push_back(a);
  }
  // Made for every case though only one names it; it must exist before the run so that OUT can
  // resolve to FILE.
  std::filesystem::create_symlink(in, dir.File("link.sup"));
  EXPECT_EQ(RunUnchangedEdit(args).code, cli::kExitUsage);
  // Also catches a write through the link or the "/./" path, since both end in this same file.
  EXPECT_EQ(ReadBytes(in), original);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.sup")));
}

// The stream has three subtitles, so "2-4" runs one past its end. The case names become test
// names, so they must be unique and hold only letters, digits and underscores.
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
  // The open range "2-" runs to the last subtitle. Arguments count from 1 and the selection from
  // 0, hence {1, 2}.
  const Edited r = RunUnchangedEdit({in, "-o", dir.File("out.sup"), "--subtitles", "2-"});
  ASSERT_EQ(r.code, cli::kExitOk);
  EXPECT_EQ(r.selection, (SubtitleSelection{1, 2}));
  // The output equals the whole input although only two subtitles were selected: the selection
  // limits what is edited, not what is written.
  EXPECT_EQ(ReadBytes(dir.File("out.sup")), original);
  EXPECT_EQ(RunUnchangedEdit({in, "-o", dir.File("all.sup")}).selection,
            (SubtitleSelection{0, 1, 2}));
}

TEST_F(EditedStreamTest, OverwritesTheInputOnlyWhenTold) {
  EXPECT_EQ(RunUnchangedEdit({in, "-o", in, "--overwrite"}).code, cli::kExitOk);
  EXPECT_EQ(ReadBytes(in), original);
}

// An .idx and its .sub are one stream in two files, so naming either as OUT while reading the
// other would destroy the input.
TEST_F(EditedStreamTest, VobSubPairCountsAsOneInput) {
  ASSERT_EQ(testing::RunCli({"convert", in, dir.File("pair.idx")}).code, 0);
  const std::vector<uint8_t> sub = ReadBytes(dir.File("pair.sub"));
  EXPECT_EQ(RunUnchangedEdit({dir.File("pair.idx"), "-o", dir.File("pair.sub")}).code,
            cli::kExitUsage);
  EXPECT_EQ(ReadBytes(dir.File("pair.sub")), sub);
  // The pair can be opened by its .sub and written by an .idx name; the .sub then appears beside
  // it as copy.sub.
  ASSERT_EQ(RunUnchangedEdit({dir.File("pair.sub"), "-o", dir.File("copy.idx")}).code,
            cli::kExitOk);
  EXPECT_EQ(ReadBytes(dir.File("copy.sub")), sub);
}

TEST_F(EditedStreamTest, NeverWritesAMatroskaTrackOverItsFilm) {
  const std::string film = dir.File("film.mkv");
  // No film.mkv is created here, so the refusal has to come without reading one, and --overwrite
  // does not lift it.
  EXPECT_EQ(RunUnchangedEdit({film, "-o", film, "--overwrite"}).code, cli::kExitUsage);
  // With the track suffix, FILE and OUT differ as strings, so comparing the two arguments as typed
  // would miss that they share a file.
  EXPECT_EQ(RunUnchangedEdit({film + "#2", "-o", film, "--overwrite"}).code, cli::kExitUsage);
}

}  // namespace
}  // namespace tivrano

namespace tivrano {
namespace {

TEST(EditArguments, TimesAndRates) {
  // At 90000 ticks a second, 00:01:02.25 is 62.25 s or 5602500 ticks, and 0.00001 s is 0.9 ticks,
  // rounded to 1. "1:60" fails because seconds stop below 60 once minutes are given.
  const std::pair<const char*, std::optional<int64_t>> times[] = {
      {"1.5", 135000},        {"+1.5", std::nullopt},    {"00:01:02.25", 5602500},
      {"1:02", 5580000},      {"400ms", 36000},          {"0.00001", 1},
      {"1:60", std::nullopt}, {"1:00:60", std::nullopt}, {"1:2:3:4", std::nullopt},
      {"", std::nullopt},     {"1,5", std::nullopt},     {"ms", std::nullopt}};
  for (const auto& [text, ticks] : times)
    EXPECT_EQ(cli::ParseTimeArgument(text, false), ticks) << text;
  // The second argument allows a sign: "+1.5" is refused above with false, while signed times pass
  // here with true.
  EXPECT_EQ(cli::ParseTimeArgument("-400ms", true), -36000);
  EXPECT_EQ(cli::ParseTimeArgument("+00:00:01", true), 90000);
  const std::tuple<const char*, int64_t, int64_t> rates[] = {
      {"23.976", 24000, 1001}, {"29.97", 30000, 1001},      {"59.94", 60000, 1001},
      {"25", 25, 1},           {"24000/1001", 24000, 1001}, {"23.5", 235, 10}};
  for (const auto& [text, num, den] : rates) {
    const auto r = cli::ParseFrameRate(text);
    ASSERT_TRUE(r) << text;
    // Cross-multiplying accepts any equal fraction, such as 47/2 for 235/10, yet still tells
    // 24000/1001 from 23976/1000.
    EXPECT_EQ(r->num * den, num * r->den) << text;
  }
  for (const char* bad : {"0", "x", "25/0", "-25", ""})
    EXPECT_FALSE(cli::ParseFrameRate(bad)) << bad;
}

TEST(RetimeCli, UsageErrorsWriteNothing) {
  TempDir dir;
  std::vector<uint8_t> file;
  for (int k = 1; k <= 3; ++k) Append(file, BuildPacket(k * 90000, BuildSpu({})));
  const std::string in = dir.Write("in.sup", file), out = dir.File("out.sup");
  // The sync point for subtitle 4 is well formed and can be refused only once the stream's count
  // of 3 is known.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "retime needs --shift, --fps, --sync, --min-duration or --fix-overlaps"},
      {{"--shift", "soon"}, "--shift needs a time"},
      {{"--fps", "25"}, "--fps needs two rates FROM:TO"},
      {{"--sync", "1=0"}, "--sync needs two points"},
      {{"--sync", "1=0", "4=5"}, "--sync: there is no subtitle 4: the stream has 3"},
      {{"--sync", "1=0", "2=5", "--fps", "25:24"}, "--fps and --sync exclude each other"},
      {{"--min-duration", "0"}, "--min-duration needs milliseconds"},
      {{"--shift", "1", "--subtitles", "4"}, "--subtitles: there is no subtitle 4"}};
  for (const auto& [options, message] : cases) {
    std::vector<std::string> args = {"retime", in, "-o", out};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = testing::RunCli(args);
    EXPECT_EQ(r.code, cli::kExitUsage) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << message;
  }
  // The first subtitle starts at 90000 ticks and the shift is -135000, giving -45000. The option
  // itself is valid but does not suit this stream, hence kExitBadInput instead of kExitUsage.
  const auto below = testing::RunCli({"retime", in, "-o", out, "--shift", "-1.5"});
  EXPECT_EQ(below.code, cli::kExitBadInput);
  EXPECT_EQ(below.err,
            "Error: subtitle 1 would start at -00:00:00.50 (-45000 ticks); DVD time stamps hold 0 "
            "to 26:30:43.72\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace tivrano

namespace tivrano {
namespace {

TEST(CutJoinCli, UsageErrorsWriteNothing) {
  TempDir dir;
  std::vector<uint8_t> file;
  for (int k = 1; k <= 3; ++k) Append(file, BuildPacket(k * 90000, BuildSpu({})));
  // Both files hold the same bytes, so their subtitles have the same times; the overlap check
  // below depends on that.
  const std::string in = dir.Write("in.sup", file), other = dir.Write("b.sup", file);
  const std::string out = dir.File("out.sup");
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"cut", in, "-o", out}, "cut needs --from, --to or both"},
      {{"cut", in, "-o", out, "--from", "5", "--to", "4"}, "--to must come after --from"},
      {{"cut", in, "-o", out, "--from", "-1"}, "--from needs a time"},
      {{"join", in, "-o", out}, "missing B"},
      {{"join", in, other, "-o", out, "--gap", "-1"}, "--gap needs a time"},
      {{"join", in, other, "-o", other}, "OUT is B itself"},
      {{"join", in, other, "-o", in}, "OUT is A itself: give --overwrite"}};
  for (const auto& [args, message] : cases) {
    const auto r = testing::RunCli(args);
    EXPECT_EQ(r.code, cli::kExitUsage) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << message;
  }
  // One case named b.sup as both B and OUT, so its bytes must still be those first written.
  EXPECT_EQ(ReadBytes(other), file);
  // Without --gap, B's first subtitle at 1 s would fall among A's, which run on to the one
  // starting at 3 s.
  const auto overlap = testing::RunCli({"join", in, other, "-o", out});
  EXPECT_EQ(overlap.code, cli::kExitBadInput);
  EXPECT_NE(overlap.err.find("give --gap to place it after"), std::string::npos) << overlap.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace tivrano
