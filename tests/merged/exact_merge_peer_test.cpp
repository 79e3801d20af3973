// The exact merge of two spumux-made streams, read back by independent decoders: ffmpeg (its
// VobSub reader drawing each state of the screen) and dvdauthor's spuunmux (one picture per
// packet). At the middle of every output packet and at random times the screen must equal
// the two inputs' screens composed in palette-index space, pixel for pixel wherever the
// stretch needed no colour reduction. Peers count delays in 1024 ticks, so times close to a
// packet's end are not sampled.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "support/cli_runner.h"
#include "support/screen.h"
#include "support/shared_samples.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::Screen;
using testing::ScreenAt;
using testing::TempDir;

constexpr int64_t kSecond = 90000;

struct Tool {
  int code = -1;
  QByteArray out, err;
};

Tool RunTool(const QString& program, const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  Tool t;
  if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit) return t;
  t.code = p.exitCode();
  t.out = p.readAllStandardOutput();
  t.err = p.readAllStandardError();
  return t;
}

// The palette given to the peers: 16 distinct colours, so a drawn colour names its entry.
const std::array<uint32_t, 16> kPeerPalette = {
    0x000000, 0xffffff, 0x808080, 0x404040, 0xff0000, 0x00ff00, 0x0000ff, 0xffff00,
    0xff00ff, 0x00ffff, 0xc0c0c0, 0x800000, 0x008000, 0x000080, 0x808000, 0x008080};

// An RGBA pixel as drawn by a peer, back to (entry << 4 | opacity); 0 for transparent.
uint8_t PairOf(QRgb px) {
  const int alpha = qAlpha(px);
  if (alpha == 0) return 0;
  const uint32_t rgb = static_cast<uint32_t>(qRed(px) << 16 | qGreen(px) << 8 | qBlue(px));
  for (int e = 0; e < 16; ++e)
    if (kPeerPalette[static_cast<size_t>(e)] == rgb)
      return static_cast<uint8_t>(e << 4 | ((alpha + 8) / 17));
  return 0xFF;  // a colour outside the palette: never equal to an expected pair
}

std::set<uint8_t> VisiblePairs(const Screen& s) {
  std::set<uint8_t> out;
  for (uint8_t p : s.pairs)
    if (p != 0) out.insert(p);
  return out;
}

// Pixels that break the promise: with at most three visible pairs (plus transparent) the
// screens are equal; with more, a pixel whose pair the output still draws must have it, and
// a visible one must stay visible.
int Broken(const Screen& want, const Screen& got, int* x, int* y) {
  const std::set<uint8_t> wanted = VisiblePairs(want);
  if (wanted.size() <= 3) return testing::Differences(want, got, x, y);
  const std::set<uint8_t> drawn = VisiblePairs(got);
  int n = 0;
  for (size_t i = 0; i < want.pairs.size(); ++i) {
    const uint8_t w = want.pairs[i], g = got.pairs[i];
    const bool ok = drawn.count(w) ? g == w : (w == 0 ? g == 0 : g != 0);
    if (!ok && n++ == 0) {
      *x = static_cast<int>(i % want.width);
      *y = static_cast<int>(i / want.width);
    }
  }
  return n;
}

