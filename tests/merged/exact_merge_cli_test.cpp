// tivrano-cli merge with the exact timing: options, refusals and the closing lines.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>

#include "support/cli_runner.h"
#include "support/screen.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::CliRun;
using testing::RunCli;
using testing::TempDir;

// A subtitle of 20 x 4 pixels at (x1, y1) from start for one second.
std::vector<uint8_t> Packet(int64_t start, int y1, uint8_t color0 = 0x32, uint8_t color1 = 0x10) {
  testing::SpuDescription s;
  s.y1 = y1;
  // y2 is the last row itself, so four rows are y1 to y1 + 3.
  s.y2 = y1 + 3;
  s.color0 = color0;
  s.color1 = color1;
  // The start time doubles as the seed, so a packet's pixels are the same on each run.
  const testing::Fields f =
      testing::RandomFields(static_cast<unsigned>(start), 20, 4, {0, 1, 2, 3});
  s.top = f.top;
  s.bottom = f.bottom;
  return testing::BuildPacket(start, testing::BuildSpu(s));
}

struct Files {
  TempDir dir;
  std::string primary, secondary, out;
  Files() {
    // In ticks of 1/90000 s, the primary shows at 90000..180000 and 270000..360000, the secondary
    // at 135000..225000, so only the first primary packet overlaps it.
    std::vector<uint8_t> p = Packet(90000, 400);
    testing::Append(p, Packet(270000, 400, 0x32, 0x50));  // value 1 in another entry
    primary = dir.Write("p.sup", p);
    secondary = dir.Write("s.sup", Packet(135000, 400, 0x98, 0x70));  // entries 7, 8, 9
    // Only the path is set here; no output exists until a test or a merge writes it.
    out = dir.File("out.sup");
  }
};

TEST(ExactMergeCli, UsageErrors) {
  Files f;
  const struct {
    std::vector<std::string> extra;
    const char* err;
  } cases[] = {
      {{"--timing", "soon"}, "--timing is exact or paired"},
      {{"--snap", "-1"}, "--snap"},
      {{"--snap", "x"}, "--snap"},
      {{"--offset", "up"}, "--offset needs auto or a whole number"},
      {{"--frame", "500"}, "--frame"},
      {{"--threads", "0"}, "--threads needs a number from 1"},
      {{"--threads", "two"}, "--threads needs a number from 1"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"merge", f.primary, f.secondary, "-o", f.out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(f.out));
  }
}

// --threads 1 codes every packet on the writing thread; any count writes the same bytes.
TEST(ExactMergeCli, ThreadsWriteTheSameBytes) {
  Files f;
  ASSERT_EQ(RunCli({"merge", f.primary, f.secondary, "-o", f.out}).code, 0);
  const std::vector<uint8_t> all = testing::ReadBytes(f.out);
  for (const char* threads : {"1", "2"}) {
    const std::string out = f.dir.File(std::string("out-") + threads + ".sup");
    const CliRun r = RunCli({"merge", f.primary, f.secondary, "-o", out, "--threads", threads});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(testing::ReadBytes(out), all) << threads;
  }
}

