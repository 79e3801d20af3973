// The PGS reader against ffmpeg's pgssub decoder: streams built in the test from known
// pictures, drawn by ffmpeg onto its frame at every display set, equal the reader's pictures
// placed on the same frame, in colour and opacity (BT.709 above 576 lines, BT.601 below).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

#include "ffmpeg_screens.h"
#include "pgs/pgs_decoder.h"
#include "pgs/pgs_reader.h"
#include "pgs_builder.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

const std::vector<PgsEntry>& kPalette = SamplePgsPalette();

// Every subtitle of store (read from bytes) as ffmpeg draws the same file at its start.
void ExpectFfmpegDraws(const SubtitleStore& store, const std::vector<uint8_t>& bytes, int w,
                       int h) {
  QTemporaryDir dir;
  QFile f(dir.path() + "/s.sup");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  f.close();
  std::string log;
  const auto screens = FfmpegScreens(dir.path(), w, h, &log);
  ASSERT_FALSE(screens.empty()) << log;

  for (int32_t i = 0; i < store.Count(); ++i) {
    SCOPED_TRACE(i);
    const auto found = screens.find(store[i].start);
    ASSERT_NE(found, screens.end()) << "ffmpeg shows nothing at " << store[i].start;
    Picture p;
    ASSERT_TRUE(DecodeComposition(store, i, p));
    std::vector<ArgbWord> ours(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const ArgbWord word = p.WordAt(x, y);
        if (AlphaOf(word) != 0) ours[static_cast<size_t>(p.y + y) * w + p.x + x] = word;
      }
    int differing = 0;
    for (size_t k = 0; k < ours.size(); ++k) {
      const ArgbWord theirs = ScreenWord(found->second, k);
      if (theirs != ours[k] && differing++ < 3)
        ADD_FAILURE() << "pixel " << k % w << "," << k / w << ": ffmpeg " << std::hex << theirs
                      << ", ours " << ours[k];
    }
    EXPECT_EQ(differing, 0);
  }
}

struct PeerCase {
  const char* name;
  int width, height;
};

class PgsPeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PgsPeers, FfmpegDrawsWhatTheReaderDecodes) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  const PeerCase c = GetParam();
  const int w = c.width, h = c.height;
  PgsStreamBuilder b(w, h);
  b.Show(90000, {{PgsPlace(0, 0, 40, h - 120), BandedBitmap(300, 60, 1, 7, 5)}}, kPalette)
      .Clear(180000);
  b.Show(270000,
         {{PgsPlace(0, 0, 30, 20), BandedBitmap(200, 40, 2, 7, 5)},
          {PgsPlace(1, 1, 100, h - 90), BandedBitmap(420, 50, 3, 7, 5)}},
         kPalette);
  b.Clear(360000);
  // An object in fragments, then a fade of it.
  b.Composition(450000, 0x80, {PgsPlace(2, 0, 0, h - 300)})
      .Windows(450000, {{0, 0, h - 300, w, 250}})
      .Palette(450000, 0, 0, kPalette)
      .Object(450000, 2, 0, BandedBitmap(w, 250, 4, 7, 5), 9000)
      .End(450000);
  b.Composition(540000, 0x00, {PgsPlace(2, 0, 0, h - 300)}, 0, true)
      .Palette(540000, 0, 1, {{1, 200, 150, 100, 90}, {3, 100, 128, 128, 30}})
      .End(540000);
  b.Clear(630000);

  SubtitleStore store;
  store.bytes = FileImage(b.Bytes());
  const PgsReadResult r = ReadPgsStream(store);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.parseErrors, 0);
  ASSERT_EQ(store.Count(), 4);
  ExpectFfmpegDraws(store, b.Bytes(), w, h);
}

INSTANTIATE_TEST_SUITE_P(Frames, PgsPeers,
                         ::testing::Values(PeerCase{"hd1080", 1920, 1080},
                                           PeerCase{"pal576", 720, 576}),
                         [](const ::testing::TestParamInfo<PeerCase>& p) {
                           return std::string(p.param.name);
                         });

// A real stream, cut at both ends (a set without its end is not shown, by ffmpeg either).
TEST(PgsPeersReal, FfmpegDrawsWhatTheReaderDecodes) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  QFile f(QString(TIVRANO_SHARED_SAMPLES) + "/hostile/se-pgs-not-sp.sup");
  if (!f.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the shared samples are not here";
  const QByteArray raw = f.readAll();
  const std::vector<uint8_t> bytes(raw.begin(), raw.end());
  SubtitleStore store;
  store.bytes = FileImage(bytes);
  ASSERT_TRUE(ReadPgsStream(store).ok);
  ASSERT_EQ(store.Count(), 1);
  ASSERT_EQ(store.CompositionOf(0)->objects.size(), 2u);
  ExpectFfmpegDraws(store, bytes, 1920, 1080);
}

}  // namespace
