// convert --to dvd run as a user would, on PGS streams made here from known pictures, read
// back by ffmpeg (the PES time stamps and stop delays of the .sub, the pictures of the .idx
// drawn with its palette): every start within 1 ms, every end within one 1024-tick unit,
// forced flags kept, each picture at its mapped place with its colours kept in order.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "pgs_builder.h"

using namespace tivrano::testing;

namespace {

constexpr int64_t kSecond = 90000;
constexpr int64_t kPeerUnit = 1024;  // a DVD stop delay unit, 90 kHz ticks

struct ProgramRun {
  int code = -1;
  QByteArray out, err;
};

ProgramRun RunProgram(const QString& program, const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  ProgramRun r;
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return r;
  r.code = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// Entries: 1 white fill, 2 black outline, 3 a mid grey fill, 255 transparent.
const std::vector<PgsEntry> kPalette = {{1, 235, 128, 128, 255},
                                        {2, 16, 128, 128, 255},
                                        {3, 126, 128, 128, 255},
                                        {255, 16, 128, 128, 0}};

// A box of fill inside an outline `border` pixels wide: the shape of outlined text.
PgsBitmap OutlinedBox(int w, int h, int border, uint8_t fill) {
  PgsBitmap b{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 2)};
  for (int y = border; y < h - border; ++y)
    for (int x = border; x < w - border; ++x) b.pixels[static_cast<size_t>(y) * w + x] = fill;
  return b;
}

PgsPlacement Place(int x, int y, bool forced) {
  PgsPlacement p;
  p.x = x;
  p.y = y;
  p.forced = forced;
  return p;
}

struct Shown {
  int64_t start, end;  // 90 kHz ticks
  int x, y, width, height;
  bool forced;
  uint8_t fill;
};

// Times off the 1000- and 1024-tick grids; one shown longer than the largest stop delay.
const std::vector<Shown> kShown = {
    {kSecond + 123, 3 * kSecond + 4567, 200, 900, 600, 120, true, 1},
    {5 * kSecond + 77, 6 * kSecond + 20011, 1000, 135, 400, 90, false, 3},
    {10 * kSecond + 5, 10 * kSecond + 20 * 60 * kSecond + 999, 400, 600, 800, 150, false, 1},
};

std::vector<uint8_t> SourceStream() {
  PgsStreamBuilder b(1920, 1080);
  for (const Shown& s : kShown) {
    b.Show(static_cast<uint32_t>(s.start),
           {{Place(s.x, s.y, s.forced), OutlinedBox(s.width, s.height, 8, s.fill)}}, kPalette);
    b.Clear(static_cast<uint32_t>(s.end));
  }
  return b.Bytes();
}

bool WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size());
}

struct PeerPacket {
  int64_t start = 0, end = 0;  // ticks
};

