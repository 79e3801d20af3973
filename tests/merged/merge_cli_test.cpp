// tivrano-cli merge on two streams made by spumux, read back by dvdauthor's spuunmux and by
// ffmpeg's VobSub reader (wrapped by scripts/peers/sup2vobsub).

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "cli/cli.h"
#include "platform/scripted_interaction.h"
#include "stream/sup_format.h"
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
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
    return {-1, "did not finish"};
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
      {{"merge", multiPath, kSecondary, "-o", out, "--timing", "paired"},
       1,
       "Error: Primary sup file uses multiple colors or multiple transparancies\n"
       "Loading secondary stream not possible.\n"
       "Remove the multiple colors and/or multiple transparancies in the primary sup file and "
       "retry\n"},
      {{"merge", empty, kSecondary, "-o", out}, 1, "Error: No primary sup file loaded\n"},
      {{"merge", kPrimary, empty, "-o", out}, 1, "is empty: it holds no subtitle\n"},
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

// One parser reads both timings: each timing's help lists --timing and its own options, and
// the paired timing refuses what only the exact one takes as an unknown option.
TEST(MergeCli, OneParserForBothTimings) {
  const std::string out = "/nonexistent/out.sup";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string text;    // in standard output (code 0) or error
    std::string absent;  // nowhere in it
  } cases[] = {
      {{"merge", "--timing", "paired", "--help"}, 0, "  --timing <MODE>", "--snap"},
      {{"merge", "--timing=paired", "-h"}, 0, "Vertical offset of the secondary", "--under"},
      {{"merge", "--help"}, 0, "  --timing <MODE>", "Vertical offset"},
      {{"merge", "--help"}, 0, "  --snap <TICKS>", "Unknown"},
      // How a stretch with more than four colour slots is reduced; the paired help has no such
      // stretches.
      {{"merge", "--help"}, 0, "a picture's fill and outline never share one", "Unknown"},
      {{"merge", "--timing", "paired", "--help"}, 0, "--timing <MODE>", "fill and outline"},
      {{"merge", "a", "b", "-o", out, "--timing", "paired", "--under"},
       2,
       "Unknown option 'under'.\nUsage: tivrano-cli merge PRIMARY SECONDARY -o OUT [--offset N] "
       "[--frame",
       "--snap"},
      {{"merge", "a", "b", "-o", out, "--timing", "paired", "--offset", "auto"},
       2,
       "--offset needs a whole number from -32768 to 32767",
       "auto or"},
      {{"merge", "a", "b", "-o", out, "--timing", "exact", "--timing", "bogus"},
       2,
       "--timing is exact or paired",
       "Unknown"},
      // Not paired while one --timing says otherwise: the exact timing's checks.
      {{"merge", "a", "b", "-o", out, "--timing", "paired", "--timing", "exact", "--offset",
        "5000"},
       2,
       "--offset needs auto or a whole number from -4095 to 4095",
       "32767"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(c.args);
    const std::string& text = c.code == 0 ? r.out : r.err;
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
  }
}

// Visible pixels of a picture in frame rows from .. to, the picture placed at frame row top.
int VisibleIn(const QImage& image, int top, int from, int to) {
  int sum = 0;
  for (int y = std::max(from - top, 0); y <= std::min(to - top, image.height() - 1); ++y) {
    for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y)) > 0;
  }
  return sum;
}

// Pixels in which two pictures of one size differ.
int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return INT_MAX;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  }
  return n;
}

