// Cross-check of the export against dvdauthor: known indexed pictures are muxed into a SUP
// stream with spumux (scripts/peers/spumux-sup); the exported PNGs must map one-to-one onto
// the pictures' colour indices, and agree with what spuunmux decodes from the same stream
// (wrapped as VobSub by scripts/peers/sup2vobsub). Skipped when the tools are missing.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <random>

#include "cli/cli.h"
#include "palette/color_match.h"
#include "palette/palette.h"
#include "platform/scripted_interaction.h"
#include "rle/rle_decoder.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "stream/timecode.h"
#include "support/shared_samples.h"
#include "support/spu_builder.h"

using tivrano::testing::TempDir;

namespace {

struct Placed {
  QString image;
  int x = 0, y = 0;
  QString start;
};

// image, xoffset, yoffset and start of every <spu> line, in order.
QList<Placed> ReadList(const QString& path) {
  QFile f(path);
  QList<Placed> out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QRegularExpression attr("(\\w+)=\"([^\"]*)\"");
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.contains("<spu")) continue;
    Placed p;
    for (auto m = attr.globalMatch(QString::fromUtf8(line)); m.hasNext();) {
      const auto a = m.next();
      if (a.captured(1) == "image") p.image = a.captured(2);
      if (a.captured(1) == "xoffset") p.x = a.captured(2).toInt();
      if (a.captured(1) == "yoffset") p.y = a.captured(2).toInt();
      if (a.captured(1) == "start") p.start = a.captured(2);
    }
    out << p;
  }
  return out;
}

// A 720 x 576 picture in four colours (0 transparent, 1 white, 2 black, 3 grey): rows of
// runs from 1 to 300 pixels, so that every code length and the end-of-line code occur.
QImage MakePicture(unsigned seed, int x0, int y0, int width, int height) {
  QImage img(720, 576, QImage::Format_Indexed8);
  img.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128)});
  img.fill(0);
  std::mt19937 rng(seed);
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width;) {
      const int len = std::uniform_int_distribution<int>(0, 9)(rng) == 0
                          ? std::uniform_int_distribution<int>(64, 300)(rng)
                          : std::uniform_int_distribution<int>(1, 20)(rng);
      const int v = std::uniform_int_distribution<int>(0, 3)(rng);
      for (int i = 0; i < len && x < x0 + width; ++i, ++x) img.setPixel(x, y, static_cast<uint>(v));
    }
  }
  img.setPixel(x0, y0, 1);  // the area's corners are not transparent, so spumux keeps them
  img.setPixel(x0 + width - 1, y0 + height - 1, 3);
  return img;
}

// Subtitle i of store as a 720 x 576 frame of words (0 outside its area and wherever it is
// fully transparent); colour(v, info) gives the word of pixel value v.
template <typename Colour>
std::vector<uint32_t> Frame(const tivrano::SubtitleStore& store, int32_t i, Colour colour) {
  using namespace tivrano;
  std::vector<uint32_t> frame(720 * 576, 0u);
  const ByteSpan body = store.Body(i);
  const ControlInfo info = WalkControlSequence(body, store[i].packet.controlOffset);
  if (!info.Accepted || !info.HasArea()) return {};
  ColorTable words{};
  for (int v = 0; v < 4; ++v) words[v] = (info.Alphas[v] & 0x0F) == 0 ? 0u : colour(v, info);
  std::vector<uint32_t> area(static_cast<size_t>(info.Width()) * info.Height(), 0u);
  DecodeSpuBitmapInto(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                      info.BottomFieldOffset, words, area.data());
  for (int y = 0; y < info.Height(); ++y)
    for (int x = 0; x < info.Width(); ++x)
      if (info.X1 + x < 720 && info.Y1 + y < 576)
        frame[size_t(info.Y1 + y) * 720 + size_t(info.X1 + x)] = area[size_t(y) * info.Width() + x];
  return frame;
}

bool Run(const QString& program, const QStringList& args, const QString& dir, QString* log) {
  QProcess p;
  p.setWorkingDirectory(dir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VIDEO_FORMAT", "PAL");
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(120000)) {
    *log = program + " did not finish";
    return false;
  }
  *log = QString::fromLocal8Bit(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

uint32_t Word(const QImage& img, int x, int y) {
  return reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x];
}

// Checks that a maps onto b one-to-one at every pixel; up to `slack` pixels may disagree.
bool OneToOne(const QImage& a, const QImage& b, int slack, QString* why) {
  QMap<uint32_t, uint32_t> ab, ba;
  int bad = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const uint32_t va = Word(a, x, y), vb = Word(b, x, y);
      const bool clash = (ab.contains(va) && ab[va] != vb) || (ba.contains(vb) && ba[vb] != va);
      if (clash) {
        if (++bad > slack) {
          *why = QString("(%1,%2): %3 against %4, seen before with %5 / %6")
                     .arg(x)
                     .arg(y)
                     .arg(va, 8, 16, QChar('0'))
                     .arg(vb, 8, 16, QChar('0'))
                     .arg(ab.value(va), 8, 16, QChar('0'))
                     .arg(ba.value(vb), 8, 16, QChar('0'));
          return false;
        }
        continue;
      }
      ab[va] = vb;
      ba[vb] = va;
    }
  return true;
}

}  // namespace