// ffprobe's subtitles of the .sub's PES packets (or of another file's track): pts in
// microseconds, the end in ms after it.
std::vector<PeerPacket> ProbedPackets(const QString& dir, const QString& sub, bool forcedOnly,
                                      bool mpeg = true) {
  QStringList args = {"-v", "error"};
  if (forcedOnly)
    args << "-forced_subs_only"
         << "1";
  args << "-show_frames"
       << "-of"
       << "compact";
  if (mpeg)
    args << "-f"
         << "mpeg";
  args << sub;
  const ProgramRun r = RunProgram("ffprobe", args, dir);
  std::vector<PeerPacket> out;
  const QRegularExpression re("pts=(\\d+)\\|.*end_display_time=(\\d+)");
  for (auto it = re.globalMatch(QString::fromUtf8(r.out)); it.hasNext();) {
    const auto m = it.next();
    const int64_t us = m.captured(1).toLongLong();
    PeerPacket p;
    p.start = (us * 9 + 50) / 100;
    p.end = p.start + m.captured(2).toLongLong() * 90;
    out.push_back(p);
  }
  return out;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// ffmpeg's drawings of the .idx over a transparent 720 x height screen, by time stamp in
// ticks (it draws one when a packet shows and one when it ends; the last of a time wins).
std::map<int64_t, std::vector<uint8_t>> DrawnScreens(const QString& dir, const QString& idx,
                                                     int height) {
  const ProgramRun r =
      RunProgram("ffmpeg",
                 {"-nostdin", "-y", "-v", "info", "-nostats", "-i", idx, "-filter_complex",
                  "[0:s:0]format=rgba,settb=1/90000,showinfo,setpts=N[v]", "-map", "[v]",
                  "-fps_mode", "passthrough", "-f", "rawvideo", "screens.rgba"},
                 dir);
  std::map<int64_t, std::vector<uint8_t>> out;
  QFile raw(dir + "/screens.rgba");
  if (r.code != 0 || !raw.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = raw.readAll();
  const qsizetype frame = qsizetype{720} * height * 4;
  const QRegularExpression re(" n: *(\\d+) pts: *(-?\\d+)");
  for (auto it = re.globalMatch(QString::fromUtf8(r.err)); it.hasNext();) {
    const auto m = it.next();
    const qsizetype at = m.captured(1).toLongLong() * frame;
    if (at + frame > bytes.size()) break;
    out[m.captured(2).toLongLong()].assign(bytes.begin() + at, bytes.begin() + at + frame);
  }
  return out;
}

Box VisibleBox(const std::vector<uint8_t>& screen, int height) {
  Box b;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 720; ++x)
      if (screen[(static_cast<size_t>(y) * 720 + x) * 4 + 3] != 0) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

int Luma(const std::vector<uint8_t>& screen, int x, int y) {
  const uint8_t* px = screen.data() + (static_cast<size_t>(y) * 720 + x) * 4;
  return px[3] == 255 ? (px[0] * 299 + px[1] * 587 + px[2] * 114) / 1000 : -1;
}

class ToDvdCli : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " not found";
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(WriteFile(dir_.filePath("s.sup"), SourceStream()));
  }
  ProgramRun Convert(const QStringList& more) {
    return RunProgram(TIVRANO_CLI, QStringList{"convert", "s.sup"} + more, dir_.path());
  }
  QTemporaryDir dir_;
};

struct FrameCase {
  const char* frame;
  int height;
  const char* aspect;
  double scaleX, scaleY, offsetY;
};

class ToDvdFrames : public ToDvdCli, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ToDvdFrames, TimesPlacesAndColoursAsTheSource) {
  const FrameCase& c = GetParam();
  const ProgramRun run =
      Convert({"d.idx", "--to", "dvd", "--frame", c.frame, "--aspect", c.aspect});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();

  // Times: the long subtitle comes as abutting pieces that end where it ends.
  const std::vector<PeerPacket> packets = ProbedPackets(dir_.path(), "d.sub", false);
  ASSERT_GE(packets.size(), kShown.size() + 1);
  size_t k = 0;
  std::vector<size_t> firstPacketOf;
  for (const Shown& s : kShown) {
    ASSERT_LT(k, packets.size());
    firstPacketOf.push_back(k);
    EXPECT_LE(std::llabs(packets[k].start - s.start), 90) << "start of " << s.start;
    while (k + 1 < packets.size() && packets[k + 1].start < s.end) {
      EXPECT_LE(std::llabs(packets[k + 1].start - packets[k].end), kPeerUnit + 90);
      ++k;
    }
    EXPECT_LE(std::llabs(packets[k].end - s.end), kPeerUnit + 90) << "end of " << s.start;
    ++k;
  }
  EXPECT_EQ(k, packets.size());

  // Forced flags: only the forced subtitle's packet is left when only forced ones show.
  const std::vector<PeerPacket> forced = ProbedPackets(dir_.path(), "d.sub", true);
  ASSERT_EQ(forced.size(), 1u);
  EXPECT_LE(std::llabs(forced[0].start - kShown[0].start), 90);

