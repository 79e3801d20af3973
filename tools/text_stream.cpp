// text-stream SCRIPT OUT.sup [--frames DIR] [--size PX] [--outline PX]
// text-stream SCRIPT OUT.xml --dvd 576|480 [--size PX] [--outline PX]
//
// A Blu-ray PGS stream (1920x1080) of known text, written through the PGS writer as the
// pictures are drawn, and with --frames each subtitle's whole frame as a PNG (straight RGBA,
// DIR/0001.png on), the pictures a measurement scales alone. SCRIPT has one subtitle a line:
//
//   START END STYLE TEXT
//
// START and END in 90 kHz ticks; STYLE "white" (white fill, black outline) or FILL/OUTLINE as
// RRGGBB, either followed by ",italic" for the oblique face; TEXT with " | " between its lines.
// Each subtitle is centred 60 pixels above the bottom of the frame. Lines starting with # are left
// out. DIR/places.txt says where each picture lies in its frame: X Y WIDTH HEIGHT, a line each.
//
// With --dvd the same text is drawn for a 720x576 or 720x480 frame (16:9 anamorphic: the glyphs
// squeezed sideways, sizes scaled by the frame's height) in a DVD sub-picture's four colours,
// each subtitle an indexed PNG beside OUT (OUT-0001.png on), and OUT the spumux XML that lists
// them with their times and places: spumux, not Tivrano, makes the DVD stream of it.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "pgs/pgs_writer.h"
#include "text_pictures.h"

using namespace tivrano;

