/*
 * Runs ffmpeg to draw subtitles as RGBA frames and compares such frames pixel by pixel.
 * FfmpegScreens and FfmpegBurns each start a process that writes raw frames to a file in the given
 * folder while showinfo logs their times. FramesByTime then waits for it and joins the two by
 * frame number into a map from time to picture. CompareWithComposed needs no process: it checks a
 * merged burn against the two burns it should consist of.
 */
#include "ffmpeg_screens.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace tivrano::testing {
namespace {

// The raw frames ffmpeg wrote to rawPath by the time stamps its showinfo logged, once p has
// finished (its log in *log); empty when it failed.
std::map<int64_t, std::vector<uint8_t>> FramesByTime(QProcess& p, const QString& rawPath, int w,
                                                     int h, std::string* log) {
  p.waitForFinished(120000);
  // showinfo logs to standard error at info level, which is why the callers pass "-v info". The
  // log is handed over before any check, so a caller can print it when the map is empty.
  const QString err = QString::fromUtf8(p.readAllStandardError());
  *log = err.toStdString();
  std::map<int64_t, std::vector<uint8_t>> out;
  QFile raw(rawPath);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !raw.open(QIODevice::ReadOnly))
    return out;
  const QByteArray bytes = raw.readAll();
  // Four bytes a pixel: a 720 x 576 frame takes 1658880 bytes, so frame 2 starts at byte 3317760.
  const qsizetype frame = qsizetype{w} * h * 4;
  // Takes the frame number and its time, which may be negative. The numbers are padded with
  // spaces, hence the optional blanks.
  const QRegularExpression re(" n: *(\\d+) pts: *(-?\\d+)");
  for (auto it = re.globalMatch(err); it.hasNext();) {
    const auto m = it.next();
    const qsizetype n = m.captured(1).toLongLong();
    // Stops at a frame that was logged but isn't wholly in the file, so the copy below stays
    // inside the bytes read.
    if ((n + 1) * frame > bytes.size()) break;
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.constData()) + n * frame;
    out[m.captured(2).toLongLong()] = std::vector<uint8_t>(at, at + frame);
  }
  return out;
}

// A transparent frame at each time: one frame a second from lavfi's colour source, each given
// its time by a chain of ifs over its number.
QString BaseFrames(int w, int h, const std::vector<int64_t>& times) {
  // Built from the inside out, with the last time as the innermost value. Times 90000, 180000,
  // 270000 give if(eq(N,0),90000,if(eq(N,1),180000,270000)). The list must not be empty.
  QString pts = QString::number(times.back());
  for (size_t k = times.size() - 1; k-- > 0;)
    pts = QString("if(eq(N,%1),%2,%3)").arg(k).arg(times[k]).arg(pts);
  // The quotes around the expression keep its commas from being taken as separators between
  // filters. At one frame a second, a duration equal to the number of times yields one frame for
  // each.
  return QString("color=c=black@0:s=%1x%2:r=1:d=%3,format=rgba,settb=1/90000,setpts='%4'")
      .arg(w)
      .arg(h)
      .arg(times.size())
      .arg(pts);
}

// Alpha is held to the tolerance like the colours.
bool Near(const uint8_t* a, const uint8_t* b, int tolerance) {
  if (a[3] == 0 && b[3] == 0) return true;  // transparent in any colour
  for (int c = 0; c < 4; ++c)
    if (std::abs(int{a[c]} - int{b[c]}) > tolerance) return false;
  return true;
}

}  // namespace

std::map<int64_t, std::vector<uint8_t>> FfmpegScreens(const QString& dir, int w, int h,
                                                      std::string* log, const QString& name) {
  QProcess p;
  p.setWorkingDirectory(dir);
  // showinfo stands before the last setpts, so it logs the true times in 90 kHz ticks. Adding N
  // then sets frames of one time apart: two at 90000 leave as 90000 and 90001. With passthrough no
  // frame is dropped or doubled, so the log's numbers match the raw file's order.
  p.start("ffmpeg", {"-nostdin", "-y", "-v", "info", "-nostats", "-copyts", "-i", name,
                     "-filter_complex", "[0:s:0]format=rgba,settb=1/90000,showinfo,setpts=PTS+N[v]",
                     "-map", "[v]", "-fps_mode", "passthrough", "-f", "rawvideo", "screens.rgba"});
  return FramesByTime(p, dir + "/screens.rgba", w, h, log);
}