  // Pictures: at the mapped place, fill and outline in the source's order of brightness.
  const auto screens = DrawnScreens(dir_.path(), "d.idx", c.height);
  for (size_t i = 0; i < kShown.size(); ++i) {
    const Shown& s = kShown[i];
    const auto drawn = screens.lower_bound(packets[firstPacketOf[i]].start - 90);
    ASSERT_NE(drawn, screens.end());
    ASSERT_LE(std::llabs(drawn->first - s.start), 90) << "no screen at " << s.start;
    const auto& screen = drawn->second;
    const Box b = VisibleBox(screen, c.height);
    SCOPED_TRACE(testing::Message() << "subtitle " << i);
    EXPECT_NEAR(b.x0, s.x * c.scaleX, 1.0);
    EXPECT_NEAR(b.x1 + 1, (s.x + s.width) * c.scaleX, 1.0);
    EXPECT_NEAR(b.y0, s.y * c.scaleY + c.offsetY, 1.0);
    EXPECT_NEAR(b.y1 + 1, (s.y + s.height) * c.scaleY + c.offsetY, 1.0);
    const int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    const int fill = Luma(screen, cx, cy), outline = Luma(screen, b.x0, cy);
    EXPECT_NEAR(fill, s.fill == 1 ? 255 : 128, 12);
    EXPECT_GE(outline, 0);
    EXPECT_LE(outline, 20);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ToDvdFrames,
    ::testing::Values(FrameCase{"576", 576, "16:9", 720.0 / 1920, 576.0 / 1080, 0},
                      FrameCase{"480", 480, "4:3", 720.0 / 1920, 360.0 / 1080, 60}),
    [](const auto& row) { return std::string(row.param.frame); });

// One subtitle: a grey fill (luma 128) inside a black outline at half opacity, 8 pixels wide,
// from x 200 so that the outline's inner edge falls on a DVD pixel's edge (208 * 0.375 = 78).
std::vector<uint8_t> HalfOutlinedStream() {
  const std::vector<PgsEntry> palette = {{3, 126, 128, 128, 255}, {4, 16, 128, 128, 128}};
  PgsStreamBuilder b(1920, 1080);
  PgsBitmap box = OutlinedBox(600, 120, 8, 3);
  for (uint8_t& v : box.pixels)
    if (v == 2) v = 4;
  b.Show(static_cast<uint32_t>(kSecond), {{Place(200, 900, false), box}}, palette);
  b.Clear(static_cast<uint32_t>(3 * kSecond));
  return b.Bytes();
}

struct ThresholdCase {
  const char* thresholds;
  int visibleFrom;  // the first column ffmpeg draws
  int centreAlpha;
  int edgeAlpha, edgeGreen;  // that column's pixel; alpha -1: drawn as the centre (one class)
};

class ToDvdThresholds : public ToDvdCli, public ::testing::WithParamInterface<ThresholdCase> {};

// Drawn by ffmpeg: the pixels land in the classes the thresholds name, whatever the clustering
// would have chosen (it keeps the grey fill and the half-opaque outline apart).
TEST_P(ToDvdThresholds, ClassesFollowAlphaThenLuma) {
  const ThresholdCase& c = GetParam();
  ASSERT_TRUE(WriteFile(dir_.filePath("half.sup"), HalfOutlinedStream()));
  const ProgramRun run = RunProgram(
      TIVRANO_CLI, {"convert", "half.sup", "t.idx", "--to", "dvd", "--threshold", c.thresholds},
      dir_.path());
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  const auto screens = DrawnScreens(dir_.path(), "t.idx", 576);
  const auto shown = screens.lower_bound(kSecond - 90);
  ASSERT_NE(shown, screens.end());
  const std::vector<uint8_t>& screen = shown->second;
  const Box b = VisibleBox(screen, 576);
  EXPECT_EQ(b.x0, c.visibleFrom);
  const int cy = 480 + 32;  // the box's middle row
  auto at = [&](int x) { return screen.data() + (static_cast<size_t>(cy) * 720 + x) * 4; };
  const uint8_t* centre = at(187);  // the box spans 75 to 300
  const uint8_t* edge = at(c.visibleFrom);
  EXPECT_NEAR(centre[3], c.centreAlpha, 1);
  EXPECT_NEAR(centre[1], 128, 12);
  if (c.edgeAlpha < 0) {
    EXPECT_TRUE(std::equal(edge, edge + 4, centre))
        << "edge " << int(edge[1]) << "/" << int(edge[3]) << " centre " << int(centre[1]) << "/"
        << int(centre[3]);
  } else {
    EXPECT_NEAR(edge[3], c.edgeAlpha, 17);
    EXPECT_NEAR(edge[1], c.edgeGreen, 12);
  }
}

// 600 x 120 with an 8-pixel border: the outline class of grey and half-black together is
// 14/15 opaque (alpha weighted).
INSTANTIATE_TEST_SUITE_P(Classes, ToDvdThresholds,
                         ::testing::Values(ThresholdCase{"100,100,50", 75, 255, 136, 0},
                                           ThresholdCase{"200", 78, 255, 255, 128},
                                           ThresholdCase{"100", 75, 238, -1, 0}),
                         [](const auto& row) { return "row" + std::to_string(row.index); });

// Places that land on odd lines or with odd heights on a 720x576 frame (anamorphic), the
// last one at the frame's foot; the first start is well after 0.
struct OddPlace {
  int y, height;  // on the 1920x1080 frame
  int dvdY, dvdBottom;
};
const std::vector<OddPlace> kOddPlaces = {
    {915, 62, 488, 521}, {917, 60, 489, 521}, {917, 62, 489, 522}, {1015, 65, 541, 576}};

int64_t OddStart(size_t i) { return 7 * kSecond + 1234 + static_cast<int64_t>(i) * 3 * kSecond; }
int64_t OddEnd(size_t i) { return OddStart(i) + 2 * kSecond + 777; }

std::vector<uint8_t> OddPlacesStream() {
  PgsStreamBuilder b(1920, 1080);
  for (size_t i = 0; i < kOddPlaces.size(); ++i) {
    b.Show(static_cast<uint32_t>(OddStart(i)),
           {{Place(400, kOddPlaces[i].y, false), OutlinedBox(800, kOddPlaces[i].height, 6, 1)}},
           kPalette);
    b.Clear(static_cast<uint32_t>(OddEnd(i)));
  }
  return b.Bytes();
}

struct UnmuxedPicture {
  int x = 0, y = 0, width = 0, height = 0;
};

// spuunmux's reading of a .sub: each SPU's offsets from its XML (left out when 0), its size
// from its PNG.
std::vector<UnmuxedPicture> Unmuxed(const QString& dir, const QString& sub) {
  const ProgramRun r = RunProgram("spuunmux", {"-F", "PAL", "-o", "un", sub}, dir);
  std::vector<UnmuxedPicture> out;
  QFile xml(dir + "/un.xml");
  if (r.code != 0 || !xml.open(QIODevice::ReadOnly)) return out;
  const QRegularExpression re("<spu image=\"([^\"]+)\"([^>]*)>");
  auto offset = [](const QString& attributes, const char* name) {
    const auto m = QRegularExpression(QString(name) + "=\"(\\d+)\"").match(attributes);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
  };
  for (auto it = re.globalMatch(QString::fromUtf8(xml.readAll())); it.hasNext();) {
    const auto m = it.next();
    QFile png(dir + "/" + m.captured(1));
    UnmuxedPicture p{offset(m.captured(2), "xoffset"), offset(m.captured(2), "yoffset")};
    if (png.open(QIODevice::ReadOnly)) {
      const QByteArray head = png.read(24);  // signature, IHDR: width and height big-endian
      auto word = [&](int at) {
        return static_cast<int>(
            static_cast<uint8_t>(head[at]) << 24 | static_cast<uint8_t>(head[at + 1]) << 16 |
            static_cast<uint8_t>(head[at + 2]) << 8 | static_cast<uint8_t>(head[at + 3]));
      };
      if (head.size() == 24) p.width = word(16), p.height = word(20);
    }
    out.push_back(p);
  }
  return out;
}

class ToDvdPlayers : public ToDvdCli {
 protected:
  void SetUp() override {
    ToDvdCli::SetUp();
    if (IsSkipped()) return;
    if (QStandardPaths::findExecutable("spuunmux").isEmpty()) GTEST_SKIP() << "no spuunmux";
    ASSERT_TRUE(WriteFile(dir_.filePath("odd.sup"), OddPlacesStream()));
  }
  ProgramRun ConvertOdd(const QStringList& more) {
    return RunProgram(TIVRANO_CLI,
                      QStringList{"convert", "odd.sup"} + more + QStringList{"--to", "dvd"},
                      dir_.path());
  }
};

// Interlaced players show a picture as two fields: each starts on an even line with an even
// height, the subtitle drawn where it was mapped.
TEST_F(ToDvdPlayers, PicturesOnEvenLinesWithEvenHeights) {
  const ProgramRun run = ConvertOdd({"o.idx"});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  const std::vector<UnmuxedPicture> pictures = Unmuxed(dir_.path(), "o.sub");
  ASSERT_EQ(pictures.size(), kOddPlaces.size());
  const auto screens = DrawnScreens(dir_.path(), "o.idx", 576);
  for (size_t i = 0; i < kOddPlaces.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "subtitle " << i);
    const OddPlace& want = kOddPlaces[i];
    const UnmuxedPicture& p = pictures[i];
    EXPECT_EQ(p.y % 2, 0);
    EXPECT_EQ(p.height % 2, 0);
    EXPECT_EQ(p.y, want.dvdY - want.dvdY % 2);
    EXPECT_EQ(p.y + p.height, want.dvdBottom + (want.dvdBottom - p.y) % 2);
    EXPECT_EQ(p.x, 150);
    const auto drawn = screens.lower_bound(OddStart(i) - 90);
    ASSERT_NE(drawn, screens.end());
    const Box b = VisibleBox(drawn->second, 576);
    EXPECT_EQ(b.y0, want.dvdY);
    EXPECT_EQ(b.y1 + 1, want.dvdBottom);
  }
}

