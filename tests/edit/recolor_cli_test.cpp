// tivrano-cli recolor through the command table, then report on what it wrote.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::Append;
using testing::BuildPacket;
using testing::BuildSpu;
using testing::ReadBytes;
using testing::SpuDescription;
using testing::TempDir;

using testing::CliRun;
using testing::RunCli;

// Three subtitles; the second gives pixel value 1 another palette entry (several colours).
std::string WriteStream(const TempDir& dir, bool multiColors) {
  std::vector<uint8_t> file;
  SpuDescription other;
  // Only subtitle 2 takes this value. With multiColors false the three bodies are built alike, so
  // recolor has no difference to refuse.
  if (multiColors) other.color1 = 0x50;
  Append(file, BuildPacket(90000, BuildSpu({})));
  Append(file, BuildPacket(180000, BuildSpu(other)));
  Append(file, BuildPacket(270000, BuildSpu({})));
  return dir.Write("in.sup", file);
}

// Parses a written file with the program's own loader, so that the offsets and bodies used below
// come from the file and not from the builder.
SubtitleStore Load(const std::string& path) {
  SubtitleStore s;
  ScriptedInteraction ui;
  LoadHooks hooks;
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  LoadPrimaryStream(path, s, ui, hooks);
  return s;
}

// File offsets where in and out differ, and the parameter bytes of the chosen subtitles.
std::vector<size_t> Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Compares the common length only. A caller that must also rule out a change of length asserts
  // the sizes before it calls this.
  std::vector<size_t> d;
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
    if (a[k] != b[k]) d.push_back(k);
  }
  return d;
}

// Without --subtitle the command edits all three subtitles. The stream has two colour sets, so
// --force is needed here; RefusalsAndUsageErrors runs the same kind of edit without it and gets
// code 1.
TEST(RecolorCli, SetForAllThenReportReadsItBack) {
  TempDir dir;
  const std::string in = WriteStream(dir, true), out = dir.File("out.sup");
  // The opacities mix F and f: both are read as the same hex digit, and the report prints F for
  // colours 2 and 3.
  const CliRun r = RunCli(
      {"recolor", in, "-o", out, "--colors", "1,2,3,4", "--opacities", "0,F,f,8", "--force"});
  ASSERT_EQ(r.code, 0) << r.err;
  const CliRun report = RunCli({"report", out});
  ASSERT_EQ(report.code, 0);
  for (const char* line : {"Color 1 uses palette color: 1  and opacity: 0\n",
                           "Color 2 uses palette color: 2  and opacity: F\n",
                           "Color 3 uses palette color: 3  and opacity: F\n",
                           "Color 4 uses palette color: 4  and opacity: 8\n"}) {
    EXPECT_NE(report.out.find(line), std::string::npos) << line << report.out;
  }
  // Only the two parameter bytes of SET_COLOR and SET_CONTR of each subtitle changed.
  const SubtitleStore s = Load(in);
  // The offsets in s come from the input. They can be applied to the output because the sizes must
  // match, so nothing has moved.
  const auto before = ReadBytes(in), after = ReadBytes(out);
  ASSERT_EQ(after.size(), before.size());
  for (size_t k : Differences(before, after)) {
    bool inParams = false;
    for (int32_t i = 0; i < s.Count(); ++i) {
      for (int64_t pos : {s[i].ColorParamOffset(), s[i].AlphaParamOffset()}) {
        // Four values of four bits fill two bytes, hence pos and pos + 1 for each parameter.
        inParams = inParams || (k == static_cast<size_t>(pos) || k == static_cast<size_t>(pos) + 1);
      }
    }
    EXPECT_TRUE(inParams) << "byte " << k << " changed";
  }
}

TEST(RecolorCli, OneSubtitleOnly) {
  TempDir dir;
  const std::string in = WriteStream(dir, true), out = dir.File("out.sup");
  // No --force, although the stream has several colours: the command does not refuse when one
  // subtitle is named.
  ASSERT_EQ(RunCli({"recolor", in, "-o", out, "--colors", "F,F,F,F", "--opacities", "F,F,F,F",
                    "--subtitle", "2"})
                .code,
            0);
  const SubtitleStore a = Load(in), b = Load(out);
  // Compares two truth values: the bodies must differ for i = 1 and be equal for i = 0 and i = 2.
  // It also shows that --subtitle counts from 1.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a.Body(i) != b.Body(i), i == 1) << i;
}

TEST(RecolorCli, RefusalsAndUsageErrors) {
  TempDir dir;
  const std::string multi = WriteStream(dir, true), out = dir.File("out.sup");
  // Two options, each followed by its value, so a case can swap one pair for a bad one and keep
  // the other.
  const std::vector<std::string> ok = {"--colors", "1,2,3,4", "--opacities", "0,F,F,F"};
  // Code 1 means the command line was understood but the job was refused; code 2 means the command
  // line itself is wrong. 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, an existing
  // subtitle, so the message must show the whole number.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;  // part of standard error
  } cases[] = {
      {{"recolor", multi, "-o", out, ok[0], ok[1], ok[2], ok[3]},
       1,
       "The subtitles use different colors."},
      {{"recolor", multi, "-o", out, ok[0], ok[1], ok[2], ok[3], "--subtitle", "4"},
       1,
       "no subtitle 4"},
      {{"recolor", multi, "-o", out, ok[0], ok[1], ok[2], ok[3], "--subtitle", "4294967297"},
       1,
       "no subtitle 4294967297; the stream has 3"},
      {{"recolor", multi, "-o", out, "--colors", "1,2,3", ok[2], ok[3]}, 2, "--colors"},
      {{"recolor", multi, "-o", out, ok[0], ok[1], "--opacities", "0,F,F,G"}, 2, "--opacities"},
      {{"recolor", multi, ok[0], ok[1], ok[2], ok[3]}, 2, "missing -o OUT"},
      {{"recolor", dir.File("missing.sup"), "-o", out, ok[0], ok[1], ok[2], ok[3]},
       1,
       "missing.sup"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // The cases share one output path, so the file must stay absent through the whole loop. The
    // run that succeeds therefore comes after it.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A stream with one colour per slot asks nothing.
  const std::string single = WriteStream(dir, false);
  EXPECT_EQ(RunCli({"recolor", single, "-o", out, ok[0], ok[1], ok[2], ok[3]}).code, 0);
}

}  // namespace
}  // namespace tivrano
