// convert --to pgs run as a user would, on a DVD stream made by dvdauthor's spumux (wrapped as
// VobSub by scripts/peers/sup2vobsub), read back by ffmpeg: each picture where MapPlace puts
// it on the Blu-ray frame, its colours as ffmpeg draws the DVD stream (so coded for the
// matrix ffmpeg decodes the frame with), its edges smoothed by the upscaler, every start and
// end to the millisecond and the forced flag kept; and DVD -> PGS -> DVD on a frame that needs
// no scaling gives back the DVD stream's pictures and times.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ffmpeg_screens.h"
#include "pgs_builder.h"

using namespace tivrano::testing;

namespace {

constexpr int64_t kTick = 90;  // ticks in a millisecond

struct ProgramRun {
  int code = -1;
  QByteArray out, err;
};

ProgramRun RunProgram(const QString& program, const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VIDEO_FORMAT", "PAL");
  p.setProcessEnvironment(env);
  p.start(program, args);
  ProgramRun r;
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return r;
  r.code = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// The DVD stream's subtitles: a fill inside a black outline inside a half-transparent grey
// rim, the shape of outlined text with a soft edge. Times off the 1024-tick grid.
struct Shown {
  const char* start;
  const char* end;
  int x, y, width, height;
  bool forced;
};

const std::vector<Shown> kShown = {
    {"00:00:01.00", "00:00:03.24", 100, 420, 300, 60, true},
    {"00:00:04.13", "00:00:05.50", 380, 60, 200, 50, false},
    {"00:00:06.00", "00:00:09.00", 2, 480, 716, 80, false},
    {"00:00:10.07", "00:00:11.00", 300, 301, 121, 41, false},
};

// spumux gives the rim, the outline and the fill palette entries 0, 1 and 2.
QImage DvdPicture(const Shown& s) {
  QImage img(720, 576, QImage::Format_Indexed8);
  img.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 0), qRgba(128, 128, 128, 136)});
  img.fill(0);
  for (int y = s.y; y < s.y + s.height; ++y)
    for (int x = s.x; x < s.x + s.width; ++x) {
      const int edge = std::min({x - s.x, y - s.y, s.x + s.width - 1 - x, s.y + s.height - 1 - y});
      img.setPixel(x, y, edge < 2 ? 3u : edge < 8 ? 2u : 1u);
    }
  return img;
}

QString SpumuxXml() {
  QString xml = "<subpictures>\n  <stream>\n";
  for (size_t k = 0; k < kShown.size(); ++k) {
    const Shown& s = kShown[k];
    xml += QString("    <spu start=\"%1\" end=\"%2\" image=\"p%3.png\" force=\"%4\"/>\n")
               .arg(s.start, s.end)
               .arg(k)
               .arg(s.forced ? "yes" : "no");
  }
  return xml + "  </stream>\n</subpictures>\n";
}

bool WriteText(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

struct Probed {
  int64_t start = 0;  // ticks
  int64_t endMs = 0;  // ms after the start (ffprobe's end_display_time)
  int rects = 0;
};

// ffprobe's subtitle frames of a file: its pts (microseconds) as ticks.
std::vector<Probed> Probe(const QString& dir, const QStringList& input, bool forcedOnly = false) {
  QStringList args = {"-v", "error"};
  if (forcedOnly)
    args << "-forced_subs_only"
         << "1";
  args << "-show_frames"
       << "-of"
       << "compact" << input;
  const ProgramRun r = RunProgram("ffprobe", args, dir);
  std::vector<Probed> out;
  const QRegularExpression re("pts=(\\d+)\\|.*end_display_time=(\\d+)\\|num_rects=(\\d+)");
  for (auto it = re.globalMatch(QString::fromUtf8(r.out)); it.hasNext();) {
    const auto m = it.next();
    out.push_back({(m.captured(1).toLongLong() * 9 + 50) / 100, m.captured(2).toLongLong(),
                   m.captured(3).toInt()});
  }
  return out;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool Empty() const { return x1 < x0; }
};

Box VisibleBox(const std::vector<uint8_t>& screen, int w, int h) {
  Box b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (ScreenWord(screen, static_cast<size_t>(y) * w + x) != 0) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

uint32_t WordAt(const std::vector<uint8_t>& screen, int w, int x, int y) {
  return ScreenWord(screen, static_cast<size_t>(y) * w + x);
}

// Each channel and alpha within `slack` steps.
bool Near(uint32_t a, uint32_t b, int slack) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        slack)
      return false;
  return true;
}