// --full-frame: every picture the whole frame, drawn exactly as the picture of its own size.
TEST_F(ToDvdPlayers, FullFramePicturesDrawAsTheirOwnSize) {
  ASSERT_EQ(ConvertOdd({"o.idx"}).code, 0);
  const ProgramRun run = ConvertOdd({"f.idx", "--full-frame"});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  const std::vector<UnmuxedPicture> pictures = Unmuxed(dir_.path(), "f.sub");
  ASSERT_EQ(pictures.size(), kOddPlaces.size());
  for (const UnmuxedPicture& p : pictures) {
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.width, 720);
    EXPECT_EQ(p.height, 576);
  }
  const auto own = DrawnScreens(dir_.path(), "o.idx", 576);
  const auto full = DrawnScreens(dir_.path(), "f.idx", 576);
  for (size_t i = 0; i < kOddPlaces.size(); ++i) {
    const auto a = own.lower_bound(OddStart(i) - 90), b = full.lower_bound(OddStart(i) - 90);
    ASSERT_NE(a, own.end());
    ASSERT_NE(b, full.end());
    EXPECT_EQ(a->first, b->first);
    EXPECT_TRUE(a->second == b->second) << "subtitle " << i << " drawn otherwise";
  }
}

// ffmpeg's dvdsub route moves the first subtitle to 0 (without -copyts) and loses the ends;
// every output here keeps the source's starts and ends, full frame or not.
TEST_F(ToDvdPlayers, FirstStartAndEveryEndAsTheSource) {
  struct Output {
    QStringList args;
    const char* probed;
    bool mpeg;
  };
  std::vector<Output> outputs = {{{"t.idx"}, "t.sub", true},
                                 {{"tf.idx", "--full-frame"}, "tf.sub", true}};
  if (!QStandardPaths::findExecutable("mkvmerge").isEmpty())
    outputs.push_back({{"t.mkv"}, "t.mkv", false});
  for (const Output& o : outputs) {
    SCOPED_TRACE(o.probed);
    const ProgramRun run = ConvertOdd(o.args);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const std::vector<PeerPacket> packets = ProbedPackets(dir_.path(), o.probed, false, o.mpeg);
    ASSERT_EQ(packets.size(), kOddPlaces.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_LE(std::llabs(packets[i].start - OddStart(i)), 90) << "start " << i;
      EXPECT_LE(std::llabs(packets[i].end - OddEnd(i)), kPeerUnit + 90) << "end " << i;
    }
  }
}