// Whether a picture stays readable in got: the pixels of its two most used pairs (its fill
// and its outline) where it shows (not under `over`, when given) are drawn mostly in two
// different colours.
bool Readable(const Screen& picture, const Screen* over, const Screen& got) {
  std::map<uint8_t, std::map<uint8_t, int>> drawn;  // its pair -> drawn pair -> pixels
  std::map<uint8_t, int> uses;
  for (size_t i = 0; i < picture.pairs.size(); ++i) {
    const uint8_t p = picture.pairs[i];
    if (p == 0 || (over && over->pairs[i] != 0)) continue;
    ++uses[p];
    ++drawn[p][got.pairs[i]];
  }
  std::vector<std::pair<int, uint8_t>> byUse;
  for (const auto& [p, n] : uses) byUse.emplace_back(n, p);
  if (byUse.size() < 2) return true;
  std::sort(byUse.rbegin(), byUse.rend());
  auto mostly = [&](uint8_t p) {
    return std::max_element(drawn[p].begin(), drawn[p].end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  };
  return mostly(byUse[0].second) != mostly(byUse[1].second);
}

// A frame-sized indexed picture: one rectangle of random runs of the given colour indices
// (index 0 transparent), its corners drawn so that spumux keeps the whole area.
QImage Picture(std::mt19937& rng, int height, const QVector<QRgb>& colours) {
  QImage img(720, height, QImage::Format_Indexed8);
  img.setColorTable(colours);
  img.fill(0);
  const int w = std::uniform_int_distribution<int>(80, 400)(rng);
  const int h = std::uniform_int_distribution<int>(20, 70)(rng);
  const int x0 = std::uniform_int_distribution<int>(0, 720 - w)(rng);
  const int y0 = std::uniform_int_distribution<int>(height / 2, height - h)(rng);
  const int last = static_cast<int>(colours.size()) - 1;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w;) {
      const int len = std::uniform_int_distribution<int>(1, 30)(rng);
      const int v = std::uniform_int_distribution<int>(0, last)(rng);
      for (int i = 0; i < len && x < x0 + w; ++i, ++x) img.setPixel(x, y, static_cast<uint>(v));
    }
  }
  img.setPixel(x0, y0, 1);
  img.setPixel(x0 + w - 1, y0 + h - 1, static_cast<uint>(last));
  return img;
}

QString Clock(double seconds) {
  const int cs = static_cast<int>(std::lround(seconds * 100));
  return QString("00:%1:%2.%3")
      .arg(cs / 6000, 2, 10, QChar('0'))
      .arg(cs / 100 % 60, 2, 10, QChar('0'))
      .arg(cs % 100, 2, 10, QChar('0'));
}

// One stream of n pictures on a 0.2 s grid; the last one without an end when openEnd. Each
// picture draws `count` colours of the pool, picked at random when the pool holds more.
bool MakeStream(const QString& dir, const QString& name, std::mt19937& rng, int n, double first,
                int height, QVector<QRgb> pool, int count, bool openEnd, std::string* log) {
  QString xml = "<subpictures>\n  <stream>\n";
  double t = first;
  for (int k = 0; k < n; ++k) {
    const QString png = QString("%1%2.png").arg(name).arg(k);
    std::shuffle(pool.begin(), pool.end(), rng);
    const QVector<QRgb> colours = QVector<QRgb>{qRgba(0, 0, 0, 0)} + pool.mid(0, count);
    if (!Picture(rng, height, colours).save(dir + "/" + png)) return false;
    const double length = 0.2 * std::uniform_int_distribution<int>(4, 12)(rng);
    xml += QString("    <spu image=\"%1\" start=\"%2\"").arg(png, Clock(t));
    if (!(openEnd && k == n - 1)) xml += QString(" end=\"%1\"").arg(Clock(t + length));
    xml += " xoffset=\"0\" yoffset=\"0\"/>\n";
    t += length + 0.2 * std::uniform_int_distribution<int>(0, 4)(rng);
  }
  xml += "  </stream>\n</subpictures>\n";
  QFile f(dir + "/" + name + ".xml");
  if (!f.open(QIODevice::WriteOnly) || f.write(xml.toUtf8()) < 0) return false;
  f.close();
  QStringList args = {QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/spumux-sup", "--align-start",
                      name + ".xml", name + ".sup"};
  if (height == 480) args << "--ntsc";
  const Tool r = RunTool("python3", args, dir);
  *log = r.err.toStdString();
  return r.code == 0;
}

// ffmpeg's screens: every state of the screen with its time stamp in ticks.
struct Drawn {
  int64_t pts;
  Screen screen;
};