int DistinctWords(const std::vector<uint8_t>& screen, int w, const Box& b) {
  QSet<uint32_t> words;
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) words.insert(WordAt(screen, w, x, y));
  return static_cast<int>(words.size());
}

// The palette segments of a PGS file: how many entries each one sets.
std::vector<int> PaletteSizes(const QByteArray& pgs) {
  std::vector<int> sizes;
  for (qsizetype at = 0; at + 13 <= pgs.size();) {
    const auto size = static_cast<qsizetype>(static_cast<uint8_t>(pgs[at + 11]) << 8 |
                                             static_cast<uint8_t>(pgs[at + 12]));
    if (pgs[at + 10] == 0x14) sizes.push_back(static_cast<int>((size - 2) / 5));
    at += 13 + size;
  }
  return sizes;
}

using Screens = std::map<int64_t, std::vector<uint8_t>>;

// The screen of a subtitle that starts at `start`: the last one drawn within a millisecond of
// it (ffmpeg draws the screen before it too, a tick earlier).
const std::vector<uint8_t>* ScreenAt(const Screens& screens, int64_t start) {
  auto it = screens.upper_bound(start + kTick);
  if (it == screens.begin() || (--it)->first < start - kTick) return nullptr;
  return &it->second;
}

// The times of ffmpeg's screens of a PGS file that show something when only forced subtitles
// show.
std::vector<int64_t> ForcedScreens(const QString& dir, const QString& name) {
  const ProgramRun r =
      RunProgram("ffmpeg",
                 {"-nostdin", "-v", "info", "-nostats", "-copyts", "-forced_subs_only", "1", "-i",
                  name, "-filter_complex", "[0:s:0]format=rgba,settb=1/90000,showinfo", "-fps_mode",
                  "passthrough", "-f", "null", "-"},
                 dir);
  const QRegularExpression re(" pts: *(\\d+) .* checksum:([0-9A-F]{8})");
  std::vector<int64_t> shown;
  for (auto it = re.globalMatch(QString::fromUtf8(r.err)); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(2) != "00000000") shown.push_back(m.captured(1).toLongLong());
  }
  return shown;
}

// Where a span of the DVD frame lands: both ends scaled, then moved inside the frame.
std::pair<double, double> Mapped(int from, int to, double scale, double offset, int limit) {
  const double length = (to - from) * scale;
  const double start = std::clamp(from * scale + offset, 0.0, limit - length);
  return {start, start + length};
}

class ToPgsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"spumux", "python3", "ffmpeg", "ffprobe"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " not found";
    ASSERT_TRUE(dir_.isValid());
    for (size_t k = 0; k < kShown.size(); ++k)
      ASSERT_TRUE(DvdPicture(kShown[k]).save(dir_.filePath(QString("p%1.png").arg(k))));
    ASSERT_TRUE(WriteText(dir_.filePath("x.xml"), SpumuxXml().toUtf8()));
    const ProgramRun mux =
        RunProgram("python3", {Peer("spumux-sup"), "--align-start", "x.xml", "x.sup"}, dir_.path());
    ASSERT_EQ(mux.code, 0) << mux.err.toStdString();
  }
  static QString Peer(const char* script) {
    return QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/" + script;
  }
  // The stream as a VobSub pair v.idx / v.sub with rim, outline and fill in these colours.
  void MakeDvd(const char* fill) {
    const QByteArray palette = QByteArray("808080 000000 ") + fill +
                               " ffffff 404040 ff0000 00ff00 0000ff ffff00 ff00ff 00ffff c0c0c0 "
                               "800000 008000 000080 808000\n";
    ASSERT_TRUE(WriteText(dir_.filePath("pal.txt"), palette));
    const ProgramRun wrap = RunProgram(
        "python3", {Peer("sup2vobsub"), "x.sup", "v", "--palette", "pal.txt"}, dir_.path());
    ASSERT_EQ(wrap.code, 0) << wrap.err.toStdString();
  }
  ProgramRun Cli(const QStringList& args) { return RunProgram(TIVRANO_CLI, args, dir_.path()); }
  Screens Draw(const QString& name, int w, int h) {
    std::string log;
    Screens s = FfmpegScreens(dir_.path(), w, h, &log, name);
    EXPECT_FALSE(s.empty()) << log;
    return s;
  }
  QTemporaryDir dir_;
};

struct FrameCase {
  const char* frame;
  const char* aspect;
  int width, height;
  double scaleX, scaleY, offsetY;
  const char* fill;  // the fill colour, rrggbb
};

void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << "--frame " << c.frame << " --aspect " << c.aspect << ", fill " << c.fill;
}

