// The two-language film of a disc track and a text translation, end to end: tivrano-cli merge
// film.mkv#N translation.srt -o out.mkv --mux-into film.mkv gives the film a new default
// subtitle track, which ffmpeg burns at the middle of every stretch as the film's own track
// burned by ffmpeg and the translation drawn by libass (ffmpeg's ass filter) composed, the
// translation moved by the offset the merge chose, both over black. A PGS primary keeps the
// text's anti-aliasing; a VobSub (DVD) primary gets it in four colours, in palette entries
// its own subtitles leave, so both are read with their own colours.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ffmpeg_screens.h"
#include "pgs_film.h"
#include "text/text_render.h"
#include "text/text_subtitles.h"

using namespace tivrano::testing;

namespace {

constexpr int64_t kMs = 90;

// The translation: before, across and after the disc's lines (1.0-2.5, 3.0-4.2, 5.0-6.5 s
// on track 2; 1.5-3.5, 4.6-5.6, 6.5-7.5 s on track 3).
const char kSrt[] =
    "1\r\n00:00:00,600 --> 00:00:01,800\r\nGood evening, my friend.\r\n\r\n"
    "2\r\n00:00:02,200 --> 00:00:03,650\r\nWhere are you going\r\nso late at night?\r\n\r\n"
    "3\r\n00:00:05,900 --> 00:00:07,100\r\n<i>Home.</i>\r\n";
const std::vector<OnTime> kTextTimes = {
    {600 * kMs, 1800 * kMs}, {2200 * kMs, 3650 * kMs}, {5900 * kMs, 7100 * kMs}};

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

QJsonArray MkvTracks(const QString& path) {
  QProcess p;
  p.start("mkvmerge", {"-J", path});
  p.waitForFinished(60000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object()["tracks"].toArray();
}

bool IsOn(const std::vector<OnTime>& times, int64_t t) {
  for (const OnTime& on : times)
    if (t >= on.start && t < on.end) return true;
  return false;
}

constexpr int kGrey = 128;  // the background both are drawn on: outline and fill both show

// libass's drawing of script (through ffmpeg's ass filter) over grey at each time, drawn on
// 1920x1080 and scaled by ffmpeg's area filter to w x h: RGB frames in time order.
std::vector<std::vector<uint8_t>> LibassOverGrey(const QString& dir, const QString& script, int w,
                                                 int h, const std::vector<int64_t>& at,
                                                 std::string* log) {
  QString pts = QString::number(at.back());
  for (size_t k = at.size() - 1; k-- > 0;)
    pts = QString("if(eq(N,%1),%2,%3)").arg(k).arg(at[k]).arg(pts);
  const QString source =
      QString("color=c=0x%1%1%1:s=1920x1080:r=1:d=%2,format=rgb24,settb=1/90000,setpts='%3'")
          .arg(kGrey, 2, 16)
          .arg(at.size())
          .arg(pts);
  QString filter = "ass=filename=" + script;
  if (w != 1920 || h != 1080) filter += QString(",scale=%1:%2:flags=area").arg(w).arg(h);
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start("ffmpeg",
          {"-nostdin", "-y", "-v", "error", "-copyts", "-f", "lavfi", "-i", source, "-vf", filter,
           "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "ass.rgb"});
  p.waitForFinished(120000);
  *log = p.readAllStandardError().toStdString();
  std::vector<std::vector<uint8_t>> frames;
  QFile f(dir + "/ass.rgb");
  if (p.exitCode() != 0 || !f.open(QIODevice::ReadOnly)) return frames;
  const QByteArray bytes = f.readAll();
  const qsizetype size = qsizetype{w} * h * 3;
  for (qsizetype k = 0; (k + 1) * size <= bytes.size(); ++k)
    frames.emplace_back(bytes.begin() + k * size, bytes.begin() + (k + 1) * size);
  return frames;
}

// How the merged burn (straight RGBA) over grey differs from the primary's burn over grey
// with the libass drawing moved down dy lines where the primary shows nothing.
struct OverGrey {
  int primaryOff = 0;     // primary pixels off by more than the primary's tolerance
  int primaryHidden = 0;  // primary pixels the merge leaves transparent
  int textOff = 0;        // other pixels off by more than the text's tolerance
  int textLit = 0;        // pixels the libass drawing sets off from the grey (by 64)
  double textMean = 0;    // the mean difference of the pixels either sets off from the grey
  std::string first;
};

uint8_t OnGrey(const uint8_t* rgba, int c) {
  return static_cast<uint8_t>((rgba[c] * rgba[3] + kGrey * (255 - rgba[3]) + 127) / 255);
}

// BT.601 luma of a pixel drawn over grey, or of an RGB pixel.
int LumaOnGrey(const uint8_t* rgba) {
  return (299 * OnGrey(rgba, 0) + 587 * OnGrey(rgba, 1) + 114 * OnGrey(rgba, 2) + 500) / 1000;
}
int Luma(const uint8_t* rgb) { return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000; }

// textByLuma: the text's pixels compared by their brightness alone, which is what keeps text
// readable once its colours share four slots with the primary's.
OverGrey Compare(const std::vector<uint8_t>& merged, const std::vector<uint8_t>& primary,
                 const std::vector<uint8_t>& text, int w, int h, int dy, int primaryTolerance,
                 int textTolerance, bool textByLuma) {
  OverGrey d;
  int64_t sum = 0, drawn = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t k = static_cast<size_t>(y) * w + x;
      const uint8_t* m = merged.data() + k * 4;
      const uint8_t* p = primary.data() + k * 4;
      const int from = y - dy;
      const uint8_t* t =
          from >= 0 && from < h ? text.data() + (static_cast<size_t>(from) * w + x) * 3 : nullptr;
      const bool primaryPixel = p[3] != 0;
      int worst = 0, set = 0, mergedSet = 0;
      for (int c = 0; c < 3; ++c) {
        const int want = primaryPixel ? OnGrey(p, c) : t ? t[c] : kGrey;
        set = std::max(set, std::abs(want - kGrey));
        mergedSet = std::max(mergedSet, std::abs(OnGrey(m, c) - kGrey));
        worst = std::max(worst, std::abs(OnGrey(m, c) - want));
      }
      if (!primaryPixel && textByLuma) worst = std::abs(LumaOnGrey(m) - (t ? Luma(t) : kGrey));
      if (primaryPixel) {
        d.primaryHidden += m[3] == 0;
      } else {
        d.textLit += set > 64;
        if (set > 0 || mergedSet > 0) sum += worst, ++drawn;
      }
      if (worst <= (primaryPixel ? primaryTolerance : textTolerance)) continue;
      ++(primaryPixel ? d.primaryOff : d.textOff);
      if (d.first.empty())
        d.first = (primaryPixel ? "primary" : "text") + std::string(" pixel ") + std::to_string(x) +
                  "," + std::to_string(y) + " off by " + std::to_string(worst);
    }
  d.textMean = drawn ? static_cast<double>(sum) / static_cast<double>(drawn) : 0;
  return d;
}

struct TextFilmCase {
  const char* name;
  SecondaryTrack film;
  int track;            // the disc track merged: 2 (PGS) or 3 (VobSub)
  const char* codecId;  // of the merged track
  // A DVD subtitle has four colour slots: where both languages show, their colours share them
  // (each picture's fill and outline kept apart), so the disc line's are exact only alone.
  bool primaryExactBesideText;
  bool textByLuma;  // the text's pixels compared by brightness (DVD: its colours may share)
  int textTolerance;
  // Of the lit text pixels, at most this share further off: alone, and where the disc line
  // shows too (DVD: the text's anti-alias shade then shares a slot with its fill or outline).
  double textOffShare, textOffShareBeside;
  double textMean;  // the largest mean difference of the text's pixels
};

class TextFilm : public ::testing::TestWithParam<TextFilmCase> {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "mkvmerge", "mkvextract", "spumux", "python3"})
      if (QStandardPaths::findExecutable(tool).isEmpty())
        GTEST_SKIP() << tool << " is not installed";
    film_ = MakeFilm(dir_.path(), GetParam().film);
    ASSERT_TRUE(film_.ok) << film_.log;
    QFile srt(dir_.path() + "/translation.srt");
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write(kSrt);
  }