std::vector<Drawn> FfmpegScreens(const QString& dir, const QString& idx, int height,
                                 std::string* log) {
  const Tool r = RunTool("ffmpeg",
                         {"-nostdin", "-y", "-v", "info", "-nostats", "-i", idx, "-filter_complex",
                          "[0:s:0]format=rgba,settb=1/90000,showinfo,setpts=PTS+N[v]", "-map",
                          "[v]", "-fps_mode", "passthrough", "-f", "rawvideo", "screens.rgba"},
                         dir);
  *log = r.err.toStdString();
  std::vector<Drawn> out;
  if (r.code != 0) return out;
  QFile raw(dir + "/screens.rgba");
  if (!raw.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = raw.readAll();
  const int frameBytes = 720 * height * 4;
  const QRegularExpression re(" n: *(\\d+) pts: *(-?\\d+)");
  for (auto it = re.globalMatch(QString::fromUtf8(r.err)); it.hasNext();) {
    const auto m = it.next();
    const int n = m.captured(1).toInt();
    if (static_cast<qsizetype>(n + 1) * frameBytes > bytes.size()) break;
    Drawn d;
    d.pts = m.captured(2).toLongLong();
    d.screen.width = 720;
    d.screen.height = height;
    d.screen.pairs.resize(static_cast<size_t>(720) * height);
    const auto* px = reinterpret_cast<const uint8_t*>(bytes.constData()) +
                     static_cast<qsizetype>(n) * frameBytes;
    for (size_t i = 0; i < d.screen.pairs.size(); ++i, px += 4)
      d.screen.pairs[i] = PairOf(qRgba(px[0], px[1], px[2], px[3]));
    out.push_back(std::move(d));
  }
  return out;
}

// spuunmux's pictures, one per packet, at their offsets.
std::vector<std::pair<QImage, QPoint>> SpuunmuxPictures(const QString& dir) {
  std::vector<std::pair<QImage, QPoint>> out;
  QFile f(dir + "/un/sub.xml");
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QRegularExpression re("image=\"([^\"]+)\".*xoffset=\"(\\d+)\" yoffset=\"(\\d+)\"");
  for (const QByteArray& line : f.readAll().split('\n')) {
    const auto m = re.match(QString::fromUtf8(line));
    if (!m.hasMatch()) continue;
    out.emplace_back(QImage(dir + "/" + m.captured(1)).convertToFormat(QImage::Format_ARGB32),
                     QPoint(m.captured(2).toInt(), m.captured(3).toInt()));
  }
  return out;
}

Screen Placed(const QImage& img, QPoint at, int height) {
  Screen s;
  s.width = 720;
  s.height = height;
  s.pairs.assign(static_cast<size_t>(720) * height, 0);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int fx = at.x() + x, fy = at.y() + y;
      if (fx < 720 && fy < height)
        s.pairs[static_cast<size_t>(fy) * 720 + fx] = PairOf(img.pixel(x, y));
    }
  return s;
}

// dir/m.sup as the VobSub pair dir/vs.idx + vs.sub with the peer palette (pal.rgb for
// spuunmux).
bool WrapForPeers(const QString& dir, int height, std::string* log) {
  QFile pal(dir + "/pal.txt");
  if (!pal.open(QIODevice::WriteOnly)) return false;
  for (uint32_t rgb : kPeerPalette) pal.write(QString("%1\n").arg(rgb, 6, 16, QChar('0')).toUtf8());
  pal.close();
  const Tool wrap =
      RunTool("python3",
              {QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/sup2vobsub", "m.sup", "vs",
               "--palette", "pal.txt", "--rgb", "pal.rgb", "--size", QString("720x%1").arg(height)},
              dir);
  *log = wrap.err.toStdString();
  return wrap.code == 0;
}

