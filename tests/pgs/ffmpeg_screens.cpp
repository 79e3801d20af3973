#include "ffmpeg_screens.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace tivrano::testing {

std::map<int64_t, std::vector<uint8_t>> FfmpegScreens(const QString& dir, int w, int h,
                                                      std::string* log, const QString& name) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start("ffmpeg", {"-nostdin", "-y", "-v", "info", "-nostats", "-copyts", "-i", name,
                     "-filter_complex", "[0:s:0]format=rgba,settb=1/90000,showinfo,setpts=PTS+N[v]",
                     "-map", "[v]", "-fps_mode", "passthrough", "-f", "rawvideo", "screens.rgba"});
  p.waitForFinished(120000);
  const QString err = QString::fromUtf8(p.readAllStandardError());
  *log = err.toStdString();
  std::map<int64_t, std::vector<uint8_t>> out;
  QFile raw(dir + "/screens.rgba");
  if (p.exitCode() != 0 || !raw.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = raw.readAll();
  const qsizetype frame = qsizetype{w} * h * 4;
  const QRegularExpression re(" n: *(\\d+) pts: *(-?\\d+)");
  for (auto it = re.globalMatch(err); it.hasNext();) {
    const auto m = it.next();
    const qsizetype n = m.captured(1).toLongLong();
    if ((n + 1) * frame > bytes.size()) break;
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.constData()) + n * frame;
    out[m.captured(2).toLongLong()] = std::vector<uint8_t>(at, at + frame);
  }
  return out;
}

}  // namespace tivrano::testing
