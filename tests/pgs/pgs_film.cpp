/*
 * Builds a short test film by chaining command-line tools in one folder, each step reading files
 * the one before it left there. Primary pictures go from the PGS builder straight to eng.sup; the
 * secondary ones take the same path, or are drawn as PNGs and converted by two Python scripts.
 * ffmpeg then makes picture and sound, and mkvmerge joins everything. A step that fails ends the
 * work early with ok still false. The fixed time lists drive both the tracks and the times
 * reported in Film, so tests can rely on them.
 */
#include "pgs_film.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <set>

#include "pgs_builder.h"

namespace tivrano::testing {
namespace {

constexpr int64_t kMs = 90;  // ticks

// Partly overlapping: each language alone, both, neither, one starting as the other ends.
const std::vector<OnTime> kPrimaryTimes = {
    {1000 * kMs, 2500 * kMs}, {3000 * kMs, 4200 * kMs}, {5000 * kMs, 6500 * kMs}};
// The first spans the end of one primary subtitle and the start of the next; 4200 to 4600 ms is
// left with neither language.
const std::vector<OnTime> kSecondaryTimes = {
    {1500 * kMs, 3500 * kMs}, {4600 * kMs, 5600 * kMs}, {6500 * kMs, 7500 * kMs}};
// Leaves 1.5 s of film after the last subtitle ends at 7500 ms.
constexpr double kSeconds = 9;

// The secondary PGS stream's own colours: none of them is one of the sample palette's.
const std::vector<PgsEntry>& SecondaryPalette() {
  static const std::vector<PgsEntry> palette = {
      {1, 210, 146, 16, 255}, {2, 63, 102, 200, 255}, {3, 106, 221, 202, 200},
      {4, 170, 16, 166, 255}, {5, 128, 180, 60, 100}, {255, 16, 128, 128, 0},
  };
  return palette;
}

// The VobSub track's colours, entries 0 to 3 (spumux numbers a picture's colours by first
// appearance); the others unused.
constexpr const char* kVobSubPalette =
    "ffff00 2020c0 ff40ff 00e0e0 808080 808080 808080 808080 "
    "808080 808080 808080 808080 808080 808080 808080 808080\n";

struct ToolRun {
  int code = -1;
  std::string err;
};

ToolRun Run(const QString& dir, const QString& program, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  p.waitForFinished(120000);
  // An exit code means something only after a normal exit, so a crash becomes -1, which each
  // caller counts as failure.
  const bool normal = p.exitStatus() == QProcess::NormalExit;
  return {normal ? p.exitCode() : -1, program.toStdString() + ": " +
                                          p.readAllStandardError().toStdString() +
                                          p.readAllStandardOutput().toStdString()};
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Picture k of a track: sizes that differ from one to the next, near the bottom, centred
// (the secondary a little to the right).
struct Place {
  int x, y, width, height;
};
// On 1920x1080, k = 0 gives 576x64 at x = 672, y = 973, and x = 768 for the secondary. Width grows
// by 7% of the frame per k; from k = 9 the shifted secondary would pass the right edge.
Place PictureAt(int k, int w, int h, bool secondary) {
  const int pw = w * (30 + 7 * k) / 100, ph = h * (6 + k) / 100;
  return {(w - pw) / 2 + (secondary ? w / 20 : 0), h - h / 25 - ph, pw, ph};
}

std::vector<uint8_t> PgsTrack(int w, int h, const std::vector<OnTime>& times,
                              const std::vector<PgsEntry>& palette, bool secondary) {
  PgsStreamBuilder b(w, h);
  for (size_t k = 0; k < times.size(); ++k) {
    const Place at = PictureAt(static_cast<int>(k), w, h, secondary);
    const PgsBitmap bitmap = BandedBitmap(at.width, at.height, 11 + static_cast<unsigned>(k),
                                          secondary ? 11 : 9, secondary ? 3 : 4);
    // Times must rise within a track: each picture is cleared at its own end before the next is
    // shown.
    b.Show(static_cast<uint32_t>(times[k].start), {{PgsPlace(0, 0, at.x, at.y), bitmap}}, palette);
    b.Clear(static_cast<uint32_t>(times[k].end));
  }
  return b.Bytes();
}

// A frame-sized picture for spumux: diagonal bands of the three colours and transparent, its
// first pixels the colours in order and its corners drawn, so that spumux keeps the area and
// numbers the colours alike in every picture.
QImage VobSubPicture(const Place& at, int w, int h) {
  QImage img(w, h, QImage::Format_Indexed8);
  // Indices 1 to 3 have the RGB values of the first three entries in kVobSubPalette, so change
  // both together. Opacity 136 is 8 x 17, which DVD's 4-bit contrast can hold exactly.
  img.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 255, 0, 255), qRgba(32, 32, 192, 255),
                     qRgba(255, 64, 255, 136)});
  img.fill(0);
  for (int y = 0; y < at.height; ++y)
    for (int x = 0; x < at.width; ++x)
      img.setPixel(at.x + x, at.y + y, static_cast<uint>((x / 9 + y / 4) % 4));
  // The bands begin with index 0, transparent, at the top left, so these pixels must be set after
  // them.
  for (int k = 0; k < 3; ++k) img.setPixel(at.x + k, at.y, static_cast<uint>(k + 1));
  img.setPixel(at.x + at.width - 1, at.y + at.height - 1, 3);
  return img;
}