struct PeerCase {
  const char* name;
  unsigned seed;
  int height;
  const char* offset;
  int primaryColours, secondaryColours;  // visible colours of each stream's pictures
  bool mixed = false;                    // secondary colours half transparent
};

class ExactMergePeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(ExactMergePeers, ScreensEqualTheComposedInputs) {
  for (const char* tool : {"spumux", "spuunmux", "ffmpeg", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  }
  const PeerCase& c = GetParam();
  TempDir tmp;
  const QString dir = QString::fromStdString(tmp.path());
  std::mt19937 rng(c.seed);
  QVector<QRgb> primaryPool = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128)};
  QVector<QRgb> secondaryPool = {qRgb(255, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 0)};
  // spumux gives each picture the palette entries 0, 1, 2 in order of first appearance; the
  // pairs of the two streams only differ where their opacities do.
  if (c.mixed)
    secondaryPool = {qRgba(255, 255, 0, 136), qRgba(0, 0, 255, 204), qRgba(255, 0, 0, 68)};
  std::string log;
  ASSERT_TRUE(MakeStream(dir, "p", rng, 8, 1.0, c.height, primaryPool.mid(0, c.primaryColours),
                         c.primaryColours, c.seed % 2 == 0, &log))
      << log;
  ASSERT_TRUE(MakeStream(dir, "s", rng, 8, 1.4, c.height, secondaryPool.mid(0, c.secondaryColours),
                         c.secondaryColours, c.seed % 2 == 1, &log))
      << log;
  const std::string pSup = tmp.File("p.sup"), sSup = tmp.File("s.sup"), out = tmp.File("m.sup");
  const testing::CliRun merged = testing::RunCli(
      {"merge", pSup, sSup, "-o", out, "--offset", c.offset, "--frame", std::to_string(c.height)});
  ASSERT_EQ(merged.code, 0) << merged.err;
  ASSERT_NE(merged.err.find("segments written"), std::string::npos) << merged.err;
  int offset = std::atoi(c.offset);
  const QRegularExpression chosen("Secondary offset: (-?\\d+)");
  if (const auto m = chosen.match(QString::fromStdString(merged.err)); m.hasMatch())
    offset = m.captured(1).toInt();

  ASSERT_TRUE(WrapForPeers(dir, c.height, &log)) << log;
  const std::vector<Drawn> ffmpeg = FfmpegScreens(dir, "vs.idx", c.height, &log);
  ASSERT_FALSE(ffmpeg.empty()) << log;
  QDir(dir).mkdir("un");
  const Tool unmux = RunTool("spuunmux", {"-p", "pal.rgb", "-o", "un/sub", "vs.sub"}, dir);
  ASSERT_EQ(unmux.code, 0) << unmux.err.toStdString();
  const auto pictures = SpuunmuxPictures(dir);

  const std::vector<uint8_t> pBytes = testing::ReadBytes(pSup), sBytes = testing::ReadBytes(sSup),
                             mBytes = testing::ReadBytes(out);
  const auto packets = testing::StreamTimes(mBytes);
  ASSERT_EQ(pictures.size(), packets.size());

  // Times near any boundary are left out: the peers' ends come 2.4 % later, their start
  // times are whole milliseconds, and snapping moves input boundaries by up to 0.1 s.
  std::vector<int64_t> near;
  for (const auto* s : {&pBytes, &sBytes, &mBytes})
    for (const auto& t : testing::StreamTimes(*s)) {
      near.push_back(t.start);
      if (t.hasEnd) {
        near.push_back(t.end);
        near.push_back(t.start + (t.end - t.start) * 1024 / 1000);
      }
    }
  auto clear = [&](int64_t t) {
    return std::none_of(near.begin(), near.end(),
                        [&](int64_t b) { return std::llabs(b - t) < 9300; });
  };
  std::vector<int64_t> times;
  for (size_t i = 0; i < packets.size(); ++i) {
    int64_t end = packets[i].hasEnd ? packets[i].end : packets[i].start + kSecond;
    if (i + 1 < packets.size()) end = std::min(end, packets[i + 1].start);
    times.push_back((packets[i].start + end) / 2);
  }
  std::uniform_int_distribution<int64_t> any(packets.front().start, packets.back().start + kSecond);
  for (int k = 0; k < 40; ++k) times.push_back(any(rng));

  int checked = 0, reducedTimes = 0;
  for (int64_t t : times) {
    if (!clear(t)) continue;
    ++checked;
    const Screen pNow = ScreenAt(pBytes, t, 720, c.height);
    const Screen sNow = ScreenAt(sBytes, t, 720, c.height, offset);
    const Screen want = testing::Over(pNow, sNow);
    const bool reduced = VisiblePairs(want).size() > 3;
    reducedTimes += reduced;
    const Drawn* f = nullptr;
    for (const Drawn& d : ffmpeg)
      if (d.pts <= t) f = &d;
    ASSERT_NE(f, nullptr) << t;
    int x = 0, y = 0;
    // ffmpeg clears the screen at the end of its input: a last packet without an end is
    // left to spuunmux.
    if (packets.back().hasEnd || t < packets.back().start) {
      EXPECT_EQ(Broken(want, f->screen, &x, &y), 0)
          << "ffmpeg at " << t << ", first at (" << x << ", " << y << ")";
      // A reduction keeps each picture's fill apart from its outline.
      EXPECT_TRUE(!reduced ||
                  (Readable(pNow, &sNow, f->screen) && Readable(sNow, nullptr, f->screen)))
          << "ffmpeg at " << t << ": a picture's fill and outline in one colour";
    }

    // spuunmux: the packet on screen by the program's own times.
    Screen un;
    un.width = 720;
    un.height = c.height;
    un.pairs.assign(static_cast<size_t>(720) * c.height, 0);
    for (size_t i = 0; i < packets.size(); ++i)
      if (packets[i].start <= t && (!packets[i].hasEnd || packets[i].end > t))
        un = Placed(pictures[i].first, pictures[i].second, c.height);
    // spuunmux may misdraw up to 3 pixels of a field's last code.
    EXPECT_LE(Broken(want, un, &x, &y), 3)
        << "spuunmux at " << t << ", first at (" << x << ", " << y << ")";
  }
  EXPECT_GE(checked, static_cast<int>(packets.size()));
  if (c.mixed) {
    EXPECT_GT(reducedTimes, 0) << merged.err;
  } else {
    EXPECT_EQ(reducedTimes, 0);
  }
}