// The primary uses two entries for one pixel value, which the paired merge refuses; the
// exact merge takes it, places the secondary and says what it wrote.
TEST(ExactMergeCli, AutoOffsetReductionAndClosingLine) {
  Files f;
  const CliRun r = RunCli({"merge", f.primary, f.secondary, "-o", f.out, "--offset", "auto"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The secondary moves from rows 400..403 to 392..395, just above the primary.
  EXPECT_NE(r.err.find("Secondary offset: -8 (chosen automatically)"), std::string::npos) << r.err;
  // The inputs' boundaries cut the time into 90000..135000 (primary), 135000..180000 (both),
  // 180000..225000 (secondary) and 270000..360000 (primary). Only the last is a whole input packet
  // and can be copied. The stretch with both needs entries 1, 2, 3 and 7, 8, 9, more than one
  // packet's four slots hold, hence the one reduction.
  EXPECT_NE(
      r.err.find(
          "4 segments written: 1 packets copied unchanged, 3 re-encoded, 1 with reduced colours "
          "(largest colour distance "),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(", 0 secondary pixels outside the frame"), std::string::npos) << r.err;
  EXPECT_EQ(testing::StreamTimes(testing::ReadBytes(f.out)).size(), 4u);
}

// A pair at the top of the frame and one at its bottom: no one offset clears both, so the
// offset clears one and the other is placed apart, and standard error says so.
TEST(ExactMergeCli, AutoOffsetPlacesTheOthersApart) {
  TempDir dir;
  std::vector<uint8_t> p = Packet(90000, 0), s = Packet(90000, 0);
  testing::Append(p, Packet(270000, 568));
  testing::Append(s, Packet(270000, 568));
  const CliRun r = RunCli({"merge", dir.Write("p.sup", p), dir.Write("s.sup", s), "-o",
                           dir.File("out.sup"), "--offset", "auto"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Secondary offset: -8 (chosen automatically; it keeps 1 of 2 secondary "
                       "subtitles clear of the primary ones and inside the frame)\n"
                       "1 secondary subtitle placed apart from the offset, at the nearest place "
                       "clear of the primary ones\n"),
            std::string::npos)
      << r.err;
}

TEST(ExactMergeCli, StrictRefusesAndKeepsTheOldFile) {
  Files f;
  // Three bytes that no merge would write stand in for an earlier output at the same path as
  // f.out.
  f.dir.Write("out.sup", {1, 2, 3});
  const CliRun r =
      RunCli({"merge", f.primary, f.secondary, "-o", f.out, "--offset", "-20", "--strict"});
  EXPECT_EQ(r.code, 1);
  // Packet 2 is the stretch where both are on screen. At -20 their rows are apart, but the colour
  // slots are shared by the whole packet.
  EXPECT_NE(r.err.find("Error: packet 2 needs more than four colour slots (--strict)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testing::ReadBytes(f.out), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ExactMergeCli, OffFramePixelsAreReported) {
  Files f;
  const CliRun r =
      RunCli({"merge", f.primary, f.secondary, "-o", f.out, "--offset", "174", "--frame", "576"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Rows 574..577: the last two lie below the frame's 576.
  const testing::Screen tall =
      testing::ScreenAt(testing::ReadBytes(f.secondary), 135000, 720, 578, 174);
  // The screen is 578 rows tall so that nothing is clipped; index 576 * 720 is the first pixel of
  // row 576.
  const long outside = std::count_if(tall.pairs.begin() + 576 * 720, tall.pairs.end(),
                                     [](uint8_t p) { return p != 0; });
  // With a count of zero the message check below would pass without any pixel being off the frame.
  ASSERT_GT(outside, 0);
  // The secondary spans two output packets, yet its outside pixels are expected once. The leading
  // comma keeps a longer number with the same ending from matching.
  EXPECT_NE(r.err.find(", " + std::to_string(outside) + " secondary pixels outside the frame"),
            std::string::npos)
      << r.err;
}

// The frame is the inputs' own: an NTSC pair (an index with size: 720x480) stays 480 lines,
// and an offset never changes the frame. What it pushes out is counted and named.
TEST(ExactMergeCli, TheFrameComesFromTheInputs) {
  TempDir dir;
  const std::string pSup = dir.Write("p.sup", Packet(90000, 400));
  std::vector<uint8_t> s = Packet(135000, 300);  // 1: stays inside
  testing::Append(s, Packet(180000, 474));       // 2: rows 482..485 once moved by 8
  testing::Append(s, Packet(225000, 471));       // 3: rows 479..482
  const std::string sSup = dir.Write("s.sup", s);
  const std::string pIdx = dir.File("p.idx"), sIdx = dir.File("s.idx");
  for (const auto& [from, to] : {std::pair{pSup, pIdx}, {sSup, sIdx}})
    ASSERT_EQ(RunCli({"convert", from, to, "--frame", "480"}).code, 0);
  // Visible pixels of subtitles 2 and 3 below line 479 once moved by 8.
  long outside = 0;
  for (int64_t t : {180000, 225000}) {
    const testing::Screen tall = testing::ScreenAt(testing::ReadBytes(sSup), t, 720, 490, 8);
    outside += std::count_if(tall.pairs.begin() + 480 * 720, tall.pairs.end(),
                             [](uint8_t v) { return v != 0; });
  }
  const struct {
    const char* name;
    std::string primary, secondary;
    const char* offset;
    const char* size;
    std::vector<std::string> lines;
  } cases[] = {
      {"NtscPair", pIdx, sIdx, "auto", "size: 720x480", {", 0 secondary pixels outside the frame"}},
      {"NtscPairMovedDown",
       pIdx,
       sIdx,
       "8",
       "size: 720x480",
       {"Warning: secondary subtitle 2 lies wholly outside the 720x480 frame and is not shown",
        "Warning: secondary subtitle 3 lies partly outside the 720x480 frame; its pixels "
        "outside it are left out"}},
      {"SupPairMovedDown", pSup, sSup, "100", "size: 720x576", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File(std::string(c.name) + ".idx");
    const CliRun r =
        RunCli({"merge", c.primary, c.secondary, "-o", out, "--offset", c.offset, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<uint8_t> idx = testing::ReadBytes(out);
    EXPECT_NE(std::string(idx.begin(), idx.end()).find(c.size), std::string::npos);
    for (const std::string& line : c.lines) EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(json["frame"].toString().toStdString(), std::string(c.size).substr(6)) << r.out;
    EXPECT_NE(r.err.find(std::to_string(json["segments"].toInt()) + " segments written"),
              std::string::npos)
        << r.out;
    if (std::string(c.offset) == "8") {
      // Subtitle 2 wholly, and the rows of subtitle 3 below line 479.
      EXPECT_NE(r.err.find(", " + std::to_string(outside) + " secondary pixels outside"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(json["secondaryPixelsOutside"].toInteger(), outside);
      EXPECT_EQ(json["secondaryOutside"].toArray(), QJsonArray{2});
      EXPECT_EQ(json["secondaryPartlyOutside"].toArray(), QJsonArray{3});
    }
  }
}

// Each line says what is so, in both timings: the overlay warning only where colours are
// recoloured (paired), the summary only once the file is written, an empty secondary as empty.
TEST(ExactMergeCli, MessagesAreTrue) {
  TempDir dir;
  const std::string primary = dir.Write("p.sup", Packet(90000, 400));
  std::vector<uint8_t> s = Packet(135000, 400, 0x98, 0x70);
  testing::Append(s, Packet(200000, 400, 0x98, 0x60));  // value 1 in two entries
  const std::string secondary = dir.Write("s.sup", s);
  const std::string empty = dir.Write("empty.sup", {1, 2, 3});
  const std::string warning = "Warning: Secondary subtitles have multiple colors";
  for (const std::string timing : {"exact", "paired"}) {
    SCOPED_TRACE(timing);
    const bool paired = timing == "paired";
    const CliRun ok =
        RunCli({"merge", primary, secondary, "-o", dir.File(timing + ".sup"), "--timing", timing});
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.err.find(warning) != std::string::npos, paired) << ok.err;

    const CliRun unwritable = RunCli(
        {"merge", primary, secondary, "-o", dir.File("missing/out.idx"), "--timing", timing});
    EXPECT_NE(unwritable.code, 0);
    EXPECT_NE(unwritable.err.find("Error: Cannot write"), std::string::npos) << unwritable.err;
    EXPECT_EQ(unwritable.err.find(paired ? "packets merged" : "segments written"),
              std::string::npos)
        << unwritable.err;

    const CliRun none =
        RunCli({"merge", primary, empty, "-o", dir.File("e.sup"), "--timing", timing});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("Error: Secondary file " + empty + " is empty: it holds no subtitle"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(none.err.find("No secondary sup file loaded"), std::string::npos) << none.err;
  }
}

}  // namespace
}  // namespace tivrano
