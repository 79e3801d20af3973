// The two-language film made by independent tools (pgs_film.h) and ffmpeg's burn of its
// tracks (FfmpegBurns): each track burned by ffmpeg shows at its own times only, and every
// subtitle tivrano-cli exports from FILE.mkv#N, placed at its list line's offsets, is that
// burn at the subtitle's middle. Then the bilingual merge end to end: the two tracks merged
// as PGS into a copy of the film, whose new default track ffmpeg burns, at the middle of every
// stretch, as the two tracks burned and composed, each language in its own colours.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ffmpeg_screens.h"
#include "pgs_film.h"

using namespace tivrano::testing;

namespace {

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

bool Shows(const std::vector<uint8_t>& burn) {
  for (size_t k = 3; k < burn.size(); k += 4)
    if (burn[k] != 0) return true;
  return false;
}

bool IsOn(const std::vector<OnTime>& times, int64_t t) {
  for (const OnTime& on : times)
    if (t >= on.start && t < on.end) return true;
  return false;
}

// The exported pictures of input, each placed at its offsets on a transparent frame, in
// list order.
std::vector<std::vector<uint8_t>> PlacedExport(const QString& input, const QString& list, int w,
                                               int h, std::string* err) {
  std::vector<std::vector<uint8_t>> frames;
  const CliRun r = RunCli({"export", input});
  *err = r.err;
  QFile f(list);
  if (r.exitCode != 0 || !f.open(QIODevice::ReadOnly)) return frames;
  const QRegularExpression line("image=\"([^\"]+)\" xoffset=\"(\\d+)\" yoffset=\"(\\d+)\"");
  for (auto it = line.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) {
    const auto m = it.next();
    const QImage png = QImage(m.captured(1)).convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4, 0);
    const int x0 = m.captured(2).toInt(), y0 = m.captured(3).toInt();
    for (int y = 0; y < png.height() && y0 + y < h; ++y)
      for (int x = 0; x < png.width() && x0 + x < w; ++x) {
        const QRgb c = png.pixel(x, y);
        uint8_t* px = frame.data() + (static_cast<size_t>(y0 + y) * w + x0 + x) * 4;
        px[0] = static_cast<uint8_t>(qRed(c));
        px[1] = static_cast<uint8_t>(qGreen(c));
        px[2] = static_cast<uint8_t>(qBlue(c));
        px[3] = static_cast<uint8_t>(qAlpha(c));
      }
    frames.push_back(std::move(frame));
  }
  return frames;
}

struct FilmCase {
  const char* name;
  SecondaryTrack secondary;
  const char* tracks;  // what tivrano-cli tracks lists
  // How far a channel of the merge's burn may be off: a DVD colour written as PGS goes
  // through Y Cr Cb, which holds no exact match of every RGB colour.
  int tolerance;
};

class FilmTracks : public ::testing::TestWithParam<FilmCase> {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "mkvmerge", "mkvextract", "spumux", "python3"})
      if (QStandardPaths::findExecutable(tool).isEmpty())
        GTEST_SKIP() << tool << " is not installed";
    film_ = MakeFilm(dir_.path(), GetParam().secondary);
    ASSERT_TRUE(film_.ok) << film_.log;
  }

  QTemporaryDir dir_;
  Film film_;
};

TEST_P(FilmTracks, EachTrackBurnsAtItsTimesAsTivranoExportsIt) {
  EXPECT_EQ(RunCli({"tracks", film_.path}).out, GetParam().tracks);
  const int w = film_.width, h = film_.height;
  const std::vector<int64_t> middles = SegmentMiddles(film_.primary, film_.secondary);
  const std::vector<OnTime>* times[] = {&film_.primary, &film_.secondary};
  for (int track = 0; track < 2; ++track) {
    SCOPED_TRACE(track == 0 ? "primary" : "secondary");
    std::vector<int64_t> at = middles;
    for (const OnTime& on : *times[track]) at.push_back((on.start + on.end) / 2);
    std::string log;
    const auto burns = FfmpegBurns(dir_.path(), "film.mkv", track, w, h, at, &log);
    ASSERT_FALSE(burns.empty()) << log;
    for (const int64_t t : middles) {
      ASSERT_EQ(burns.count(t), 1u) << t;
      EXPECT_EQ(Shows(burns.at(t)), IsOn(*times[track], t)) << "at " << t;
    }
    std::string err;
    const auto exported = PlacedExport(film_.path + "#" + QString::number(track + 2),
                                       dir_.path() + "/film_spu.xml", w, h, &err);
    ASSERT_EQ(exported.size(), times[track]->size()) << err;
    for (size_t k = 0; k < exported.size(); ++k) {
      SCOPED_TRACE(k);
      const OnTime& on = (*times[track])[k];
      const BurnDifference d =
          CompareWithComposed(burns.at((on.start + on.end) / 2), exported[k],
                              std::vector<uint8_t>(exported[k].size(), 0), w, h, 0);
      EXPECT_TRUE(d.None()) << d.primary << " pixels differ, " << d.stray << " stray; " << d.first;
    }
  }
}

