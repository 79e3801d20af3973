// tivrano-cli's export and render of PGS streams built from known pictures, against ffmpeg's
// pgssub decode of the same file: each exported PNG placed at its list line's offsets is the
// screen ffmpeg draws at the subtitle's start, and render draws that screen over the checker
// on the stream's own frame. A Matroska S_HDMV/PGS track made by mkvmerge reads as its .sup,
// and convert copies a PGS stream to a .sup as it is.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

#include "ffmpeg_screens.h"
#include "pgs_builder.h"

using namespace tivrano::testing;

namespace {

const std::vector<PgsEntry>& kPalette = SamplePgsPalette();

// One object (forced), two objects, one in fragments and a fade step of it.
std::vector<uint8_t> Stream(int w, int h) {
  PgsStreamBuilder b(w, h);
  b.Show(90000, {{PgsPlace(0, 0, 40, h - 120, true), BandedBitmap(300, 60, 1)}}, kPalette)
      .Clear(180000);
  b.Show(270000,
         {{PgsPlace(0, 0, 30, 20), BandedBitmap(200, 40, 2)},
          {PgsPlace(1, 1, 100, h - 90), BandedBitmap(420, 50, 3)}},
         kPalette);
  b.Clear(360000);
  b.Composition(450000, 0x80, {PgsPlace(2, 0, 0, h - 300)})
      .Windows(450000, {{0, 0, h - 300, w, 250}})
      .Palette(450000, 0, 0, kPalette)
      .Object(450000, 2, 0, BandedBitmap(w, 250, 4), 9000)
      .End(450000);
  b.Composition(540000, 0x00, {PgsPlace(2, 0, 0, h - 300)}, 0, true)
      .Palette(540000, 0, 1, {{1, 200, 150, 100, 90}, {3, 100, 128, 128, 30}})
      .End(540000);
  b.Clear(630000);
  return b.Bytes();
}

struct CliRun {
  int exitCode = -1;
  std::string out, err;
};

CliRun RunCli(const QStringList& args) {
  QProcess p;
  p.start(TIVRANO_CLI, args);
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

uint32_t Checker(int x, int y) { return ((x / 16 + y / 16) & 1) != 0 ? 0xFF787878u : 0xFF3C3C3Cu; }

// The frame's pixels that differ from ffmpeg's screen (at most three reported).
int DifferingPixels(const QImage& frame, const std::vector<uint8_t>& screen, bool overChecker) {
  int differing = 0;
  const int w = frame.width();
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t theirs = ScreenWord(screen, static_cast<size_t>(y) * w + x);
      const uint32_t ours = frame.pixel(x, y);
      bool same = (ours >> 24) == 0 ? theirs == 0 : ours == theirs;
      if (overChecker) {
        // Opaque colours exactly, the transparent checker as it is, translucent ones blended.
        const uint32_t a = theirs >> 24, under = Checker(x, y);
        same = true;
        for (int shift = 0; shift < 24; shift += 8) {
          const int src = static_cast<int>(theirs >> shift & 0xFF);
          const int dst = static_cast<int>(under >> shift & 0xFF);
          const int blended = (src * static_cast<int>(a) + dst * (255 - static_cast<int>(a))) / 255;
          const int got = static_cast<int>(ours >> shift & 0xFF);
          same = same && (a == 255 ? got == src
                          : a == 0 ? got == dst
                                   : std::abs(got - blended) <= 1);
        }
      }
      if (!same && differing++ < 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": ffmpeg " << std::hex << theirs << ", ours "
                      << ours;
    }
  return differing;
}

struct FrameCase {
  const char* name;
  int width, height;
};

class PgsCliPeers : public ::testing::TestWithParam<FrameCase> {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
      GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<uint8_t> bytes = Stream(GetParam().width, GetParam().height);
    QFile f(dir_.path() + "/s.sup");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    f.close();
    std::string log;
    screens_ = FfmpegScreens(dir_.path(), GetParam().width, GetParam().height, &log);
    ASSERT_FALSE(screens_.empty()) << log;
  }
  const std::vector<uint8_t>& ScreenAt(int64_t ticks) {
    static const std::vector<uint8_t> none;
    const auto found = screens_.find(ticks);
    EXPECT_NE(found, screens_.end()) << "ffmpeg shows nothing at " << ticks;
    return found == screens_.end() ? none : found->second;
  }

  QTemporaryDir dir_;
  std::map<int64_t, std::vector<uint8_t>> screens_;
};

// Each list line's picture at its offsets is ffmpeg's screen; the times, places and the forced
// flag are the display sets'.
TEST_P(PgsCliPeers, ExportedPicturesAreFfmpegsScreens) {
  const FrameCase c = GetParam();
  const CliRun r = RunCli({"export", dir_.path() + "/s.sup"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Exported 4 of 4 subtitles"), std::string::npos) << r.out;
  QFile list(dir_.path() + "/s_spu.xml");
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(list.readAll());
  const QRegularExpression line(
      "<spu start=\"([^\"]+)\" end=\"([^\"]+)\" image=\"([^\"]+)\" xoffset=\"(\\d+)\" "
      "yoffset=\"(\\d+)\" (force=\"yes\" )?/>");
  struct Expected {
    int64_t start;
    const char *startText, *endText;
    bool forced;
  };
  const Expected expected[] = {{90000, "00:00:01.00", "00:00:02.00", true},
                               {270000, "00:00:03.00", "00:00:04.00", false},
                               {450000, "00:00:05.00", "00:00:06.00", false},
                               {540000, "00:00:06.00", "00:00:07.00", false}};
  int n = 0;
  for (auto it = line.globalMatch(text); it.hasNext(); ++n) {
    const auto m = it.next();
    ASSERT_LT(n, 4) << text.toStdString();
    SCOPED_TRACE(n);
    const Expected& e = expected[n];
    EXPECT_EQ(m.captured(1).toStdString(), e.startText);
    EXPECT_EQ(m.captured(2).toStdString(), e.endText);
    EXPECT_EQ(!m.captured(6).isEmpty(), e.forced);
    const QImage png(m.captured(3));
    ASSERT_FALSE(png.isNull()) << m.captured(3).toStdString();
    QImage frame(c.width, c.height, QImage::Format_ARGB32);
    frame.fill(0);
    const QImage picture = png.convertToFormat(QImage::Format_ARGB32);
    const int x0 = m.captured(4).toInt(), y0 = m.captured(5).toInt();
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) frame.setPixel(x0 + x, y0 + y, picture.pixel(x, y));
    EXPECT_EQ(DifferingPixels(frame, ScreenAt(e.start), false), 0);
  }
  EXPECT_EQ(n, 4) << text.toStdString();
}

// render draws subtitle N on the stream's frame, as ffmpeg's screen over the checker.
TEST_P(PgsCliPeers, RenderDrawsFfmpegsScreenOnTheStreamsFrame) {
  const FrameCase c = GetParam();
  const int64_t starts[] = {90000, 270000, 450000, 540000};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const QString out = dir_.path() + QString("/r%1.png").arg(n);
    const CliRun r = RunCli({"render", dir_.path() + "/s.sup", QString::number(n), "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage frame = QImage(out).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.width(), c.width);
    ASSERT_EQ(frame.height(), c.height);
    EXPECT_EQ(DifferingPixels(frame, ScreenAt(starts[n - 1]), true), 0);
  }
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// mkvmerge muxes the stream beside a text track: tracks offers the PGS track as readable, and
// FILE.mkv#N (or the file alone) lists and exports as the .sup itself does.
TEST(PgsMatroska, AnHdmvPgsTrackReadsAsItsSup) {
  for (const char* tool : {"mkvmerge", "mkvextract"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QTemporaryDir dir;
  const QString d = dir.path();
  const std::vector<uint8_t> bytes = Stream(1920, 1080);
  QFile f(d + "/s.sup");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  f.close();
  QFile srt(d + "/t.srt");
  ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
  srt.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
  srt.close();
  QProcess mux;
  mux.setWorkingDirectory(d);
  mux.start("mkvmerge",
            {"-q", "-o", "film.mkv", "--language", "0:de", "t.srt", "--language", "0:fr", "s.sup"});
  mux.waitForFinished(60000);
  ASSERT_LE(mux.exitCode(), 1) << mux.readAllStandardError().toStdString();

  const CliRun tracks = RunCli({"tracks", d + "/film.mkv"});
  EXPECT_EQ(tracks.out, "0: SubRip/SRT, ger (not VobSub: cannot be read)\n1: HDMV PGS, fre\n")
      << tracks.err;
  const CliRun fromSup = RunCli({"list", d + "/s.sup"});
  ASSERT_EQ(fromSup.exitCode, 0) << fromSup.err;
  for (const QString& name : {QString("/film.mkv#1"), QString("/film.mkv")}) {
    SCOPED_TRACE(name.toStdString());
    const CliRun fromTrack = RunCli({"list", d + name});
    EXPECT_EQ(fromTrack.exitCode, 0) << fromTrack.err;
    EXPECT_EQ(fromTrack.out, fromSup.out);
  }
  ASSERT_EQ(RunCli({"export", d + "/s.sup"}).exitCode, 0);
  const CliRun exported = RunCli({"export", d + "/film.mkv#1"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(QString::fromUtf8(ReadAll(d + "/film_spu.xml")).replace("film_SubPng", "s_SubPng"),
            QString::fromUtf8(ReadAll(d + "/s_spu.xml")));
  for (const QString& png : QDir(d + "/s_SubPng").entryList(QDir::Files)) {
    SCOPED_TRACE(png.toStdString());
    EXPECT_EQ(ReadAll(d + "/film_SubPng/" + png), ReadAll(d + "/s_SubPng/" + png));
  }
  EXPECT_EQ(QDir(d + "/film_SubPng").entryList(QDir::Files).size(), 4);
}

// convert copies a PGS stream to a .sup byte for byte, from a .sup or a Matroska track, and
// refuses the DVD forms (VobSub, Matroska), writing nothing.
TEST(PgsConvert, KeepsTheStreamAndRefusesDvdOutput) {
  QTemporaryDir dir;
  const QString d = dir.path();
  const std::vector<uint8_t> bytes = Stream(1920, 1080);
  QFile f(d + "/s.sup");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  f.close();
  const CliRun copied = RunCli({"convert", d + "/s.sup", d + "/o.sup"});
  ASSERT_EQ(copied.exitCode, 0) << copied.err;
  EXPECT_EQ(ReadAll(d + "/o.sup"), ReadAll(d + "/s.sup"));
  for (const char* name : {"o.idx", "o.mkv"}) {
    SCOPED_TRACE(name);
    const CliRun refused = RunCli({"convert", d + "/s.sup", d + "/" + name});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Error: " + (d + "/s.sup").toStdString() +
                               " is a Blu-ray PGS stream: it converts to a .sup only, which keeps "
                               "it as it is; VobSub and Matroska output need a DVD stream (--to "
                               "dvd makes one; --format pgs writes a PGS track into Matroska)\n");
    EXPECT_FALSE(QFile::exists(d + "/" + name));
  }
  if (QStandardPaths::findExecutable("mkvmerge").isEmpty()) return;
  QProcess mux;
  mux.setWorkingDirectory(d);
  mux.start("mkvmerge", {"-q", "-o", "film.mkv", "s.sup"});
  mux.waitForFinished(60000);
  ASSERT_LE(mux.exitCode(), 1);
  QProcess extract;
  extract.setWorkingDirectory(d);
  extract.start("mkvextract", {"film.mkv", "tracks", "0:x.sup"});
  extract.waitForFinished(60000);
  ASSERT_EQ(RunCli({"convert", d + "/film.mkv#0", d + "/m.sup"}).exitCode, 0);
  EXPECT_EQ(ReadAll(d + "/m.sup"), ReadAll(d + "/x.sup"));
}

// Two objects and one, laid out as the PGS writer lays them out: one epoch start per
// subtitle with a window per object and the entries 0 up to the highest a pixel uses, and a
// clearing set that names the windows it clears.
std::vector<uint8_t> WrittenAsTheWriterDoes(int w, int h) {
  const std::vector<PgsEntry> palette = {{0, 16, 128, 128, 0},   {1, 235, 128, 128, 255},
                                         {2, 16, 128, 128, 255}, {3, 81, 90, 240, 200},
                                         {4, 145, 54, 34, 255},  {5, 41, 110, 240, 64}};
  auto withZero = [](PgsBitmap b) {  // the gaps in index 0, which runs code shortest
    for (uint8_t& px : b.pixels) px = px == 255 ? 0 : px;
    return b;
  };
  PgsStreamBuilder b(w, h);
  b.Show(90000,
         {{PgsPlace(0, 0, 30, 20), withZero(BandedBitmap(200, 40, 2))},
          {PgsPlace(1, 1, 100, h - 90, true), withZero(BandedBitmap(420, 50, 3))}},
         palette);
  b.Composition(180000, 0x00, {})
      .Windows(180000, {{0, 30, 20, 200, 40}, {1, 100, h - 90, 420, 50}})
      .End(180000);
  b.Show(270000, {{PgsPlace(0, 0, 40, h - 120), withZero(BandedBitmap(300, 60, 1))}}, palette);
  b.Composition(360000, 0x00, {}).Windows(360000, {{0, 40, h - 120, 300, 60}}).End(360000);
  return b.Bytes();
}

// The object count of each composition segment, by its time.
std::map<uint32_t, int> ObjectCounts(const QByteArray& bytes) {
  std::map<uint32_t, int> counts;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
  for (qsizetype at = 0; at + 13 <= bytes.size();) {
    const uint32_t pts = uint32_t{p[at + 2]} << 24 | uint32_t{p[at + 3]} << 16 |
                         uint32_t{p[at + 4]} << 8 | p[at + 5];
    const int size = p[at + 11] << 8 | p[at + 12];
    if (p[at + 10] == 0x16 && size >= 11 && at + 13 + size <= bytes.size())
      counts[pts] = p[at + 13 + 10];
    at += 13 + size;
  }
  return counts;
}

// convert --format pgs codes a PGS stream anew and keeps each display set's two objects two:
// a stream laid out as the writer lays it out comes back byte for byte, any other draws in
// ffmpeg as the original does at every time (fragments and a fade step included).
TEST_P(PgsCliPeers, ConvertKeepsTwoObjectsTwo) {
  const int w = GetParam().width, h = GetParam().height;
  const QString d = dir_.path();
  const std::vector<uint8_t> same = WrittenAsTheWriterDoes(w, h);
  QFile f(d + "/same.sup");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(same.data()), static_cast<qint64>(same.size()));
  f.close();
  const CliRun again = RunCli({"convert", d + "/same.sup", d + "/again.sup", "--format", "pgs"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(ReadAll(d + "/again.sup") == ReadAll(d + "/same.sup"));

  const CliRun coded = RunCli({"convert", d + "/s.sup", d + "/o.sup", "--format", "pgs"});
  ASSERT_EQ(coded.exitCode, 0) << coded.err;
  const std::map<uint32_t, int> counts = ObjectCounts(ReadAll(d + "/o.sup"));
  EXPECT_EQ(counts.at(90000), 1);
  EXPECT_EQ(counts.at(270000), 2);
  std::string log;
  const auto screens = FfmpegScreens(d, w, h, &log, "o.sup");
  ASSERT_FALSE(screens.empty()) << log;
  for (const auto& [t, screen] : screens_) {
    SCOPED_TRACE(t);
    const auto found = screens.find(t);
    ASSERT_NE(found, screens.end()) << "ffmpeg shows nothing of the copy at " << t;
    EXPECT_TRUE(found->second == screen);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, PgsCliPeers,
                         ::testing::Values(FrameCase{"hd1080", 1920, 1080},
                                           FrameCase{"pal576", 720, 576}),
                         [](const ::testing::TestParamInfo<FrameCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
