// tivrano-cli merge PRIMARY TRANSLATION.srt with a DVD primary: the text drawn, placed and
// merged as a bitmap secondary, its colours in the palette entries the primary leaves, read
// back by ffmpeg from the VobSub pair written; and the refusals of a text SECONDARY.

#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ffmpeg_screens.h"
#include "palette/palette.h"
#include "support/cli_runner.h"
#include "support/screen.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::CliRun;
using testing::RunCli;
using testing::TempDir;

// A 320 x 40 subtitle near the bottom of the 576-line frame from start for two seconds:
// values 1..3 in entries 4, 5 and 6 of the start-up palette (yellow, magenta, lilac; value 0
// in entry 0, transparent).
std::vector<uint8_t> Packet(int64_t start, uint8_t color0 = 0x65, uint8_t color1 = 0x40,
                            uint8_t alpha1 = 0xF0) {
  testing::SpuDescription s;
  s.color0 = color0, s.color1 = color1, s.alpha1 = alpha1;
  s.x1 = 200, s.x2 = 519, s.y1 = 500, s.y2 = 539;
  s.stopDelay = 200;
  const testing::Fields f =
      testing::RandomFields(static_cast<unsigned>(start), 320, 40, {0, 1, 2, 3});
  s.top = f.top;
  s.bottom = f.bottom;
  return testing::BuildPacket(start, testing::BuildSpu(s));
}

// Text alone from 0.5 s, the primary from 1.5 s, both until 2.5 s.
constexpr char kSrt[] = "1\n00:00:00,500 --> 00:00:02,500\nGood evening\n";

// The 16 colours of a VobSub index's palette line.
std::array<uint32_t, 16> IdxPalette(const std::string& idx) {
  std::array<uint32_t, 16> colours{};
  std::ifstream in(idx);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("palette:", 0) != 0) continue;
    std::istringstream values(line.substr(8));
    std::string v;
    for (size_t k = 0; k < 16 && std::getline(values, v, ','); ++k)
      colours[k] = static_cast<uint32_t>(std::stoul(v, nullptr, 16));
  }
  return colours;
}

// The colours (0xRRGGBB) of the pixels a screen shows.
std::set<uint32_t> ShownColours(const std::vector<uint8_t>& screen) {
  std::set<uint32_t> colours;
  for (size_t k = 0; k * 4 < screen.size(); ++k)
    if (screen[k * 4 + 3] > 0) colours.insert(tivrano::testing::ScreenWord(screen, k) & 0xFFFFFF);
  return colours;
}

// 0xRRGGBB of a palette word.
uint32_t Rgb(uint32_t word) { return (word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF); }