// The mkvmerge -J tracks of path, empty when mkvmerge fails.
QJsonArray MkvTracks(const QString& path) {
  QProcess p;
  p.start("mkvmerge", {"-J", path});
  p.waitForFinished(60000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object()["tracks"].toArray();
}

// tivrano-cli merge film.mkv#2 film.mkv#3 -o out.mkv --mux-into film.mkv --format pgs: out.mkv
// keeps the film's tracks, its subtitle ones no longer default, and adds an S_HDMV/PGS track
// flagged default; ffmpeg burns that track at the middle of every stretch as the film's two
// tracks burned and composed, the secondary 400 lines up (the default offset).
TEST_P(FilmTracks, MergedIntoTheFilmBurnsAsBothTracksComposed) {
  const QString out = dir_.path() + "/out.mkv";
  const CliRun merged = RunCli({"merge", film_.path + "#2", film_.path + "#3", "-o", out,
                                "--mux-into", film_.path, "--format", "pgs"});
  ASSERT_EQ(merged.exitCode, 0) << merged.err;

  const QJsonArray before = MkvTracks(film_.path), after = MkvTracks(out);
  ASSERT_EQ(before.size(), 4);
  ASSERT_EQ(after.size(), 5);
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const QJsonObject was = before[t].toObject(), is = after[t].toObject();
    EXPECT_EQ(is["type"], was["type"]);
    EXPECT_EQ(is["codec"], was["codec"]);
    EXPECT_EQ(is["properties"].toObject()["language"], was["properties"].toObject()["language"]);
    if (t >= 2) {
      EXPECT_FALSE(is["properties"].toObject()["default_track"].toBool());
    }
  }
  const QJsonObject added = after[4].toObject();
  EXPECT_EQ(added["type"].toString(), "subtitles");
  EXPECT_EQ(added["properties"].toObject()["codec_id"].toString(), "S_HDMV/PGS");
  EXPECT_TRUE(added["properties"].toObject()["default_track"].toBool());

  const int w = film_.width, h = film_.height;
  const std::vector<int64_t> middles = SegmentMiddles(film_.primary, film_.secondary);
  std::string log;
  const auto primary = FfmpegBurns(dir_.path(), "film.mkv", 0, w, h, middles, &log);
  ASSERT_FALSE(primary.empty()) << log;
  const auto secondary = FfmpegBurns(dir_.path(), "film.mkv", 1, w, h, middles, &log);
  ASSERT_FALSE(secondary.empty()) << log;
  const auto burned = FfmpegBurns(dir_.path(), "out.mkv", 2, w, h, middles, &log);
  ASSERT_FALSE(burned.empty()) << log;
  for (const int64_t t : middles) {
    SCOPED_TRACE(t);
    ASSERT_EQ(burned.count(t) + primary.count(t) + secondary.count(t), 3u);
    const BurnDifference d = CompareWithComposed(burned.at(t), primary.at(t), secondary.at(t), w, h,
                                                 -400, GetParam().tolerance);
    EXPECT_EQ(d.overlap, 0);
    EXPECT_TRUE(d.None()) << d.primary << " primary and " << d.secondary
                          << " secondary pixels in other colours, " << d.stray
                          << " pixels where neither shows; " << d.first;
  }
}

INSTANTIATE_TEST_SUITE_P(Films, FilmTracks,
                         ::testing::Values(FilmCase{"TwoPgs", SecondaryTrack::Pgs,
                                                    "2: HDMV PGS, eng\n3: HDMV PGS, fre\n", 0},
                                           FilmCase{"PgsAndVobSub", SecondaryTrack::VobSub,
                                                    "2: HDMV PGS, eng\n3: VobSub, fre\n", 1}),
                         [](const ::testing::TestParamInfo<FilmCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