class tst_PeerExport : public QObject {
  Q_OBJECT
 private slots:
  void exportAgreesWithSpumuxAndSpuunmux();
  void hdSamplesRenderAsSpuunmuxDecodes_data();
  void hdSamplesRenderAsSpuunmuxDecodes();
  void exportedListReauthorsTheSample();
};

void tst_PeerExport::exportAgreesWithSpumuxAndSpuunmux() {
  for (const char* tool : {"spumux", "spuunmux", "ffmpeg", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty())
      QSKIP(qPrintable(QString("%1 is not installed (dvdauthor, ffmpeg, python3): peer "
                               "cross-check skipped")
                           .arg(tool)));
  }
  const QString peers = QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/";
  TempDir tmp;
  const QString dir = QString::fromStdString(tmp.path());

  struct Area {
    int x, y, w, h;
  };
  const QList<Area> areas = {
      {100, 400, 300, 40}, {0, 0, 720, 9}, {37, 501, 211, 75}, {650, 300, 70, 64}};
  QList<QImage> pictures;
  QString xml = "<subpictures>\n  <stream>\n";
  for (int k = 0; k < areas.size(); ++k) {
    const Area& a = areas[k];
    pictures << MakePicture(static_cast<unsigned>(k + 1), a.x, a.y, a.w, a.h);
    QVERIFY(pictures.last().save(dir + QString("/p%1.png").arg(k)));
    xml += QString(
               "    <spu start=\"00:00:%1.00\" end=\"00:00:%1.80\" image=\"p%2.png\" "
               "xoffset=\"0\" yoffset=\"0\"/>\n")
               .arg(2 * k + 1, 2, 10, QChar('0'))
               .arg(k);
  }
  xml += "  </stream>\n</subpictures>\n";
  tmp.WriteText("x.xml", xml.toStdString());

  QString log;
  QVERIFY2(Run("python3", {peers + "spumux-sup", "--align-start", "x.xml", "x.sup"}, dir, &log),
           qPrintable(log));

  // Our export, through the command-line tool's export command.
  const auto& commands = tivrano::cli::Commands();
  const auto exportCmd = std::find_if(commands.begin(), commands.end(),
                                      [](const auto& c) { return QByteArray(c.name) == "export"; });
  QVERIFY(exportCmd != commands.end());
  QCOMPARE(exportCmd->run({dir + "/x.sup"}), 0);
  const QList<Placed> ours = ReadList(dir + "/x_spu.xml");
  QCOMPARE(ours.size(), areas.size());

  // spuunmux over the same SPUs wrapped as VobSub, with an .rgb palette of its own.
  QVERIFY2(Run("python3", {peers + "sup2vobsub", "x.sup", "v", "--rgb", "pal.rgb"}, dir, &log),
           qPrintable(log));
  QVERIFY(QDir(dir).mkdir("out"));
  QVERIFY2(Run("spuunmux", {"-p", "pal.rgb", "-o", "out/sub", "v.sub"}, dir, &log),
           qPrintable(log));
  const QList<Placed> theirs = ReadList(dir + "/out/sub.xml");
  QCOMPARE(theirs.size(), areas.size());

  for (int k = 0; k < areas.size(); ++k) {
    const Placed& p = ours[k];
    QCOMPARE(p.start, theirs[k].start);
    QCOMPARE(p.x, theirs[k].x);
    QCOMPARE(p.y, theirs[k].y);
    const QImage mine = QImage(p.image).convertToFormat(QImage::Format_ARGB32);
    const QImage peer = QImage(dir + "/" + theirs[k].image).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!mine.isNull(), qPrintable(p.image));
    QCOMPARE(mine.size(), peer.size());

    // Our pixels against the source picture's colour indices at the same frame position;
    // outside the picture's own area every source pixel is transparent.
    const QImage& src = pictures[k];
    QImage indices(mine.size(), QImage::Format_ARGB32);
    for (int y = 0; y < mine.height(); ++y)
      for (int x = 0; x < mine.width(); ++x) {
        const int fx = p.x + x, fy = p.y + y;
        const bool inside = fx < src.width() && fy < src.height();
        indices.setPixel(x, y, inside ? static_cast<uint>(src.pixelIndex(fx, fy)) : 0u);
      }
    QString why;
    QVERIFY2(OneToOne(mine, indices, 0, &why),
             qPrintable(QString("picture %1: %2").arg(k).arg(why)));
    const QRect area(areas[k].x - p.x, areas[k].y - p.y, areas[k].w, areas[k].h);
    QVERIFY2(mine.rect().contains(area), qPrintable(QString("picture %1 cut short").arg(k)));

    // Against spuunmux: one-to-one, and the same alpha (contrast x 17) everywhere. spuunmux
    // 0.7.2 misdraws a code that starts in the last byte's low nibble: a few pixels of slack.
    QVERIFY2(OneToOne(mine, peer, 3, &why), qPrintable(QString("picture %1: %2").arg(k).arg(why)));
    int alphaDiffs = 0;
    for (int y = 0; y < mine.height(); ++y)
      for (int x = 0; x < mine.width(); ++x)
        alphaDiffs += qAlpha(Word(mine, x, y)) != qAlpha(Word(peer, x, y));
    QVERIFY2(alphaDiffs <= 3,
             qPrintable(QString("picture %1: %2 alphas differ").arg(k).arg(alphaDiffs)));
  }
}