QString Clock(int64_t ticks) {
  // 900 ticks are a hundredth of a second: 414000 ticks give 460, printed as 00:00:04.60. The hour
  // is fixed at 00, and times off a 10 ms step would be cut down.
  const int64_t cs = ticks / 900;
  return QString("00:%1:%2.%3")
      .arg(cs / 6000, 2, 10, QChar('0'))
      .arg(cs / 100 % 60, 2, 10, QChar('0'))
      .arg(cs % 100, 2, 10, QChar('0'));
}

// fre.idx and fre.sub from spumux's sub-pictures.
bool MakeVobSubTrack(const QString& dir, int w, int h, std::string* log) {
  QString xml = "<subpictures>\n  <stream>\n";
  for (size_t k = 0; k < kSecondaryTimes.size(); ++k) {
    const QString png = QString("fre%1.png").arg(k);
    if (!VobSubPicture(PictureAt(static_cast<int>(k), w, h, true), w, h).save(dir + "/" + png))
      return false;
    // The offsets are 0 because each PNG is as large as the frame and already holds its picture in
    // place.
    xml += QString("    <spu image=\"%1\" start=\"%2\" end=\"%3\" xoffset=\"0\" yoffset=\"0\"/>\n")
               .arg(png, Clock(kSecondaryTimes[k].start), Clock(kSecondaryTimes[k].end));
  }
  xml += "  </stream>\n</subpictures>\n";
  if (!WriteFile(dir + "/fre.xml", xml.toUtf8()) ||
      !WriteFile(dir + "/fre-palette.txt", kVobSubPalette))
    return false;
  const QString peers = QString(TIVRANO_SOURCE_DIR) + "/scripts/peers/";
  for (const QStringList& args :
       {QStringList{peers + "spumux-sup", "--align-start", "fre.xml", "fre.sup"},
        QStringList{peers + "sup2vobsub", "fre.sup", "fre", "--palette", "fre-palette.txt",
                    "--lang", "fr", "--size", QString("%1x%2").arg(w).arg(h)}}) {
    // The order matters: the second script reads the fre.sup written by the first. Bare file names
    // resolve because dir is the working directory.
    const ToolRun r = Run(dir, "python3", args);
    if (r.code != 0) {
      *log = r.err;
      return false;
    }
  }
  return true;
}

}  // namespace

Film MakeFilm(const QString& dir, SecondaryTrack secondary) {
  Film film;
  const bool hd = secondary == SecondaryTrack::Pgs;
  film.width = hd ? 1920 : 720;
  film.height = hd ? 1080 : 576;
  film.primary = kPrimaryTimes;
  film.secondary = kSecondaryTimes;
  film.seconds = kSeconds;
  const int w = film.width, h = film.height;
  auto write = [&](const QString& name, const std::vector<uint8_t>& bytes) {
    return WriteFile(dir + "/" + name, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size())));
  };
  if (!write("eng.sup", PgsTrack(w, h, kPrimaryTimes, SamplePgsPalette(), false))) return film;
  // Whichever file this names is muxed last, which makes it track 3.
  QString second = "fre.sup";
  if (hd) {
    if (!write(second, PgsTrack(w, h, kSecondaryTimes, SecondaryPalette(), true))) return film;
  } else {
    // mkvmerge is given the index alone and finds fre.sub beside it by name.
    second = "fre.idx";
    if (!MakeVobSubTrack(dir, w, h, &film.log)) return film;
  }
  const QString length = QString::number(kSeconds);
  const ToolRun av =
      Run(dir, "ffmpeg",
          {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
           QString("testsrc=size=%1x%2:rate=10:duration=%3").arg(w).arg(h).arg(length), "-f",
           "lavfi", "-i", "sine=frequency=440:duration=" + length, "-c:v", "mpeg4", "-q:v", "20",
           "-c:a", "mp2", "av.mkv"});
  if (av.code != 0) {
    film.log = av.err;
    return film;
  }
  // mkvmerge exits 1 for warnings alone.
  const ToolRun mux = Run(dir, "mkvmerge",
                          {"-q", "-o", "film.mkv", "av.mkv", "--language", "0:eng", "eng.sup",
                           "--language", "0:fre", second});
  if (mux.code < 0 || mux.code > 1) {
    film.log = mux.err;
    return film;
  }
  film.path = dir + "/film.mkv";
  // Set only here, once all the tools have succeeded.
  film.ok = true;
  return film;
}

std::vector<int64_t> SegmentMiddles(const std::vector<OnTime>& a, const std::vector<OnTime>& b) {
  // The set sorts the times and drops repeats: 6500 ms is in both lists and would otherwise give a
  // stretch of no length.
  std::set<int64_t> bounds;
  for (const auto* list : {&a, &b})
    for (const OnTime& t : *list) bounds.insert({t.start, t.end});
  std::vector<int64_t> middles;
  // Without this, std::next below would step past the end of an empty set.
  if (bounds.empty()) return middles;
  // Eleven distinct bounds in this film give ten middles, the first (90000 + 135000) / 2 = 112500.
  // Gaps where nothing shows are included; a single bound gives none.
  for (auto it = bounds.begin(); std::next(it) != bounds.end(); ++it)
    middles.push_back((*it + *std::next(it)) / 2);
  return middles;
}

}  // namespace tivrano::testing