class ToPgsFrames : public ToPgsCli, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ToPgsFrames, PlacesColoursAndTimesAsTheDvdStream) {
  const FrameCase& c = GetParam();
  MakeDvd(c.fill);
  const ProgramRun run =
      Cli({"convert", "v.idx", "p.sup", "--to", "pgs", "--frame", c.frame, "--aspect", c.aspect});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  const std::vector<Probed> dvd = Probe(dir_.path(), {"-f", "mpeg", "v.sub"});
  ASSERT_EQ(dvd.size(), kShown.size());

  // Times: each subtitle shown at the DVD start, to the millisecond, and cleared at its end.
  // The VobSub reader holds a delay in SUP's 1000-tick units: the end within half of one.
  const std::vector<Probed> pgs = Probe(dir_.path(), {"p.sup"});
  ASSERT_EQ(pgs.size(), 2 * kShown.size());
  for (size_t k = 0; k < kShown.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "subtitle " << k);
    EXPECT_LE(std::llabs(pgs[2 * k].start - dvd[k].start), kTick);
    EXPECT_EQ(pgs[2 * k].rects, 1);
    EXPECT_LE(std::llabs(pgs[2 * k + 1].start - (dvd[k].start + dvd[k].endMs * kTick)),
              500 + kTick);
    EXPECT_EQ(pgs[2 * k + 1].rects, 0);
  }
  // Forced: only the first subtitle shows when only forced ones do.
  const std::vector<int64_t> forced = ForcedScreens(dir_.path(), "p.sup");
  EXPECT_FALSE(forced.empty());
  for (int64_t t : forced) {
    EXPECT_GE(t, dvd[0].start - kTick);
    EXPECT_LE(t, dvd[0].start + dvd[0].endMs * kTick + 500 + kTick);
  }

  // Pictures: at the mapped place, in the DVD colours, the edges smoothed when scaled.
  QFile file(dir_.filePath("p.sup"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  for (int entries : PaletteSizes(file.readAll())) EXPECT_LE(entries, 255);
  const Screens dvdScreens = Draw("v.idx", 720, 576);
  const Screens pgsScreens = Draw("p.sup", c.width, c.height);
  const bool scaled = c.scaleX != 1.0 || c.scaleY != 1.0;
  for (size_t k = 0; k < kShown.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "subtitle " << k);
    const std::vector<uint8_t>* from = ScreenAt(dvdScreens, dvd[k].start);
    const std::vector<uint8_t>* to = ScreenAt(pgsScreens, dvd[k].start);
    ASSERT_TRUE(from && to);
    const Box a = VisibleBox(*from, 720, 576);
    const Box b = VisibleBox(*to, c.width, c.height);
    ASSERT_FALSE(a.Empty() || b.Empty());
    // An edge beside a transparent pixel of the SPU's area may spread into its span.
    const double slackX = std::max(1.0, c.scaleX), slackY = std::max(1.0, c.scaleY);
    const auto [x0, x1] = Mapped(a.x0, a.x1 + 1, c.scaleX, 0, c.width);
    const auto [y0, y1] = Mapped(a.y0, a.y1 + 1, c.scaleY, c.offsetY, c.height);
    EXPECT_NEAR(b.x0, x0, slackX);
    EXPECT_NEAR(b.x1 + 1, x1, slackX);
    EXPECT_NEAR(b.y0, y0, slackY);
    EXPECT_NEAR(b.y1 + 1, y1, slackY);
    // The fill at the middle and the outline 4 DVD pixels in from the left in their colours;
    // the rim half transparent.
    const int ay = (a.y0 + a.y1) / 2, by = static_cast<int>((y0 + y1) / 2);
    for (int x : {(a.x0 + a.x1) / 2, a.x0 + 4}) {
      const int bx = static_cast<int>(x0 + (x - a.x0 + 0.5) * c.scaleX);
      EXPECT_TRUE(Near(WordAt(*to, c.width, bx, by), WordAt(*from, 720, x, ay), 2))
          << std::hex << WordAt(*to, c.width, bx, by) << " for " << WordAt(*from, 720, x, ay)
          << " at DVD x " << std::dec << x;
    }
    const int rimAlpha =
        static_cast<int>(WordAt(*to, c.width, static_cast<int>(x0 + c.scaleX), by) >> 24);
    EXPECT_NEAR(rimAlpha, 136, 24);
    const int shades = DistinctWords(*to, c.width, b);
    if (c.scaleX > 1 || c.scaleY > 1) {
      EXPECT_GT(shades, 4);
    } else if (!scaled) {
      EXPECT_EQ(shades, DistinctWords(*from, 720, a));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ToPgsFrames,
    ::testing::Values(FrameCase{"1080", "16:9", 1920, 1080, 1920.0 / 720, 1080.0 / 576, 0,
                                "e01010"},
                      FrameCase{"720", "16:9", 1280, 720, 1280.0 / 720, 720.0 / 576, 0, "10c828"},
                      FrameCase{"1080", "4:3", 1920, 1080, 1920.0 / 720, 1080.0 / 432,
                                -72 * 1080.0 / 432, "2030e0"},
                      FrameCase{"576", "16:9", 720, 576, 1, 1, 0, "f0e000"},
                      FrameCase{"480", "16:9", 720, 480, 1, 480.0 / 576, 0, "c020c0"}),
    [](const auto& row) {
      return std::string(row.param.frame) + (row.param.aspect[0] == '4' ? "_4x3" : "");
    });

// DVD -> PGS on the DVD's own frame -> DVD: ffmpeg reads the same times from both .sub
// files and draws the same pictures from both pairs, each with its own .idx palette: every
// pixel and opacity in place, each colour the nearest that PGS's limited range can code (the
// fill here is one step off; white, black and grey come back as they were).
TEST_F(ToPgsCli, DvdThroughPgsOnItsOwnFrameComesBackTheSame) {
  MakeDvd("e01010");
  for (const QStringList& step : {QStringList{"v.idx", "p.sup", "--to", "pgs", "--frame", "576"},
                                  QStringList{"p.sup", "back.idx", "--to", "dvd"}}) {
    const ProgramRun run = Cli(QStringList{"convert"} + step);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
  }
  const std::vector<Probed> dvd = Probe(dir_.path(), {"-f", "mpeg", "v.sub"});
  const std::vector<Probed> back = Probe(dir_.path(), {"-f", "mpeg", "back.sub"});
  ASSERT_EQ(dvd.size(), kShown.size());
  ASSERT_EQ(back.size(), dvd.size());
  const Screens from = Draw("v.idx", 720, 576);
  const Screens to = Draw("back.idx", 720, 576);
  for (size_t k = 0; k < dvd.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "subtitle " << k);
    EXPECT_EQ(back[k].start, dvd[k].start);
    EXPECT_EQ(back[k].endMs, dvd[k].endMs);
    const std::vector<uint8_t>* a = ScreenAt(from, dvd[k].start);
    const std::vector<uint8_t>* b = ScreenAt(to, back[k].start);
    ASSERT_TRUE(a && b);
    int differ = 0, exact = 0;
    for (size_t i = 0; i < size_t{720} * 576; ++i) {
      const uint32_t wa = ScreenWord(*a, i), wb = ScreenWord(*b, i);
      differ += (wa >> 24) != (wb >> 24) || !Near(wa, wb, 1);
      exact += wa != 0 && wa == wb;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(exact, 0);
  }
}

// The mean of a box's premultiplied channels (r, g, b, a), which area averaging keeps.
std::array<double, 4> MeanPremultiplied(const std::vector<uint8_t>& screen, int w, const Box& b) {
  std::array<double, 4> sum{};
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) {
      const uint32_t word = WordAt(screen, w, x, y);
      const double a = (word >> 24) / 255.0;
      for (int k = 0; k < 3; ++k) sum[k] += ((word >> (16 - 8 * k)) & 0xFF) * a;
      sum[3] += word >> 24;
    }
  const double n = double(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
  for (double& v : sum) v /= n;
  return sum;
}

// A PGS stream of many colours, some translucent, scaled from 1080 to 720 lines: each
// picture two thirds the size at two thirds the place, its mean colour kept, its times to the
// millisecond.
TEST_F(ToPgsCli, PgsStreamScalesToAnotherFrame) {
  struct Source {
    uint32_t start, end;
    int x, y, width, height;
  };
  const std::vector<Source> sources = {{90000 + 17, 270000 + 33, 300, 840, 900, 150},
                                       {450000 + 1, 460000 + 7, 1200, 90, 330, 99}};
  PgsStreamBuilder builder(1920, 1080);
  for (size_t k = 0; k < sources.size(); ++k) {
    const Source& s = sources[k];
    builder.Show(s.start,
                 {{PgsPlace(0, 0, s.x, s.y), BandedBitmap(s.width, s.height, unsigned(k + 1))}},
                 SamplePgsPalette());
    builder.Clear(s.end);
  }
  QFile in(dir_.filePath("hd.sup"));
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  in.write(reinterpret_cast<const char*>(builder.Bytes().data()),
           static_cast<qint64>(builder.Bytes().size()));
  in.close();
  const ProgramRun run = Cli({"convert", "hd.sup", "p.sup", "--to", "pgs", "--frame", "720"});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();

  const std::vector<Probed> probed = Probe(dir_.path(), {"p.sup"});
  ASSERT_EQ(probed.size(), 2 * sources.size());
  const Screens from = Draw("hd.sup", 1920, 1080);
  const Screens to = Draw("p.sup", 1280, 720);
  for (size_t k = 0; k < sources.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "subtitle " << k);
    const Source& s = sources[k];
    EXPECT_LE(std::llabs(probed[2 * k].start - s.start), kTick);
    EXPECT_LE(std::llabs(probed[2 * k + 1].start - s.end), kTick);
    const std::vector<uint8_t>* a = ScreenAt(from, s.start);
    const std::vector<uint8_t>* b = ScreenAt(to, s.start);
    ASSERT_TRUE(a && b);
    const Box box = VisibleBox(*b, 1280, 720);
    EXPECT_NEAR(box.x0, s.x * 2 / 3.0, 1.0);
    EXPECT_NEAR(box.x1 + 1, (s.x + s.width) * 2 / 3.0, 1.0);
    EXPECT_NEAR(box.y0, s.y * 2 / 3.0, 1.0);
    EXPECT_NEAR(box.y1 + 1, (s.y + s.height) * 2 / 3.0, 1.0);
    const Box place{s.x, s.y, s.x + s.width - 1, s.y + s.height - 1};
    const Box mapped{static_cast<int>(std::lround(s.x * 2 / 3.0)),
                     static_cast<int>(std::lround(s.y * 2 / 3.0)),
                     static_cast<int>(std::lround((s.x + s.width) * 2 / 3.0)) - 1,
                     static_cast<int>(std::lround((s.y + s.height) * 2 / 3.0)) - 1};
    const auto mine = MeanPremultiplied(*b, 1280, mapped);
    const auto source = MeanPremultiplied(*a, 1920, place);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(mine[c], source[c], 1.5) << "channel " << c;
  }
}

// The PGS output goes into Matroska as the .sup does, at the rate given or the DVD's own; the
// refused options and inputs say why and write nothing.
TEST_F(ToPgsCli, OutputsAndRefusals) {
  MakeDvd("e01010");
  ASSERT_EQ(Cli({"convert", "v.idx", "p.sup", "--to", "pgs"}).code, 0);
  EXPECT_TRUE(Cli({"report", "p.sup"}).out.contains("frame 1920x1080 at 25 fps"));
  ASSERT_EQ(Cli({"convert", "v.idx", "r.sup", "--to", "pgs", "--fps", "23.976"}).code, 0);
  EXPECT_TRUE(Cli({"report", "r.sup"}).out.contains("at 23.976 fps"));
  if (!QStandardPaths::findExecutable("mkvmerge").isEmpty()) {
    const ProgramRun mkv = Cli({"convert", "v.idx", "p.mkv", "--to", "pgs"});
    ASSERT_EQ(mkv.code, 0) << mkv.err.toStdString();
    const Screens track = Draw("p.mkv", 1920, 1080);
    const Screens file = Draw("p.sup", 1920, 1080);
    const std::vector<Probed> dvd = Probe(dir_.path(), {"-f", "mpeg", "v.sub"});
    ASSERT_FALSE(dvd.empty());
    const std::vector<uint8_t>* a = ScreenAt(track, dvd[0].start);
    const std::vector<uint8_t>* b = ScreenAt(file, dvd[0].start);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(VisibleBox(*a, 1920, 1080).Empty());
  }
  ASSERT_TRUE(WriteText(dir_.filePath("empty.sup"), {}));
  struct Case {
    QStringList args;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"v.idx", "o.idx", "--to", "pgs"}, "--to pgs needs an OUT ending in .sup or .mkv"},
      {{"v.idx", "o.sup", "--to", "pgs", "--format", "pgs"},
       "--to pgs and --format pgs exclude each other"},
      {{"v.idx", "o.sup", "--to", "png"}, "--to takes dvd or pgs"},
      {{"v.idx", "o.sup", "--aspect", "4:3"}, "--aspect needs --to dvd or pgs"},
      {{"v.idx", "o.sup", "--to", "pgs", "--frame", "1000"}, "--frame is 576, 480, 720, 1080"},
      {{"empty.sup", "o.sup", "--to", "pgs"}, "Error"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Cli(QStringList{"convert"} + c.args);
    EXPECT_NE(run.code, 0) << c.said;
    EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir_.filePath(c.args[1])));
  }
}

}  // namespace
