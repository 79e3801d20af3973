// tivrano-cli merge on two streams made by spumux, read back by dvdauthor's spuunmux and by
// ffmpeg's VobSub reader (wrapped by scripts/peers/sup2vobsub).

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>

#include "cli/cli.h"
#include "edit/partner.h"
#include "platform/scripted_interaction.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::TempDir;

using testing::CliRun;
using testing::RunCli;

struct Tool {
  int code;
  std::string err;
};

Tool RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return {-1, "did not finish"};
  return {p.exitCode(), p.readAllStandardError().toStdString()};
}

const std::string kSamples = TIVRANO_SAMPLES_DIR;
const std::string kPrimary = kSamples + "/tivrano-sample.sup";
const std::string kSecondary = kSamples + "/tivrano-sample-second.sup";

TEST(MergeCli, RefusalsAndUsageErrors) {
  if (!std::filesystem::exists(kPrimary)) GTEST_SKIP() << "no " << kPrimary;
  TempDir dir;
  const std::string out = dir.File("out.sup");
  // A primary whose pixel value 1 uses two palette entries.
  std::vector<uint8_t> multi;
  testing::SpuDescription other;
  other.color1 = 0x50;
  testing::Append(multi, testing::BuildPacket(90000, testing::BuildSpu({})));
  testing::Append(multi, testing::BuildPacket(180000, testing::BuildSpu(other)));
  const std::string multiPath = dir.Write("multi.sup", multi);
  const std::string empty = dir.Write("empty.sup", {1, 2, 3});
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{"merge", multiPath, kSecondary, "-o", out, "--timing", "paired"}, 1,
       "Error: Primary sup file uses multiple colors or multiple transparancies\n"
       "Loading secondary stream not possible.\n"
       "Remove the multiple colors and/or multiple transparancies in the primary sup file and retry\n"},
      {{"merge", empty, kSecondary, "-o", out}, 1, "Error: No primary sup file loaded\n"},
      {{"merge", kPrimary, empty, "-o", out}, 1, "Error: No secondary sup file loaded\n"},
      {{"merge", kPrimary, kSecondary, "-o", out, "--frame", "500"}, 2, "--frame"},
      {{"merge", kPrimary, kSecondary, "-o", out, "--offset", "40000"}, 2, "--offset"},
      {{"merge", kPrimary, kSecondary}, 2, "missing -o OUT"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Visible pixels of a picture per row.
std::vector<int> VisibleRows(const QImage& image) {
  std::vector<int> rows(static_cast<size_t>(image.height()), 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) rows[static_cast<size_t>(y)] += qAlpha(image.pixel(x, y)) > 0;
  }
  return rows;
}

// Frame rows of the display areas of each primary subtitle with a partner and of its
// partner moved by the offset.
struct Bands {
  int primaryTop, primaryBottom, secondaryTop, secondaryBottom;
};

std::vector<Bands> ExpectedBands(int offset) {
  ScriptedInteraction ui;
  SubtitleStore primary;
  SecondaryStore secondary;
  LoadHooks hooks;
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  LoadPrimaryStream(kPrimary, primary, ui, hooks);
  LoadSecondaryStream(kSecondary, secondary, primary.SubStart.back(), ui, {});
  std::vector<Bands> bands;
  for (int32_t i = 0; i < primary.SubCount; ++i) {
    const int32_t k = FindSecondaryPartner(i, primary, secondary);
    if (k < 0) continue;
    const ControlInfo p = WalkControlSequence(primary.Body(i), primary.SubCtrlOffset[i]);
    const ControlInfo s = WalkControlSequence(secondary.Body(k), secondary.SubCtrlOffset[k]);
    bands.push_back({p.Y1, p.Y2, s.Y1 + offset, s.Y2 + offset});
  }
  return bands;
}

TEST(MergeCli, IndependentReadersSeeBothSubtitles) {
  if (!std::filesystem::exists(kPrimary)) GTEST_SKIP() << "no " << kPrimary;
  const QString wrap = QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/sup2vobsub";
  for (const char* tool : {"python3", "spuunmux", "ffprobe"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  }
  if (!QFileInfo::exists(wrap)) GTEST_SKIP() << "no " << wrap.toStdString();

  TempDir dir;
  const std::string out = dir.File("merged.sup");
  const CliRun merged = RunCli({"merge", kPrimary, kSecondary, "-o", out, "--offset", "-400", "--timing", "paired"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_NE(merged.err.find("Found secondary Subtitles: 5"), std::string::npos) << merged.err;

  const QString base = QString::fromStdString(dir.File("vs"));
  const QString rgb = QString::fromStdString(dir.File("pal.rgb"));
  ASSERT_EQ(RunTool("python3", {wrap, QString::fromStdString(out), base, "--rgb", rgb}).code, 0);

  const Tool probe = RunTool("ffprobe", {"-v", "error", "-select_streams", "s:0", "-show_frames",
                                         "-of", "csv", base + ".idx"});
  EXPECT_EQ(probe.code, 0);
  EXPECT_EQ(probe.err, "");

  QDir(QString::fromStdString(dir.path())).mkdir("un");
  const Tool unmux = RunTool("spuunmux", {"-p", rgb, "-o", QString::fromStdString(dir.File("un/sub")), base + ".sub"});
  ASSERT_EQ(unmux.code, 0) << unmux.err;
  const std::vector<Bands> bands = ExpectedBands(-400);
  ASSERT_EQ(bands.size(), 6u);  // the last primary has no end and so no partner
  for (size_t n = 0; n < bands.size(); ++n) {
    const QString png = QString::fromStdString(dir.File("un/sub0000" + std::to_string(n) + ".png"));
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull()) << png.toStdString();
    ASSERT_EQ(picture.size(), QSize(720, 573));  // the frame's rows 2 .. 574
    const std::vector<int> rows = VisibleRows(picture);
    auto count = [&](int from, int to) {  // frame rows, inclusive
      int sum = 0;
      for (int y = std::max(from, 2); y <= std::min(to, 574); ++y) sum += rows[static_cast<size_t>(y - 2)];
      return sum;
    };
    const Bands& b = bands[n];
    EXPECT_GT(count(b.primaryTop, b.primaryBottom), 100) << "primary missing in " << n;
    EXPECT_GT(count(b.secondaryTop, b.secondaryBottom), 100) << "secondary missing in " << n;
    // spuunmux may misdraw a few pixels of the last code of a field.
    const int outside = count(2, 574) - count(b.primaryTop, b.primaryBottom) -
                        count(b.secondaryTop, b.secondaryBottom);
    EXPECT_LE(outside, 3) << "pixels outside both areas in " << n;
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.File("un/sub00006.png"))));
}

}  // namespace
}  // namespace tivrano