std::map<int64_t, std::vector<uint8_t>> FfmpegBurns(const QString& dir, const QString& name,
                                                    int stream, int w, int h,
                                                    std::vector<int64_t> times, std::string* log) {
  // The base frames need rising, distinct times, and BaseFrames reads the last element, so an
  // empty list returns first, without a process and with *log untouched.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (times.empty()) return {};
  QProcess p;
  p.setWorkingDirectory(dir);
  // Overlaid in RGB: the overlay's own choice would go through YUV 4:2:0.
  const QString overlay =
      QString("[0:v][1:s:%1]overlay=format=rgb:eof_action=pass,format=rgba,showinfo[v]")
          .arg(stream);
  // "-f lavfi" applies only to the next input, the base frames; the subtitle file after it is
  // recognised by its content. The filter relies on this order: input 0 is the base, input 1 the
  // subtitles.
  QStringList args = {"-nostdin", "-y", "-v", "info", "-nostats", "-copyts", "-f", "lavfi"};
  args += QStringList{"-i", BaseFrames(w, h, times), "-i", name, "-filter_complex", overlay};
  args += QStringList{"-map", "[v]", "-fps_mode", "passthrough", "-f", "rawvideo", "burns.rgba"};
  p.start("ffmpeg", args);
  return FramesByTime(p, dir + "/burns.rgba", w, h, log);
}

BurnDifference CompareWithComposed(const std::vector<uint8_t>& merged,
                                   const std::vector<uint8_t>& primary,
                                   const std::vector<uint8_t>& secondary, int w, int h, int dy,
                                   int tolerance) {
  BurnDifference d;
  static const uint8_t kNone[4] = {0, 0, 0, 0};
  const size_t frame = static_cast<size_t>(w) * h * 4;
  // A wrong size counts as one stray pixel, so None() is false and no pixel is read past the end
  // of a buffer.
  if (merged.size() != frame || primary.size() != frame || secondary.size() != frame) {
    d.stray = 1;
    d.first = "a burn of another size than the frame";
    return d;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t k = (static_cast<size_t>(y) * w + x) * 4;
      const int from = y - dy;  // the secondary's line drawn here
      const uint8_t* second = from >= 0 && from < h
                                  ? secondary.data() + (static_cast<size_t>(from) * w + x) * 4
                                  : kNone;
      const uint8_t* first = primary.data() + k;
      const bool secondShows = second[3] != 0, firstShows = first[3] != 0;
      // Counted whether or not the merge matches, and left out of None(): an overlap is a fact
      // about the inputs, not a difference.
      if (secondShows && firstShows) ++d.overlap;
      // Where neither shows, this is the primary's transparent pixel, so the merge is expected to
      // be transparent there too.
      const uint8_t* want = secondShows ? second : first;
      if (Near(merged.data() + k, want, tolerance)) continue;
      // A reference, so the increment below lands in the right counter. The text is written once,
      // for the first difference of any kind.
      int& count = secondShows ? d.secondary : firstShows ? d.primary : d.stray;
      if (count++ == 0 && d.first.empty()) {
        std::ostringstream s;
        s << (secondShows  ? "secondary"
              : firstShows ? "primary"
                           : "neither")
          << " pixel " << x << "," << y << ": merged rgba " << int{merged[k]} << " "
          << int{merged[k + 1]} << " " << int{merged[k + 2]} << " " << int{merged[k + 3]}
          << ", wanted " << int{want[0]} << " " << int{want[1]} << " " << int{want[2]} << " "
          << int{want[3]};
        d.first = s.str();
      }
    }
  return d;
}

}  // namespace tivrano::testing
