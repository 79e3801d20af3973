// tivrano-cli over an HD-DVD SUP stream built from known pictures: list gives the packets'
// times and flags, export writes each picture in its own colours at its place, render draws it
// on the 1920x1080 frame.

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <map>

#include "hddvd_builder.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

using namespace tivrano::testing;

namespace {

// The entries the pictures use, and the straight ARGB each is known to be.
const std::map<uint8_t, uint32_t> kColours = {
    {0, 0x00000000}, {1, 0xFFFFFFFF}, {2, 0xFF000000}, {3, 0x80808080}, {200, 0x40FFFFFF}};

// Diagonal stripes of the five entries in kColours, so a lookup there never misses. Each stripe is
// 3 + seed pixels wide and every row starts one entry further on: with seed 1, row 0 opens with
// four pixels of entry 0, row 1 with four of entry 1. Entry 0 is not set and keeps the default
// opacity 0.
HdDvdSubtitle Picture(int x, int y, int w, int h, unsigned seed) {
  HdDvdSubtitle s;
  s.SetEntry(1, {235, 128, 128}, 255);
  s.SetEntry(2, {16, 128, 128}, 255);
  s.SetEntry(3, {126, 128, 128}, 128);
  s.SetEntry(200, {235, 128, 128}, 64);
  s.SetArea(x, y, w, h);
  const uint8_t order[] = {0, 1, 2, 3, 200};
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) s.pixels.push_back(order[(c / (3 + seed) + r) % 5]);
  return s;
}

// Two packets in one file, chosen to differ in what the commands must report: the first is forced
// and has a stop time, the second is neither and ends the stream.
class HdDvdCli : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = Picture(100, 900, 300, 40, 1);
    a_.pts = 90000;
    a_.stopDelay = 100;
    a_.forced = true;
    b_ = Picture(1700, 1000, 220, 80, 2);  // to the frame's right and bottom edges
    b_.pts = 450000;
    b_.stopDelay = std::nullopt;
    std::vector<uint8_t> bytes = BuildHdDvdPacket(a_).bytes;
    Append(bytes, BuildHdDvdPacket(b_).bytes);
    path_ = dir_.Write("s.sup", bytes);
  }
  // Any index but 0 gives the second picture, so callers have to keep theirs below 2.
  const HdDvdSubtitle& Source(int i) const { return i == 0 ? a_ : b_; }

  TempDir dir_;
  HdDvdSubtitle a_, b_;
  std::string path_;
};

TEST_F(HdDvdCli, ListGivesTimesPlacesAndFlags) {
  const CliRun r = RunCli({"list", path_});
  ASSERT_EQ(r.code, 0) << r.err;
  // Delays count in units of 1024 ticks of the 90 kHz clock: 90000 + 100 * 1024 = 192400, which is
  // 2.14 s, and the 102400 ticks between are 1.14 s.
  EXPECT_NE(r.out.find("1 offset=0 start=00:00:01.00 (90000) end=00:00:02.14 (192400) "
                       "duration=1.14 area=100,900-399,939 forced=yes objects=1"),
            std::string::npos)
      << r.out;
  // Without a stop time or a following packet to end it, the end and the duration are both shown
  // as "-".
  EXPECT_NE(r.out.find("start=00:00:05.00 (450000) end=- duration=- area=1700,1000-1919,1079 "
                       "forced=no objects=1"),
            std::string::npos)
      << r.out;
}

TEST_F(HdDvdCli, ExportWritesEachPictureInItsOwnColours) {
  const CliRun r = RunCli({"export", path_});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Exported 2 of 2 subtitles"), std::string::npos) << r.out;
  const std::vector<uint8_t> listBytes = ReadBytes(dir_.File("s_spu.xml"));
  const QString list = QString::fromUtf8(reinterpret_cast<const char*>(listBytes.data()),
                                         static_cast<int>(listBytes.size()));
  const QRegularExpression line("image=\"([^\"]+)\" xoffset=\"(\\d+)\" yoffset=\"(\\d+)\"");
  int n = 0;
  for (auto it = line.globalMatch(list); it.hasNext(); ++n) {
    const auto m = it.next();
    // Stops before a surplus entry would be compared with the wrong source picture.
    ASSERT_LT(n, 2) << list.toStdString();
    const HdDvdSubtitle& s = Source(n);
    EXPECT_EQ(m.captured(2).toInt(), s.x);
    EXPECT_EQ(m.captured(3).toInt(), s.y);
    QString image = m.captured(1);
    // A relative image name is taken from the folder that holds the list.
    if (!image.startsWith('/')) image = QString::fromStdString(dir_.File(image.toStdString()));
    const QImage png = QImage(image).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.width(), s.width) << image.toStdString();
    ASSERT_EQ(png.height(), s.height);
    int differing = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const uint32_t want = kColours.at(s.pixels[static_cast<size_t>(y) * s.width + x]);
        const uint32_t got = png.pixel(x, y);
        // For a fully transparent pixel only the alpha counts, as its colour cannot be seen; the
        // others must match exactly.
        const bool same = (want >> 24) == 0 ? (got >> 24) == 0 : got == want;
        // Every wrong pixel is counted, but only the first three are printed.
        if (!same && differing++ < 3)
          ADD_FAILURE() << n << ": pixel " << x << "," << y << std::hex << " " << got;
      }
    EXPECT_EQ(differing, 0);
  }
  // Catches a list with too few matches, which the loop alone would let pass.
  EXPECT_EQ(n, 2) << list.toStdString();
}

// The expected backdrop: 16-pixel squares in two greys. It is anchored at the frame's corner, so
// it takes frame coordinates, not the picture's own.
uint32_t Checker(int x, int y) { return ((x / 16 + y / 16) & 1) != 0 ? 0xFF787878u : 0xFF3C3C3Cu; }

TEST_F(HdDvdCli, RenderDrawsOnTheFullHdFrame) {
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const std::string out = dir_.File("r" + std::to_string(n) + ".png");
    // Subtitles are numbered from 1 on the command line, from 0 in Source().
    const CliRun r = RunCli({"render", path_, std::to_string(n + 1), "-o", out});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage frame = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.width(), 1920);
    ASSERT_EQ(frame.height(), 1080);
    const HdDvdSubtitle& s = Source(n);
    int differing = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const uint32_t want = kColours.at(s.pixels[static_cast<size_t>(y) * s.width + x]);
        const uint32_t under = Checker(s.x + x, s.y + y), a = want >> 24;
        const uint32_t got = frame.pixel(s.x + x, s.y + y);
        bool same = true;
        for (int shift = 0; shift < 24; shift += 8) {
          const int src = static_cast<int>(want >> shift & 0xFF);
          const int dst = static_cast<int>(under >> shift & 0xFF);
          // Straight alpha over the backdrop, for each of the three colour channels. White at
          // alpha 0x40 over grey 0x3C gives (255 * 64 + 60 * 191) / 255 = 108; the division drops
          // the fraction, hence the tolerance of 1 below. At alpha 0 the backdrop must show
          // through.
          const int blended = (src * static_cast<int>(a) + dst * (255 - static_cast<int>(a))) / 255;
          same = same && std::abs(static_cast<int>(got >> shift & 0xFF) - blended) <= 1;
        }
        if (!same && differing++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " " << got;
      }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