// The primary keeps its entries; the text's fill and outline are drawn from entries it left,
// which hold colours of the text's own (white and black, none of the primary's), and a .sup
// out gets that palette beside it.
TEST(TextMergeCli, DvdTextTakesThePaletteEntriesThePrimaryLeaves) {
  if (system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const std::string primary = dir.Write("p.sup", Packet(135000));
  const std::string srt = dir.WriteText("t.srt", kSrt);
  const CliRun r = RunCli({"merge", primary, srt, "-o", dir.File("out.idx"), "--offset", "auto"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Secondary offset: "), std::string::npos) << r.err;

  const std::array<uint32_t, 16> startup = Palette::Startup().Colors,
                                 written = IdxPalette(dir.File("out.idx"));
  std::set<uint32_t> free, used;
  for (int e = 0; e < 16; ++e) {
    if (e >= 4 && e <= 6) {
      EXPECT_EQ(written[e], Rgb(startup[e])) << e;
      used.insert(written[e]);
    } else {
      free.insert(written[e]);
    }
  }

  std::string log;
  const auto screens = tivrano::testing::FfmpegScreens(QString::fromStdString(dir.path()), 720, 576,
                                                       &log, "out.idx");
  ASSERT_FALSE(screens.empty()) << log;
  auto at = [&](int64_t t) {  // the screen shown at t
    auto it = screens.upper_bound(t);
    EXPECT_NE(it, screens.begin());
    return std::prev(it)->second;
  };
  const std::set<uint32_t> alone = ShownColours(at(90000));
  ASSERT_GE(alone.size(), 2u);  // fill and outline
  for (uint32_t c : alone) {
    EXPECT_TRUE(free.count(c) && !used.count(c)) << std::hex << c;
  }
  EXPECT_GT(*alone.rbegin() & 0xFF, 0xD0u);  // the white fill
  EXPECT_LT(*alone.begin(), 0x202020u);      // the black outline
  // Both shown: the primary's colours are there too.
  const std::set<uint32_t> both = ShownColours(at(180000));
  EXPECT_TRUE(both.count(Rgb(startup[4])) || both.count(Rgb(startup[5])));

  const CliRun sup = RunCli({"merge", primary, srt, "-o", dir.File("out.sup"), "--offset", "auto"});
  ASSERT_EQ(sup.code, 0) << sup.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.pal")));
}

// The pixels of a screen within tolerance of a colour (0xRRGGBB) in each channel.
int Near(const std::vector<uint8_t>& screen, uint32_t rgb, int tolerance) {
  int n = 0;
  for (size_t k = 0; k * 4 < screen.size(); ++k) {
    const uint8_t* px = screen.data() + k * 4;
    n += px[3] > 0 && std::abs(px[0] - int(rgb >> 16)) <= tolerance &&
         std::abs(px[1] - int(rgb >> 8 & 0xFF)) <= tolerance &&
         std::abs(px[2] - int(rgb & 0xFF)) <= tolerance;
  }
  return n;
}

// --format pgs over a DVD primary: the text, drawn on 1080 lines and scaled into the DVD
// frame, keeps its anti-aliasing (many shades, not four) beside the primary's own colours.
TEST(TextMergeCli, PgsOutputKeepsTheTextsShades) {
  if (system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const std::string primary = dir.Write("p.sup", Packet(135000));
  const CliRun r = RunCli({"merge", primary, dir.WriteText("t.srt", kSrt), "-o",
                           dir.File("out.sup"), "--offset", "auto", "--format", "pgs"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string log;
  const auto screens = tivrano::testing::FfmpegScreens(QString::fromStdString(dir.path()), 720, 576,
                                                       &log, "out.sup");
  ASSERT_FALSE(screens.empty()) << log;
  auto at = [&](int64_t t) {
    auto it = screens.upper_bound(t);
    EXPECT_NE(it, screens.begin());
    return std::prev(it)->second;
  };
  const std::set<uint32_t> alone = ShownColours(at(90000));
  EXPECT_GT(alone.size(), 8u);
  EXPECT_GT(Near(at(90000), 0xFFFFFF, 8), 100);
  const std::vector<uint8_t> both = at(180000);
  const std::array<uint32_t, 16> startup = Palette::Startup().Colors;
  for (int e = 4; e <= 6; ++e) EXPECT_GT(Near(both, Rgb(startup[e]), 2), 100) << e;
  EXPECT_GT(Near(both, 0xFFFFFF, 8), 100);
  // The text's cue starts and ends at 0.5 s and 2.5 s, to the tick, among ffprobe's times.
  FILE* probe = popen(("ffprobe -v error -show_packets -show_entries packet=pts -of csv=p=0 '" +
                       dir.File("out.sup") + "'")
                          .c_str(),
                      "r");
  ASSERT_NE(probe, nullptr);
  std::set<long long> pts;
  for (long long v = 0; fscanf(probe, "%lld", &v) == 1;) pts.insert(v);
  pclose(probe);
  EXPECT_TRUE(pts.count(45000) && pts.count(225000));
}

// A primary whose subtitles show every one of the 16 entries leaves none: the text takes the
// nearest of its colours, said in a warning, and the palette written is the primary's.
TEST(TextMergeCli, APrimaryOfEveryEntryGivesTheTextItsNearestColours) {
  TempDir dir;
  std::vector<uint8_t> p;
  for (uint8_t k = 0; k < 4; ++k) {
    const uint8_t e = static_cast<uint8_t>(4 * k);
    testing::Append(p, Packet(135000 + 180000 * k, static_cast<uint8_t>((e + 3) << 4 | (e + 2)),
                              static_cast<uint8_t>((e + 1) << 4 | e), 0xFF));
  }
  const CliRun r = RunCli(
      {"merge", dir.Write("p.sup", p), dir.WriteText("t.srt", kSrt), "-o", dir.File("out.idx")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("p.sup uses every palette entry: the text takes the nearest of its colours"),
            std::string::npos)
      << r.err;
  const std::array<uint32_t, 16> startup = Palette::Startup().Colors,
                                 written = IdxPalette(dir.File("out.idx"));
  for (int e = 0; e < 16; ++e) EXPECT_EQ(written[e], Rgb(startup[e])) << e;
}

TEST(TextMergeCli, RefusalsOfATextSecondary) {
  TempDir dir;
  const std::string primary = dir.Write("p.sup", Packet(135000));
  const std::string srt = dir.WriteText("t.srt", kSrt);
  const std::string broken = dir.WriteText("b.srt", "1\n00:00:01,000 -> 00:00:02,000\nx\n");
  const std::string latin = dir.WriteText("w.srt", "1\n00:00:01,000 --> 00:00:02,000\ncaf\xE9\n");
  const std::string out = dir.File("out.sup");
  dir.Write("out.sup", {1, 2, 3});
  const struct {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{primary, srt, "--timing", "paired"},
       2,
       "a text SECONDARY merges with the exact timing only"},
      {{primary, primary, "--font", "DejaVu Serif"},
       2,
       "--font needs a text SECONDARY (.srt, .vtt, .ass)"},
      {{primary, srt, "--size", "80"}, 2, "--size, --outline and --margin are per cent"},
      {{primary, srt, "--secondary-palette", primary}, 2, "--secondary-palette needs a bitmap"},
      {{primary, broken}, 1, "b.srt: line 2: a broken time line"},
      {{primary, latin}, 1, "line 3: not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", out});
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(testing::ReadBytes(out), (std::vector<uint8_t>{1, 2, 3}));
  }
  // The encoding named, the same file merges.
  const CliRun named = RunCli({"merge", primary, latin, "-o", out, "--encoding", "cp1252"});
  EXPECT_EQ(named.code, 0) << named.err;
}

}  // namespace
}  // namespace tivrano