  QTemporaryDir dir_;
  Film film_;
};

TEST_P(TextFilm, MergedTrackBurnsAsTheDiscTrackAndLibassComposed) {
  const TextFilmCase& c = GetParam();
  const QString out = dir_.path() + "/out.mkv";
  const CliRun merged = RunCli({"merge", film_.path + "#" + QString::number(c.track),
                                dir_.path() + "/translation.srt", "-o", out, "--mux-into",
                                film_.path, "--offset", "auto", "--json"});
  ASSERT_EQ(merged.exitCode, 0) << merged.err;
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(merged.out)).object();
  ASSERT_TRUE(json["offsetFits"].toBool()) << merged.out;
  const int dy = json["offset"].toInt();
  EXPECT_LT(dy, 0);  // moved up, clear of the disc's lines at the bottom

  const QJsonArray tracks = MkvTracks(out);
  ASSERT_EQ(tracks.size(), 5);
  const QJsonObject added = tracks[4].toObject()["properties"].toObject();
  EXPECT_EQ(added["codec_id"].toString(), c.codecId);
  EXPECT_TRUE(added["default_track"].toBool());
  EXPECT_EQ(added["track_name"].toString(),
            (c.track == 2 ? "eng" : "fre") + QString(" + translation.srt"));
  for (int t = 2; t < 4; ++t)
    EXPECT_FALSE(tracks[t].toObject()["properties"].toObject()["default_track"].toBool()) << t;

  const std::vector<OnTime>& disc = c.track == 2 ? film_.primary : film_.secondary;
  const std::vector<int64_t> middles = SegmentMiddles(disc, kTextTimes);
  const int w = film_.width, h = film_.height;
  std::string log;
  const auto primary = FfmpegBurns(dir_.path(), "film.mkv", c.track - 2, w, h, middles, &log);
  ASSERT_FALSE(primary.empty()) << log;
  const auto burned = FfmpegBurns(dir_.path(), "out.mkv", 2, w, h, middles, &log);
  ASSERT_FALSE(burned.empty()) << log;
  const tivrano::TextReadResult read =
      tivrano::LoadTextSubtitleFile((dir_.path() + "/translation.srt").toStdString(), "");
  ASSERT_TRUE(read.ok) << read.error;
  QFile script(dir_.path() + "/translation.ass");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QByteArray::fromStdString(
      tivrano::AssScriptFor(read.subtitles, 1920, 1080, tivrano::TextStyle{})));
  script.close();
  const auto text = LibassOverGrey(dir_.path(), "translation.ass", w, h, middles, &log);
  ASSERT_EQ(text.size(), middles.size()) << log;

  for (size_t k = 0; k < middles.size(); ++k) {
    const int64_t t = middles[k];
    SCOPED_TRACE(t);
    ASSERT_EQ(burned.count(t) + primary.count(t), 2u);
    const bool textOn = IsOn(kTextTimes, t);
    const OverGrey d =
        Compare(burned.at(t), primary.at(t), text[k], w, h, dy,
                textOn && !c.primaryExactBesideText ? 255 : 1, c.textTolerance, c.textByLuma);
    EXPECT_EQ(d.textLit > 100, textOn) << d.textLit;
    EXPECT_EQ(d.primaryOff, 0) << d.first;
    EXPECT_EQ(d.primaryHidden, 0);
    const bool beside = IsOn(disc, t);
    EXPECT_LE(d.textOff, (beside ? c.textOffShareBeside : c.textOffShare) * d.textLit)
        << d.textOff << " of " << d.textLit << " text pixels off; " << d.first;
    EXPECT_LE(d.textMean, c.textMean);
    std::printf("at %lld ms: %d of %d lit text pixels off by more than %d, mean difference %.1f\n",
                static_cast<long long>(t / kMs), d.textOff, d.textLit, c.textTolerance, d.textMean);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Films, TextFilm,
    ::testing::Values(TextFilmCase{"PgsTrack", SecondaryTrack::Pgs, 2, "S_HDMV/PGS", true, false, 8,
                                   0.01, 0.01, 2},
                      TextFilmCase{"VobSubTrack", SecondaryTrack::VobSub, 3, "S_VOBSUB", false,
                                   true, 96, 0.03, 0.15, 40}),
    [](const ::testing::TestParamInfo<TextFilmCase>& p) { return std::string(p.param.name); });

}  // namespace
