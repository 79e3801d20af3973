// tivrano-cli palette through the command table, as the executable runs it.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli.h"
#include "palette/palette.h"
#include "palette/palette_writer.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::TempDir;

using testing::CliRun;
using testing::RunCli;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string ReadText(const std::string& path) {
  const auto b = testing::ReadBytes(path);
  return {b.begin(), b.end()};
}

// EB8080 is luma 235 with both chroma values at 128, which converts to full white. The suffix of
// the output name selects the form, and converting back gives the original text, line ends
// included.
TEST(PaletteCli, ConvertsInTheFormOfTheOutputName) {
  TempDir dir;
  const std::string in = dir.WriteText("in.pal", Repeat("EB8080\r\n", 16));
  Palette white;
  white.Colors.fill(RgbWord(255, 255, 255));

  EXPECT_EQ(RunCli({"palette", in, dir.File("out.RGB")}).code, 0);
  EXPECT_EQ(ReadText(dir.File("out.RGB")), RgbFileText(white));
  EXPECT_EQ(RunCli({"palette", in, dir.File("out.rgb")}).code, 0);
  EXPECT_EQ(ReadText(dir.File("out.rgb")), RgbFileText(white));  // any case
  EXPECT_EQ(RunCli({"palette", dir.File("out.rgb"), dir.File("back.pal")}).code, 0);
  EXPECT_EQ(ReadText(dir.File("back.pal")), Repeat("EB8080\r\n", 16));
}

// Failures with the files exit with 1, wrong usage with 2. The existing output has to survive each
// of them, so the input must be read and accepted before the output is opened for writing.
TEST(PaletteCli, RejectedInputWritesNothing) {
  TempDir dir;
  const std::string out = dir.WriteText("out.pal", "old");
  // One entry short of the 16 a palette needs.
  const std::string in15 = dir.WriteText("in.pal", Repeat("108080\r\n", 15));
  const std::string good = dir.WriteText("good.pal", Repeat("108080\r\n", 16));
  // The in.txt input is never created, yet the expected message is "Illegal file" and not "Cannot
  // open file": the name is judged before the file is opened.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // start of standard error
  } cases[] = {
      {{"palette", in15, out}, 1, "Illegal file\n"},
      {{"palette", dir.File("in.txt"), out}, 1, "Illegal file\n"},
      {{"palette", good, dir.File("none/out.pal")},
       1,
       "Cannot open file " + dir.File("none/out.pal") + "\nNo such file or directory\n"},
      {{"palette", dir.File("none.pal"), out},
       1,
       "Cannot open file " + dir.File("none.pal") + "\nNo such file or directory\n"},
      {{"palette", good}, 2, "tivrano-cli: missing OUT"},
      {{"palette", good, out, "extra"}, 2, "tivrano-cli: too many arguments"},
      {{"palette", "--bogus", good, out}, 2, "tivrano-cli: Unknown option"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    // Compares only the beginning, so text that follows the message, such as usage help, does not
    // matter.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args.back();
    EXPECT_EQ(ReadText(out), "old");
  }
  EXPECT_EQ(RunCli({"palette", "--help"}).code, 0);
}

}  // namespace
}  // namespace tivrano