void tst_PeerExport::hdSamplesRenderAsSpuunmuxDecodes_data() {
  QTest::addColumn<QString>("sample");
  for (const char* name :
       {"se-nonstandardlength.sup", "se-stuffing.sup", "se-windowstuffing.sup", "srs-example.sup"})
    QTest::newRow(name) << QString(name);
}

// Every subtitle of the real 1920 x 1080 streams, rendered with the frame chosen for the
// stream, against spuunmux's picture of it blended over the same checker.
void tst_PeerExport::hdSamplesRenderAsSpuunmuxDecodes() {
  QFETCH(QString, sample);
  const QString source = QString(TIVRANO_SHARED_SAMPLES) + "/" + sample;
  TIVRANO_NEED_SHARED_QTEST(source.toStdString());
  for (const char* tool : {"spuunmux", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty())
      QSKIP(qPrintable(QString("%1 is not installed (dvdauthor, python3): skipped").arg(tool)));
  }
  const QString peers = QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/";
  TempDir tmp;
  const QString dir = QString::fromStdString(tmp.path());

  // spuunmux gets the view's start-up palette, so that the colours are comparable as they are.
  QStringList colours;
  for (uint32_t rgb : tivrano::Palette::Startup().Colors)
    colours << QString("%1%2%3")
                   .arg(rgb & 0xFF, 2, 16, QChar('0'))
                   .arg((rgb >> 8) & 0xFF, 2, 16, QChar('0'))
                   .arg((rgb >> 16) & 0xFF, 2, 16, QChar('0'));
  tmp.WriteText("pal.txt", colours.join("\n").toStdString() + "\n");
  QString log;
  QVERIFY2(Run("python3",
               {peers + "sup2vobsub", source, "v", "--size", "1920x1080", "--palette", "pal.txt",
                "--rgb", "pal.rgb"},
               dir, &log),
           qPrintable(log));
  QVERIFY(QDir(dir).mkdir("out"));
  QVERIFY2(Run("spuunmux", {"-p", "pal.rgb", "-o", "out/sub", "v.sub"}, dir, &log),
           qPrintable(log));
  const QList<Placed> theirs = ReadList(dir + "/out/sub.xml");
  QVERIFY(!theirs.isEmpty());

  const auto& commands = tivrano::cli::Commands();
  const auto render = std::find_if(commands.begin(), commands.end(),
                                   [](const auto& c) { return QByteArray(c.name) == "render"; });
  QVERIFY(render != commands.end());
  for (int k = 0; k < theirs.size(); ++k) {
    const QString out = dir + QString("/r%1.png").arg(k);
    QCOMPARE(render->run({source, QString::number(k + 1), "-o", out}), 0);
    const QImage mine = QImage(out).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(mine.size(), QSize(1920, 1080));

    QImage want(mine.size(), QImage::Format_ARGB32);
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x)
        want.setPixel(x, y, ((x / 16) ^ (y / 16)) & 1 ? 0xFF787878u : 0xFF3C3C3Cu);
    const QImage peer = QImage(dir + "/" + theirs[k].image).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!peer.isNull());
    QPainter(&want).drawImage(theirs[k].x, theirs[k].y, peer);

    // Blending may round one step apart; spuunmux 0.7.2 misdraws up to 3 pixels of a picture.
    int bad = 0;
    QString first;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x) {
        const uint32_t a = Word(mine, x, y), b = Word(want, x, y);
        bool close = true;
        for (int shift = 0; shift < 32; shift += 8)
          close = close && std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= 1;
        if (!close && bad++ == 0)
          first = QString("(%1,%2): %3 against %4")
                      .arg(x)
                      .arg(y)
                      .arg(a, 8, 16, QChar('0'))
                      .arg(b, 8, 16, QChar('0'));
      }
    QVERIFY2(
        bad <= 3,
        qPrintable(
            QString("subtitle %1: %2 pixels differ, first %3").arg(k + 1).arg(bad).arg(first)));
  }
}