// The packets of a SUP file, each "SP" up to the end of its SPU.
std::vector<std::vector<uint8_t>> Packets(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> packets;
  for (size_t at = 0; at + 14 <= file.size();) {
    const size_t end = std::min(file.size(), at + 10 + ReadBE16(&file[at + 10]));
    packets.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                         file.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  return packets;
}

// One subtitle as spuunmux wrote it: its picture, its place and its time on screen in
// hundredths (no end: shown until the next one).
struct Unmuxed {
  QImage picture;
  int x = 0, y = 0;
  int64_t start = 0, end = INT64_MAX;
};

int64_t Hundredths(const QString& t) {
  const QStringList p = t.split(QRegularExpression("[:.]"));
  return ((p[0].toLongLong() * 60 + p[1].toLongLong()) * 60 + p[2].toLongLong()) * 100 +
         p[3].toLongLong();
}

// sup2vobsub, then spuunmux, then its XML list read back.
std::vector<Unmuxed> Unmux(const std::string& sup, const TempDir& dir, const std::string& name) {
  const QString wrap = QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/sup2vobsub";
  const QString base = QString::fromStdString(dir.File(name));
  const QString rgb = base + ".rgb";
  if (RunTool("python3", {wrap, QString::fromStdString(sup), base, "--rgb", rgb}).code != 0)
    return {};
  QDir(QString::fromStdString(dir.path())).mkdir(QString::fromStdString(name + "-un"));
  const QString out = QString::fromStdString(dir.File(name + "-un/sub"));
  if (RunTool("spuunmux", {"-p", rgb, "-o", out, base + ".sub"}).code != 0) return {};
  QFile xml(out + ".xml");
  if (!xml.open(QIODevice::ReadOnly)) return {};
  std::vector<Unmuxed> list;
  const QRegularExpression line(
      "image=\"([^\"]+)\" start=\"([^\"]+)\"(?: end=\"([^\"]+)\")? xoffset=\"(\\d+)\" "
      "yoffset=\"(\\d+)\"");
  for (const QString& text : QString::fromUtf8(xml.readAll()).split('\n')) {
    const QRegularExpressionMatch m = line.match(text);
    if (!m.hasMatch()) continue;
    Unmuxed u;
    u.picture =
        QImage(m.captured(1)).convertToFormat(QImage::Format_ARGB32);  // path as given with -o
    u.start = Hundredths(m.captured(2));
    if (!m.captured(3).isEmpty()) u.end = Hundredths(m.captured(3));
    u.x = m.captured(4).toInt();
    u.y = m.captured(5).toInt();
    list.push_back(u);
  }
  return list;
}

// Read by dvdauthor's spuunmux, the merged stream holds every primary subtitle at its own
// time, and a second-language line shows in a subtitle only while that line is on in the
// secondary stream as spuunmux reads it there.
TEST(MergeCli, IndependentReadersSeeEveryPrimaryAndEachLineWhileItIsOn) {
  if (!std::filesystem::exists(kPrimary)) GTEST_SKIP() << "no " << kPrimary;
  for (const char* tool : {"python3", "spuunmux", "ffprobe"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  }
  TempDir dir;
  const std::string out = dir.File("merged.sup");
  constexpr int kOffset = -400;
  const CliRun merged =
      RunCli({"merge", kPrimary, kSecondary, "-o", out, "--offset", "-400", "--timing", "paired"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_NE(merged.err.find("Found secondary Subtitles: 5"), std::string::npos) << merged.err;
  EXPECT_NE(merged.err.find("\n4 packets merged, 3 primary subtitles kept alone\n"),
            std::string::npos)
      << merged.err;

  const std::vector<Unmuxed> got = Unmux(out, dir, "merged");
  const std::vector<Unmuxed> primary = Unmux(kPrimary, dir, "primary");
  const std::vector<Unmuxed> secondary = Unmux(kSecondary, dir, "secondary");
  ASSERT_EQ(primary.size(), 7u);
  ASSERT_EQ(secondary.size(), 5u);
  ASSERT_EQ(got.size(), primary.size());

  const Tool probe =
      RunTool("ffprobe", {"-v", "error", "-select_streams", "s:0", "-show_frames", "-of", "csv",
                          QString::fromStdString(dir.File("merged.idx"))});
  EXPECT_EQ(probe.code, 0);
  EXPECT_EQ(probe.err, "");

  int secondaryTop = 10000, secondaryBottom = 0;
  for (const Unmuxed& s : secondary) {
    secondaryTop = std::min(secondaryTop, s.y + kOffset);
    secondaryBottom = std::max(secondaryBottom, s.y + s.picture.height() - 1 + kOffset);
  }
  const auto outPackets = Packets(testing::ReadBytes(out));
  const auto primaryPackets = Packets(testing::ReadBytes(kPrimary));
  ASSERT_EQ(outPackets.size(), primaryPackets.size());
  int withLine = 0;
  for (size_t n = 0; n < got.size(); ++n) {
    const Unmuxed& g = got[n];
    const Unmuxed& p = primary[n];
    ASSERT_FALSE(g.picture.isNull()) << n;
    EXPECT_EQ(g.start, p.start) << n;
    EXPECT_EQ(g.end, p.end) << n;
    const bool on = std::any_of(secondary.begin(), secondary.end(), [&](const Unmuxed& s) {
      return std::max(s.start, g.start) < std::min(s.end, g.end);
    });
    const int line = VisibleIn(g.picture, g.y, secondaryTop, secondaryBottom);
    if (line == 0) {
      // Kept alone: the primary's own packet, so spuunmux draws the same picture (but for
      // the few pixels it may misdraw at the end of a field).
      EXPECT_EQ(outPackets[n], primaryPackets[n]) << "subtitle " << n + 1;
      EXPECT_LE(Differing(g.picture, p.picture), 3) << "subtitle " << n + 1;
      EXPECT_EQ(g.x, p.x);
      EXPECT_EQ(g.y, p.y);
    } else {
      ++withLine;
      ASSERT_EQ(g.picture.size(), QSize(720, 573));  // the frame's rows 2 .. 574
      EXPECT_GT(VisibleIn(g.picture, g.y, p.y, p.y + p.picture.height() - 1), 100)
          << "primary missing in " << n;
      // spuunmux may misdraw a few pixels of the last code of a field.
      const int outside = VisibleIn(g.picture, g.y, 0, 600) - line -
                          VisibleIn(g.picture, g.y, p.y, p.y + p.picture.height() - 1);
      EXPECT_LE(outside, 3) << "pixels outside both areas in " << n;
    }
    EXPECT_EQ(line > 100, on && g.end != INT64_MAX)
        << "subtitle " << n + 1 << " has " << line << " pixels of a second-language line";
  }
  EXPECT_EQ(withLine, 4);
}

}  // namespace
}  // namespace tivrano