// Whether each pixel shows anything (1) or not (0), and how many do.
Screen Shown(Screen s) {
  for (uint8_t& p : s.pairs) p = p != 0;
  return s;
}
long Visible(const Screen& s) {
  return std::count_if(s.pairs.begin(), s.pairs.end(), [](uint8_t p) { return p != 0; });
}

// An NTSC VobSub pair (an ffmpeg-made 720x480 stream converted with its frame) merged with the
// frame chosen automatically and the secondary moved down: ffmpeg and spuunmux read a 480-line
// result that shows every secondary subtitle whole, over the primary where they overlap.
TEST(ExactMergePeers, AnNtscPairStaysNtsc) {
  for (const char* tool : {"spuunmux", "ffmpeg", "ffprobe"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  }
  const std::string sample = TIVRANO_SHARED_SAMPLES "/se-mkv-ffmpeg-noduration.sup";
  TIVRANO_NEED_SHARED_GTEST(sample);
  TempDir tmp;
  const QString dir = QString::fromStdString(tmp.path());
  const std::vector<uint8_t> stream = testing::ReadBytes(sample);
  const std::string sup = tmp.Write("in.sup", stream);
  for (const char* idx : {"p.idx", "s.idx"})
    ASSERT_EQ(testing::RunCli({"convert", sup, tmp.File(idx), "--frame", "480"}).code, 0);
  constexpr int kOffset = 20;  // the tallest picture then ends on line 475
  const testing::CliRun merged = testing::RunCli(
      {"merge", tmp.File("p.idx"), tmp.File("s.idx"), "-o", tmp.File("m.idx"), "--offset", "20"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_NE(merged.err.find(", 0 secondary pixels outside the frame"), std::string::npos)
      << merged.err;

  const Tool probe = RunTool(
      "ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", "m.idx"},
      dir);
  EXPECT_EQ(probe.out.trimmed().toStdString(), "720,480") << probe.err.toStdString();
  std::string log;
  const std::vector<Drawn> ffmpeg = FfmpegScreens(dir, "m.idx", 480, &log);
  QDir(dir).mkdir("un");
  const Tool unmux = RunTool("spuunmux", {"-o", "un/sub", "m.sub"}, dir);
  ASSERT_EQ(unmux.code, 0) << unmux.err.toStdString();
  const auto pictures = SpuunmuxPictures(dir);
  const auto times = testing::StreamTimes(stream);
  ASSERT_EQ(pictures.size(), times.size());

  // The middle of each stretch but the last, which has no end that ffmpeg would keep.
  for (size_t i = 0; i + 1 < times.size(); ++i) {
    const int64_t t = (times[i].start + times[i + 1].start) / 2;
    const Screen moved = ScreenAt(stream, t, 720, 480, kOffset);
    ASSERT_EQ(Visible(moved), Visible(ScreenAt(stream, t, 720, 480))) << "all of it at " << t;
    const Screen want = testing::Over(ScreenAt(stream, t, 720, 480), moved);
    const Drawn* f = nullptr;
    for (const Drawn& d : ffmpeg)
      if (d.pts <= t) f = &d;
    ASSERT_NE(f, nullptr) << log;
    int x = 0, y = 0;
    EXPECT_EQ(testing::Differences(Shown(f->screen), Shown(want), &x, &y), 0)
        << "ffmpeg at " << t << ", first at (" << x << ", " << y << ")";
    const auto& [img, at] = pictures[i];
    EXPECT_LE(at.y() + img.height(), 480) << "spuunmux picture " << i;
    // spuunmux may misdraw up to 3 pixels of a field's last code.
    EXPECT_LE(std::labs(Visible(Placed(img, at, 480)) - Visible(want)), 3)
        << "spuunmux picture " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(ExactMerge, ExactMergePeers,
                         ::testing::Values(PeerCase{"Pal_seed1", 1, 576, "0", 2, 1},
                                           PeerCase{"Pal_seed2_auto", 2, 576, "auto", 2, 1},
                                           PeerCase{"Ntsc_seed3", 3, 480, "0", 2, 1},
                                           PeerCase{"Ntsc_seed4_moved", 4, 480, "-60", 1, 2},
                                           PeerCase{"Pal_seed5_reduced", 5, 576, "0", 3, 3, true}),
                         [](const ::testing::TestParamInfo<PeerCase>& c) {
                           return std::string(c.param.name);
                         });

// A hand-made SUP stream: per subtitle its start, its stop delay (0: none) and the top of
// its 200 x 40 picture of random runs.
struct PeerSub {
  int64_t start;
  uint16_t delay;
  int y1;
  unsigned seed;
  std::vector<int> values = {0, 1, 2, 3};  // pixel values drawn, as often as they are listed
  uint8_t color0 = 0x54, color1 = 0x10;    // SET_COLOR bytes (values 3, 2 | 1, 0)
};

std::vector<uint8_t> PeerStream(const std::vector<PeerSub>& subs) {
  std::vector<uint8_t> out;
  for (const PeerSub& s : subs) {
    testing::SpuDescription d;
    const testing::Fields f = testing::RandomFields(s.seed, 200, 40, s.values);
    d.top = f.top;
    d.bottom = f.bottom;
    d.x1 = 100;
    d.x2 = 299;
    d.y1 = s.y1;
    d.y2 = s.y1 + 39;
    d.color0 = s.color0;
    d.color1 = s.color1;
    d.stopDelay = s.delay;
    d.twoSequences = s.delay != 0;
    testing::Append(out, testing::BuildPacket(s.start, testing::BuildSpu(d)));
  }
  return out;
}

// spuunmux's times per packet, in ticks; end -1 where it gives none.
std::vector<std::pair<int64_t, int64_t>> SpuunmuxTimes(const QString& dir) {
  std::vector<std::pair<int64_t, int64_t>> out;
  QFile f(dir + "/un/sub.xml");
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QRegularExpression time("(start|end)=\"(\\d+):(\\d+):(\\d+)\\.(\\d+)\"");
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.contains("<spu")) continue;
    std::pair<int64_t, int64_t> t{-1, -1};
    for (auto it = time.globalMatch(QString::fromUtf8(line)); it.hasNext();) {
      const auto m = it.next();
      const QString frac = m.captured(5);
      const double seconds = m.captured(2).toInt() * 3600.0 + m.captured(3).toInt() * 60.0 +
                             m.captured(4).toInt() + frac.toInt() / std::pow(10.0, frac.size());
      (m.captured(1) == "start" ? t.first : t.second) = std::llround(seconds * kSecond);
    }
    out.push_back(t);
  }
  return out;
}

// A stretch longer than the largest stop delay (about 728 s, 745 s in the peers' 1024-tick
// unit) is on screen for the whole of its time: a primary without a stop time from 1 s to
// 1,000 s, cut by a secondary from 2 s to 3 s. The stretch from 3 s on has no stop of its
// own (ffprobe: end 0, shown until the next subtitle), and spuunmux shows it at 900 s and
// 999 s.
TEST(ExactMergePeers, ALongStretchShowsTheWholeTime) {
  for (const char* tool : {"spuunmux", "ffprobe", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  }
  TempDir tmp;
  const QString dir = QString::fromStdString(tmp.path());
  const std::vector<uint8_t> p = PeerStream({{kSecond, 0, 400, 1}, {1000 * kSecond, 90, 400, 3}});
  const std::vector<uint8_t> s = PeerStream({{2 * kSecond, 90, 300, 2}});
  const testing::CliRun merged =
      testing::RunCli({"merge", tmp.Write("p.sup", p), tmp.Write("s.sup", s), "-o",
                       tmp.File("m.sup"), "--offset", "0", "--frame", "576"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  std::string log;
  ASSERT_TRUE(WrapForPeers(dir, 576, &log)) << log;

  // ffprobe: start and end of each subtitle, in microseconds and milliseconds.
  const Tool probe = RunTool("ffprobe",
                             {"-v", "error", "-select_streams", "s:0", "-show_entries",
                              "subtitle=pts,end_display_time", "-of", "csv=p=0", "vs.idx"},
                             dir);
  ASSERT_EQ(probe.code, 0) << probe.err.toStdString();
  std::vector<std::pair<int64_t, int64_t>> probed;
  for (const QByteArray& line : probe.out.trimmed().split('\n')) {
    const QList<QByteArray> f = line.trimmed().split(',');
    if (f.size() == 2) probed.emplace_back(f[0].toLongLong(), f[1].toLongLong());
  }
  ASSERT_EQ(probed.size(), 4u) << probe.out.toStdString();
  EXPECT_EQ(probed[2], std::make_pair(int64_t{3000000}, int64_t{0}));
  EXPECT_EQ(probed[3].first, 1000000000);

  QDir(dir).mkdir("un");
  const Tool unmux = RunTool("spuunmux", {"-p", "pal.rgb", "-o", "un/sub", "vs.sub"}, dir);
  ASSERT_EQ(unmux.code, 0) << unmux.err.toStdString();
  const auto times = SpuunmuxTimes(dir);
  const auto pictures = SpuunmuxPictures(dir);
  ASSERT_EQ(times.size(), pictures.size());
  for (const int64_t t : {900 * kSecond, 999 * kSecond}) {
    const Screen want = ScreenAt(p, t, 720, 576);
    ASSERT_TRUE(want.on);
    // The last packet started by then, until its own end or the next start.
    size_t on = times.size();
    for (size_t i = 0; i < times.size(); ++i)
      if (times[i].first <= t) on = i;
    ASSERT_LT(on, times.size()) << t;
    EXPECT_TRUE(times[on].second < 0 || times[on].second > t)
        << "spuunmux ends packet " << on + 1 << " at " << times[on].second;
    int x = 0, y = 0;
    EXPECT_LE(Broken(want, Placed(pictures[on].first, pictures[on].second, 576), &x, &y), 3)
        << "spuunmux at " << t << ", first at (" << x << ", " << y << ")";
  }
}

// Five visible pairs where both are on, in the merge's own palette: the primary's fill white
// (entry 2), outline black (0), shade grey (12); the secondary's fill yellow (4), outline green
// (3). Green is nearest to yellow, but a fill and its outline never share a slot: the shade
// goes into the primary's white, and across the pictures yellow, nearest to white, joins it.
// ffmpeg and spuunmux draw each picture's fill and outline in two colours.
TEST(ExactMergePeers, AReducedStretchKeepsEachPictureReadable) {
  for (const char* tool : {"spuunmux", "ffmpeg", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  }
  TempDir tmp;
  const QString dir = QString::fromStdString(tmp.path());
  const std::vector<uint8_t> p =
      PeerStream({{kSecond, 270, 400, 1, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3}, 0xC0, 0x20}});
  const std::vector<uint8_t> s =
      PeerStream({{2 * kSecond, 90, 300, 2, {0, 0, 0, 0, 1, 1, 1, 2, 2}, 0x03, 0x40}});
  const testing::CliRun merged =
      testing::RunCli({"merge", tmp.Write("p.sup", p), tmp.Write("s.sup", s), "-o",
                       tmp.File("m.sup"), "--offset", "0", "--frame", "576"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  ASSERT_NE(merged.err.find("1 with reduced colours"), std::string::npos) << merged.err;
  std::string log;
  ASSERT_TRUE(WrapForPeers(dir, 576, &log)) << log;
  const std::vector<Drawn> ffmpeg = FfmpegScreens(dir, "vs.idx", 576, &log);
  ASSERT_FALSE(ffmpeg.empty()) << log;
  QDir(dir).mkdir("un");
  const Tool unmux = RunTool("spuunmux", {"-p", "pal.rgb", "-o", "un/sub", "vs.sub"}, dir);
  ASSERT_EQ(unmux.code, 0) << unmux.err.toStdString();
  const auto pictures = SpuunmuxPictures(dir);
  ASSERT_EQ(pictures.size(), 3u);

  const int64_t t = 2 * kSecond + kSecond / 2;
  const Screen pNow = ScreenAt(p, t, 720, 576), sNow = ScreenAt(s, t, 720, 576);
  const Drawn* f = nullptr;
  for (const Drawn& d : ffmpeg)
    if (d.pts <= t) f = &d;
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Readable(pNow, &sNow, f->screen)) << "ffmpeg: the primary";
  EXPECT_TRUE(Readable(sNow, nullptr, f->screen)) << "ffmpeg: the secondary";
  const Screen un = Placed(pictures[1].first, pictures[1].second, 576);
  EXPECT_TRUE(Readable(pNow, &sNow, un)) << "spuunmux: the primary";
  EXPECT_TRUE(Readable(sNow, nullptr, un)) << "spuunmux: the secondary";
}

}  // namespace
}  // namespace tivrano