// The exported list of the bundled sample goes to spumux as it stands and gives back the
// sample: the same start times, the same pictures (spumux picks its own pixel values and
// palette: the pixels map one to one, with the same opacities), and end times that agree
// once each side's delay unit is applied (spumux counts 1024 ticks, Tivrano 1000).
void tst_PeerExport::exportedListReauthorsTheSample() {
  for (const char* tool : {"spumux", "ffmpeg", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty())
      QSKIP(qPrintable(QString("%1 is not installed (dvdauthor, ffmpeg, python3): re-authoring "
                               "skipped")
                           .arg(tool)));
  }
  using namespace tivrano;
  TempDir tmp;
  const QString dir = QString::fromStdString(tmp.path());
  const QString sample = dir + "/s.sup";
  QVERIFY(QFile::copy(QString(TIVRANO_SAMPLES_DIR) + "/tivrano-sample.sup", sample));
  const auto& commands = cli::Commands();
  const auto exportCmd = std::find_if(commands.begin(), commands.end(),
                                      [](const auto& c) { return QByteArray(c.name) == "export"; });
  QCOMPARE(exportCmd->run({sample}), 0);
  QString log;
  QVERIFY2(Run("python3",
               {QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/spumux-sup", "--align-start",
                "s_spu.xml", "re.sup"},
               dir, &log),
           qPrintable(log));

  ScriptedInteraction ui;
  SubtitleStore source, again;
  QVERIFY(LoadPrimaryStream(sample.toStdString(), source, ui, LoadHooks{}).Loaded());
  QVERIFY(LoadPrimaryStream(tmp.File("re.sup"), again, ui, LoadHooks{}).Loaded());
  QCOMPARE(again.Count(), source.Count());
  const Palette palette = Palette::Startup();
  for (int32_t i = 0; i < source.Count(); ++i) {
    QCOMPARE(TimecodeText(again[i].start), TimecodeText(source[i].start));
    const ControlInfo a = WalkControlSequence(source.Body(i), source[i].packet.controlOffset);
    const ControlInfo b = WalkControlSequence(again.Body(i), again[i].packet.controlOffset);
    QCOMPARE(b.Delay == 0, a.Delay == 0);
    QVERIFY2(std::abs(int64_t{b.Delay} * 1024 - int64_t{a.Delay} * 1000) <= 1024 + 900,
             qPrintable(
                 QString("subtitle %1: delay %2 against %3").arg(i + 1).arg(b.Delay).arg(a.Delay)));

    const std::vector<uint32_t> want = Frame(source, i, [&](int v, const ControlInfo& info) {
      return GetARGBColor(palette.Colors[info.Colors[v] & 0x0F], uint8_t(info.Alphas[v] & 0x0F));
    });
    const std::vector<uint32_t> got = Frame(again, i, [](int v, const ControlInfo& info) {
      return (uint32_t((info.Alphas[v] & 0x0F) * 17) << 24) | uint32_t(v + 1);
    });
    QVERIFY(!want.empty() && !got.empty());
    QMap<uint32_t, uint32_t> ab, ba;
    for (size_t k = 0; k < want.size(); ++k) {
      const uint32_t w = want[k], g = got[k];
      QVERIFY2((w >> 24) == (g >> 24),
               qPrintable(QString("subtitle %1, pixel (%2,%3): opacity %4 against %5")
                              .arg(i + 1)
                              .arg(k % 720)
                              .arg(k / 720)
                              .arg(g >> 24)
                              .arg(w >> 24)));
      QVERIFY2(ab.value(w, g) == g && ba.value(g, w) == w,
               qPrintable(QString("subtitle %1, pixel (%2,%3): colours do not map one to one")
                              .arg(i + 1)
                              .arg(k % 720)
                              .arg(k / 720)));
      ab[w] = g;
      ba[g] = w;
    }
  }
}

QTEST_GUILESS_MAIN(tst_PeerExport)
#include "tst_peer_export.moc"
