/*
 * Drives external DVD subtitle tools as peers for tests, passing data between steps as files in
 * one working directory. Subtitle descriptions become PNG pictures and an XML list, from which a
 * peer script makes a .sup stream; a second script takes that .sup, and the .sub and .idx of the
 * same base name are then read back as pictures or packet times. The steps must therefore run in
 * that order with the same directory and name, and pal.rgb must already be there for wrapping and
 * unpacking.
 */
#include "dvd_peers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <random>

namespace tivrano::testing {

namespace {

const QString kPeers = QStringLiteral(TIVRANO_SOURCE_DIR "/scripts/peers/");

// A frame-sized indexed picture: random runs of three colours over the rectangle, its corners
// drawn so that spumux keeps the whole of it.
QImage FramePicture(const QRect& r, unsigned seed) {
  std::mt19937 rng(seed);
  QImage img(720, 576, QImage::Format_Indexed8);
  img.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0)});
  img.fill(0);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right();) {
      // Length and colour are drawn in separate statements, so their order is fixed and a seed
      // repeats its picture. Index 0 is transparent, and a run is cut at the right edge.
      const int len = std::uniform_int_distribution<int>(1, 30)(rng);
      const int v = std::uniform_int_distribution<int>(0, 3)(rng);
      for (int k = 0; k < len && x <= r.right(); ++k, ++x) img.setPixel(x, y, static_cast<uint>(v));
    }
  }
  img.setPixel(r.topLeft(), 1);
  img.setPixel(r.bottomRight(), 3);
  return img;
}

// Rounds to hundredths of a second: 75.5 gives 7550, which splits into 1 minute, 15 seconds and 50
// hundredths, "00:01:15.50".
QString Clock(double seconds) {
  const int cs = static_cast<int>(seconds * 100 + 0.5);
  return QString("00:%1:%2.%3")
      .arg(cs / 6000, 2, 10, QChar('0'))
      .arg(cs / 100 % 60, 2, 10, QChar('0'))
      .arg(cs % 100, 2, 10, QChar('0'));
}

}  // namespace

Tool RunTool(const QString& program, const QStringList& args, const std::string& dir) {
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir));
  p.start(program, args);
  Tool t;
  // A program that can't start, crashes or runs past five minutes yields a default Tool, without
  // its output.
  if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit) return t;
  t.code = p.exitCode();
  t.out = p.readAllStandardOutput().toStdString();
  t.err = p.readAllStandardError().toStdString();
  return t;
}

// Returns the first name not found on the search path, or an empty string when all are found.
std::string MissingTool(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (QStandardPaths::findExecutable(n).isEmpty()) return n;
  }
  return {};
}

bool MakeSpumuxStream(const std::string& dir, const QString& name,
                      const std::vector<SpumuxSubtitle>& subtitles, std::string* log) {
  const QString d = QString::fromStdString(dir);
  QString xml = "<subpictures>\n  <stream>\n";
  for (size_t k = 0; k < subtitles.size(); ++k) {
    const SpumuxSubtitle& s = subtitles[k];
    const QString png = QString("%1%2.png").arg(name).arg(k);
    // The seed changes with the index, so each subtitle gets its own picture. It spans the frame,
    // hence the zero offsets in the XML.
    if (!FramePicture(s.rect, 7 + static_cast<unsigned>(k)).save(d + "/" + png)) return false;
    xml +=
        QString("    <spu image=\"%1\" start=\"%2\" end=\"%3\" xoffset=\"0\" yoffset=\"0\"%4/>\n")
            .arg(png, Clock(s.start), Clock(s.end), s.forced ? " force=\"yes\"" : "");
  }
  xml += "  </stream>\n</subpictures>\n";
  QFile f(d + "/" + name + ".xml");
  if (!f.open(QIODevice::WriteOnly) || f.write(xml.toUtf8()) < 0) return false;
  // Flushes the XML to disk before the script opens it.
  f.close();
  const Tool made = RunTool(
      "python3", {kPeers + "spumux-sup", "--align-start", name + ".xml", name + ".sup"}, dir);
  *log = made.err;
  return made.code == 0;
}

bool WrapAsVobSub(const std::string& dir, const QString& name, std::string* log) {
  const Tool t =
      RunTool("python3", {kPeers + "sup2vobsub", name + ".sup", name, "--rgb", "pal.rgb"}, dir);
  *log = t.err;
  return t.code == 0;
}

// An empty result can mean a failed run, an unreadable XML file or no matching line.
std::vector<Drawn> Spuunmux(const std::string& dir, const QString& name) {
  std::vector<Drawn> out;
  const QString d = QString::fromStdString(dir);
  QDir(d).mkpath(name);
  if (RunTool("spuunmux", {"-p", "pal.rgb", "-o", name + "/sub", name + ".sub"}, dir).code != 0)
    return out;
  QFile f(d + "/" + name + "/sub.xml");
  if (!f.open(QIODevice::ReadOnly)) return out;
  // Matched line by line, so the image name and both offsets must share a line, in this order.
  const QRegularExpression re("image=\"([^\"]+)\".*xoffset=\"(\\d+)\" yoffset=\"(\\d+)\"");
  for (const QByteArray& line : f.readAll().split('\n')) {
    const auto m = re.match(QString::fromUtf8(line));
    if (!m.hasMatch()) continue;
    const QImage img(d + "/" + m.captured(1));
    out.push_back({img.convertToFormat(QImage::Format_ARGB32),
                   QPoint(m.captured(2).toInt(), m.captured(3).toInt()),
                   line.contains("force=\"yes\"")});
  }
  return out;
}

bool SamePicture(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // The bottom right pixel is left out of the comparison; sizes must still be equal.
      const bool last = y == a.height() - 1 && x == a.width() - 1;
      if (!last && a.pixel(x, y) != b.pixel(x, y)) return false;
    }
  return true;
}

// Gives one "pts,duration" line per packet of the first subtitle stream.
std::string ProbeTimes(const std::string& dir, const QString& name) {
  return RunTool("ffprobe",
                 {"-v", "error", "-select_streams", "s:0", "-show_entries", "packet=pts,duration",
                  "-of", "csv=p=0", name + ".idx"},
                 dir)
      .out;
}

}  // namespace tivrano::testing