namespace {

constexpr int kFrameWidth = 1920, kFrameHeight = 1080, kBottomMargin = 60;
constexpr int kDvdWidth = 720;

struct ScriptLine {
  int64_t start = 0, end = 0;
  tools::TextStyle style;
  std::vector<std::string> lines;
};

bool ParseColour(const QString& hex, ArgbWord& out) {
  bool ok = false;
  const uint value = hex.toUInt(&ok, 16);
  if (!ok || hex.size() != 6) return false;
  out = 0xFF000000u | value;
  return true;
}

bool ParseLine(const QString& text, const tools::TextStyle& base, ScriptLine& out) {
  const QStringList f = text.split(' ', Qt::SkipEmptyParts);
  if (f.size() < 4) return false;
  bool okStart = false, okEnd = false;
  out.start = f[0].toLongLong(&okStart);
  out.end = f[1].toLongLong(&okEnd);
  if (!okStart || !okEnd || out.end <= out.start) return false;
  out.style = base;
  const QStringList style = f[2].split(',');
  if (style.size() > 2 || (style.size() == 2 && style[1] != "italic")) return false;
  out.style.italic = style.size() == 2;
  if (style[0] != "white") {
    const QStringList pair = style[0].split('/');
    if (pair.size() != 2 || !ParseColour(pair[0], out.style.fill) ||
        !ParseColour(pair[1], out.style.outline))
      return false;
  }
  const QString words = QStringList(f.mid(3)).join(' ');
  for (const QString& line : words.split(" | ")) out.lines.push_back(line.trimmed().toStdString());
  return true;
}

QImage FrameOf(const Picture& p) {
  QImage frame(kFrameWidth, kFrameHeight, QImage::Format_ARGB32);
  frame.fill(Qt::transparent);
  for (int y = 0; y < p.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(frame.scanLine(p.y + y));
    for (int x = 0; x < p.width; ++x) row[p.x + x] = p.WordAt(x, y);
  }
  return frame;
}

int Fail(const QString& why) {
  std::fprintf(stderr, "text-stream: %s\n", qPrintable(why));
  return 1;
}

// spumux's clock: hh:mm:ss.cc.
QString SpumuxTime(int64_t ticks) {
  const int64_t cs = (ticks + 450) / 900;
  return QString("%1:%2:%3.%4")
      .arg(cs / 360000, 2, 10, QChar('0'))
      .arg(cs / 6000 % 60, 2, 10, QChar('0'))
      .arg(cs / 100 % 60, 2, 10, QChar('0'))
      .arg(cs % 100, 2, 10, QChar('0'));
}

QImage IndexedImageOf(const Picture& p) {
  QImage image(p.width, p.height, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (ArgbWord w : p.palette) table.push_back(w);
  image.setColorTable(table);
  for (int y = 0; y < p.height; ++y) std::copy_n(p.Row(y), p.width, image.scanLine(y));
  return image;
}

// The subtitles as indexed PNGs of a DVD frame of the given lines, listed in an spumux XML.
int WriteDvdPictures(const std::vector<ScriptLine>& subtitles, int frameLines,
                     const QString& xmlPath) {
  const double scaleX = double(kDvdWidth) / kFrameWidth;
  const double scaleY = double(frameLines) / kFrameHeight;
  const QFileInfo xmlInfo(xmlPath);
  QString xml = "<subpictures>\n  <stream>\n";
  int index = 0;
  for (const ScriptLine& s : subtitles) {
    const Picture p = tools::DrawDvdTextPicture(s.lines, s.style, scaleX, scaleY);
    const QString png =
        QString("%1-%2.png").arg(xmlInfo.completeBaseName()).arg(++index, 4, 10, QChar('0'));
    if (!IndexedImageOf(p).save(xmlInfo.dir().filePath(png)))
      return Fail("cannot write " + xmlInfo.dir().filePath(png));
    const int x = (kDvdWidth - p.width) / 2;
    const int y = frameLines - static_cast<int>(std::lround(kBottomMargin * scaleY)) - p.height;
    xml += QString(
               "    <spu start=\"%1\" end=\"%2\" image=\"%3\" xoffset=\"%4\" "
               "yoffset=\"%5\"/>\n")
               .arg(SpumuxTime(s.start), SpumuxTime(s.end), png)
               .arg(x)
               .arg(y);
  }
  xml += "  </stream>\n</subpictures>\n";
  QFile out(xmlPath);
  if (!out.open(QIODevice::WriteOnly) || out.write(xml.toUtf8()) < 0)
    return Fail("cannot write " + xmlPath);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The face every measurement is drawn in, whatever fontconfig would pick.
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf");
  QCommandLineParser parser;
  parser.setApplicationDescription("A PGS stream of known text lines.");
  parser.addPositionalArgument("SCRIPT", "START END STYLE TEXT, a line each");
  parser.addPositionalArgument("OUT", "PGS .sup to write");
  const QCommandLineOption framesOpt("frames", "Folder for each subtitle's frame as a PNG.", "DIR");
  const QCommandLineOption sizeOpt("size", "Font size in pixels (54).", "PX", "54");
  const QCommandLineOption outlineOpt("outline", "Outline width in pixels (4).", "PX", "4");
  const QCommandLineOption dvdOpt(
      "dvd", "Draw for a DVD frame of 576 or 480 lines: OUT is an spumux XML.", "LINES");
  parser.addOptions({framesOpt, sizeOpt, outlineOpt, dvdOpt});
  parser.addHelpOption();
  parser.process(app);
  if (parser.positionalArguments().size() != 2) return Fail("usage: text-stream SCRIPT OUT.sup");
  const int dvdLines = parser.isSet(dvdOpt) ? parser.value(dvdOpt).toInt() : 0;
  if (parser.isSet(dvdOpt) && dvdLines != 576 && dvdLines != 480)
    return Fail("--dvd is 576 or 480");
  if (dvdLines && parser.isSet(framesOpt)) return Fail("--frames is for the PGS stream only");

  tools::TextStyle base;
  base.pixelSize = parser.value(sizeOpt).toInt();
  base.outlineWidth = parser.value(outlineOpt).toDouble();
  QFile script(parser.positionalArguments()[0]);
  if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) return Fail("cannot read the script");
  std::vector<ScriptLine> subtitles;
  QTextStream in(&script);
  for (int number = 1; !in.atEnd(); ++number) {
    const QString text = in.readLine().trimmed();
    if (text.isEmpty() || text.startsWith('#')) continue;
    ScriptLine s;
    if (!ParseLine(text, base, s))
      return Fail(QString("script line %1 is not START END STYLE TEXT").arg(number));
    subtitles.push_back(s);
  }

  if (dvdLines) return WriteDvdPictures(subtitles, dvdLines, parser.positionalArguments()[1]);

  PgsStreamWriter writer(PgsWriteOptions{});
  const QString frames = parser.value(framesOpt);
  if (!frames.isEmpty() && !QDir().mkpath(frames)) return Fail("cannot make " + frames);
  QString places;
  int index = 0;
  for (const ScriptLine& s : subtitles) {
    Picture p = tools::DrawTextPicture(s.lines, s.style);
    p.x = (kFrameWidth - p.width) / 2;
    p.y = kFrameHeight - kBottomMargin - p.height;
    if (!writer.Add(PgsSubtitle{s.start, s.end, false, &p, nullptr}))
      return Fail(QString::fromStdString(writer.error()));
    if (!frames.isEmpty() &&
        !FrameOf(p).save(QString("%1/%2.png").arg(frames).arg(++index, 4, 10, QChar('0'))))
      return Fail("cannot write a frame in " + frames);
    places += QString("%1 %2 %3 %4\n").arg(p.x).arg(p.y).arg(p.width).arg(p.height);
  }
  QFile placesFile(frames + "/places.txt");
  if (!frames.isEmpty() &&
      (!placesFile.open(QIODevice::WriteOnly) || placesFile.write(places.toUtf8()) < 0))
    return Fail("cannot write " + placesFile.fileName());
  const std::vector<uint8_t> bytes = writer.Finish();
  QFile out(parser.positionalArguments()[1]);
  if (!out.open(QIODevice::WriteOnly) ||
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()))
    return Fail("cannot write " + out.fileName());
  return 0;
}