TEST_F(ToDvdCli, EveryDvdFormatTakesTheConvertedStream) {
  for (const char* out : {"d.sup", "d.idx"}) {
    const ProgramRun run = Convert({out, "--to", "dvd"});
    EXPECT_EQ(run.code, 0) << out << ": " << run.err.toStdString();
  }
  // Matroska: the palette in the track's CodecPrivate, as ffmpeg draws the first subtitle.
  if (!QStandardPaths::findExecutable("mkvmerge").isEmpty()) {
    const ProgramRun mkv = Convert({"d.mkv", "--to", "dvd"});
    ASSERT_EQ(mkv.code, 0) << mkv.err.toStdString();
    const auto screens = DrawnScreens(dir_.path(), "d.mkv", 576);
    const auto first = screens.lower_bound(kShown[0].start - 90);
    ASSERT_NE(first, screens.end());
    const Box b = VisibleBox(first->second, 576);
    ASSERT_GE(b.x1, b.x0);
    EXPECT_GE(Luma(first->second, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), 243);
    EXPECT_LE(Luma(first->second, b.x0, (b.y0 + b.y1) / 2), 20);
  }
  // The .sup's palette beside it: PAL lines of Y Cr Cb with white and black among them.
  QFile pal(dir_.filePath("d.pal"));
  ASSERT_TRUE(pal.open(QIODevice::ReadOnly));
  const QByteArray lines = pal.readAll();
  EXPECT_EQ(lines.count('\n'), 16);
  EXPECT_TRUE(lines.contains("EB8080")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("108080")) << lines.toStdString();
  // The .idx carries the reduced palette: white and black are among its entries.
  QFile idx(dir_.filePath("d.idx"));
  ASSERT_TRUE(idx.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(idx.readAll());
  const auto m = QRegularExpression("palette: ([^\\n]+)").match(text);
  ASSERT_TRUE(m.hasMatch());
  EXPECT_TRUE(m.captured(1).contains(QRegularExpression("\\b(f[a-f0-9]){3}\\b")))
      << m.captured(1).toStdString();
}

TEST_F(ToDvdCli, RefusedInputsAndOptionsSayWhy) {
  ASSERT_TRUE(WriteFile(dir_.filePath("empty.sup"), {}));
  struct Case {
    QStringList args;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"d.idx", "--to", "tiff"}, "--to takes dvd"},
      {{"d.idx", "--to", "dvd", "--frame", "1080"}, "--to dvd takes --frame 576 or 480"},
      {{"d.idx", "--to", "dvd", "--aspect", "2:1"}, "--aspect is 16:9 or 4:3"},
      {{"d.idx", "--aspect", "4:3"}, "--aspect needs --to dvd"},
      {{"d.sup", "--to", "dvd", "--format", "pgs"}, "--to dvd and --format pgs exclude each other"},
      {{"d.idx", "--threshold", "80"}, "--threshold needs --to dvd"},
      {{"d.idx", "--full-frame"}, "--full-frame needs --to dvd"},
      {{"d.idx", "--to", "dvd", "--threshold", "256"}, "--threshold is ALPHA[,LIGHT[,DARK]]"},
      {{"d.idx", "--to", "dvd", "--threshold", "80,150,160"}, "DARK at most LIGHT"},
      {{"d.idx", "--to", "dvd", "--threshold", "80,x"}, "each 0 to 255"},
      {{"d.idx", "--to", "dvd", "--threshold", "1,2,3,4"}, "--threshold is"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Convert(c.args);
    EXPECT_NE(run.code, 0) << c.said;
    EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
  }
  // A palette that cannot be written leaves no .sup without its colours.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("blocked.pal"));
  const ProgramRun blocked = Convert({"blocked.sup", "--to", "dvd"});
  EXPECT_NE(blocked.code, 0);
  EXPECT_TRUE(blocked.err.contains("blocked.pal")) << blocked.err.toStdString();
  EXPECT_FALSE(QFile::exists(dir_.filePath("blocked.sup")));
  const ProgramRun empty =
      RunProgram(TIVRANO_CLI, {"convert", "empty.sup", "e.idx", "--to", "dvd"}, dir_.path());
  EXPECT_NE(empty.code, 0);
  EXPECT_FALSE(empty.err.isEmpty());
  EXPECT_FALSE(QFile::exists(dir_.filePath("e.idx")));
}

}  // namespace
