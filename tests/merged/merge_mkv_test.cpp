// tivrano-cli merge into Matroska, read back by mkvmerge -J: the merged track's name,
// language and default flag, and the film's flags beside it; the usage error of a Matroska
// input that does not say which of its tracks; the warnings of a film that does not suit the
// subtitles. The films are made here by ffmpeg and mkvmerge from the bundled samples (as VobSub
// pairs by scripts/peers/sup2vobsub). Skipped when a tool is missing.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <memory>
#include <tuple>
#include <vector>

#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::RunCli;
using testing::TempDir;

const std::string kSamples = TIVRANO_SAMPLES_DIR;
const std::string kPrimary = kSamples + "/tivrano-sample.sup";
const std::string kSecondary = kSamples + "/tivrano-sample-second.sup";

struct Tool {
  int code = -1;
  QByteArray out, err;
};

Tool RunTool(const QString& program, const QStringList& args, const std::string& dir) {
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir));
  p.start(program, args);
  Tool t;
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return t;
  t.code = p.exitCode();
  t.out = p.readAllStandardOutput();
  t.err = p.readAllStandardError();
  return t;
}

// The films every test uses, made once:
//   film.mkv  720x576, 30 s; subtitle tracks 1 eng (the default one), 2 fre, 3 and 4 without
//             a language but named, 5 a SubRip track in ger
//   one.mkv   720x576, 30 s; one VobSub track (eng) and the SubRip one
//   hd.mkv    1920x1080, 3 s; no subtitles
class MergeMatroska : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"ffmpeg", "mkvmerge", "python3"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) {
        missing_ = std::string(tool) + " not installed";
        return;
      }
    }
    dir_ = std::make_unique<TempDir>();
    const std::string d = dir_->path();
    const QString peers = TIVRANO_SOURCE_DIR "/scripts/peers/sup2vobsub";
    auto made = [&](const QString& program, const QStringList& args) {
      const Tool t = RunTool(program, args, d);
      if (t.code != 0 && t.code != 1 && missing_.empty())
        missing_ =
            "could not make the films: " + program.toStdString() + ": " + t.err.toStdString();
    };
    made("python3", {peers, QString::fromStdString(kPrimary), "en"});
    made("python3", {peers, QString::fromStdString(kSecondary), "fr"});
    dir_->WriteText("de.srt", "1\n00:00:01,000 --> 00:00:02,000\nHallo\n\n");
    for (const auto& [name, size, seconds] :
         {std::tuple{"sd.mkv", "720x576", 30}, std::tuple{"hd.mkv", "1920x1080", 3}}) {
      made("ffmpeg",
           {"-v", "error", "-y", "-f", "lavfi", "-i",
            QString("color=c=gray:s=%1:r=25:d=%2").arg(size).arg(seconds), "-c:v", "mpeg4", name});
    }
    made("mkvmerge", {"-q",
                      "-o",
                      "film.mkv",
                      "sd.mkv",
                      "--language",
                      "0:eng",
                      "--default-track-flag",
                      "0:yes",
                      "en.idx",
                      "--language",
                      "0:fre",
                      "--default-track-flag",
                      "0:no",
                      "fr.idx",
                      "--language",
                      "0:und",
                      "--track-name",
                      "0:Commentary A",
                      "--default-track-flag",
                      "0:no",
                      "en.idx",
                      "--language",
                      "0:und",
                      "--track-name",
                      "0:Commentary B",
                      "--default-track-flag",
                      "0:no",
                      "fr.idx",
                      "--language",
                      "0:ger",
                      "--default-track-flag",
                      "0:no",
                      "de.srt"});
    made("mkvmerge", {"-q", "-o", "one.mkv", "sd.mkv", "--language", "0:eng", "en.idx",
                      "--language", "0:ger", "de.srt"});
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    if (!std::filesystem::exists(kPrimary)) GTEST_SKIP() << "no " << kPrimary;
  }

  static std::string File(const std::string& name) { return dir_->File(name); }

  static std::unique_ptr<TempDir> dir_;
  static std::string missing_;
};

std::unique_ptr<TempDir> MergeMatroska::dir_;
std::string MergeMatroska::missing_;

struct SubtitleTrack {
  std::string name, lang;
  bool isDefault = false;
};

// The subtitle tracks of a Matroska file as mkvmerge -J reads them, in file order.
std::vector<SubtitleTrack> SubtitleTracksOf(const std::string& path) {
  const Tool t = RunTool("mkvmerge", {"-J", QString::fromStdString(path)}, "/");
  EXPECT_EQ(t.code, 0) << t.out.toStdString();
  std::vector<SubtitleTrack> tracks;
  for (const QJsonValue& v : QJsonDocument::fromJson(t.out).object()["tracks"].toArray()) {
    const QJsonObject track = v.toObject();
    if (track["type"].toString() != "subtitles") continue;
    const QJsonObject p = track["properties"].toObject();
    tracks.push_back({p["track_name"].toString().toStdString(),
                      p["language"].toString().toStdString(), p["default_track"].toBool()});
  }
  return tracks;
}

// The merged track is the last one: named after both inputs, in the primary's language (or
// --lang's), and with --mux-into the one default subtitle track unless --no-default.
TEST_F(MergeMatroska, MergedTrackNameLanguageAndDefaultFlag) {
  const std::string film = File("film.mkv");
  const struct {
    const char* what;
    std::vector<std::string> args;  // after "merge"; -o OUT follows
    std::string name, lang;
    std::vector<bool> defaults;  // of every subtitle track of OUT, in order
  } cases[] = {
      {"languages, muxed",
       {film + "#1", film + "#2", "--mux-into", film},
       "eng + fre",
       "eng",
       {false, false, false, false, false, true}},
      {"--no-default keeps the film's",
       {film + "#1", film + "#2", "--mux-into", film, "--no-default"},
       "eng + fre",
       "eng",
       {true, false, false, false, false, false}},
      {"paired timing, the other way round",
       {film + "#2", film + "#1", "--mux-into", film, "--timing", "paired"},
       "fre + eng",
       "fre",
       {false, false, false, false, false, true}},
      {"track names where there is no language",
       {film + "#3", film + "#4"},
       "Commentary A + Commentary B",
       "eng",
       {false}},
      {"SUP inputs: their file names; --lang wins",
       {kPrimary, kSecondary, "--lang", "de"},
       "tivrano-sample.sup + tivrano-sample-second.sup",
       "ger",
       {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = File("merged.mkv");
    std::vector<std::string> args{"merge"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", out});
    const auto r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<SubtitleTrack> tracks = SubtitleTracksOf(out);
    ASSERT_EQ(tracks.size(), c.defaults.size());
    EXPECT_EQ(tracks.back().name, c.name);
    EXPECT_EQ(tracks.back().lang, c.lang);
    for (size_t i = 0; i < tracks.size(); ++i)
      EXPECT_EQ(tracks[i].isDefault, c.defaults[i]) << "subtitle track " << i + 1;
  }
}

// Without "#N" a film of several VobSub tracks names none of them: a usage error that lists
// them as the tracks command does, and nothing written. A film of one VobSub track is plain.
TEST_F(MergeMatroska, UnnamedTrackOfSeveralIsAUsageError) {
  const std::string film = File("film.mkv");
  const std::string out = File("refused.mkv");
  const std::string listing = "tivrano-cli: " + film +
                              " holds several VobSub tracks: name one as " + film +
                              "#N\n"
                              "1: VobSub, eng\n"
                              "2: VobSub, fre\n"
                              "3: VobSub, und, Commentary A\n"
                              "4: VobSub, und, Commentary B\n"
                              "5: SubRip/SRT, ger (not VobSub: cannot be read)\n"
                              "Usage: tivrano-cli merge ";
  for (const auto& inputs :
       {std::vector<std::string>{film, film}, std::vector<std::string>{film + "#1", film}}) {
    const auto r = RunCli({"merge", inputs[0], inputs[1], "-o", out});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.substr(0, listing.size()), listing);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  const auto one = RunCli({"merge", File("one.mkv"), film + "#2", "-o", out});
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(SubtitleTracksOf(out).back().name, "eng + fre");
}

// A film whose picture or length does not suit the subtitles is muxed with a warning for each.
TEST_F(MergeMatroska, FilmThatDoesNotSuitTheSubtitlesWarns) {
  const std::string hd = File("hd.mkv");
  const auto r =
      RunCli({"merge", kPrimary, kSecondary, "-o", File("hd-merged.mkv"), "--mux-into", hd});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Warning: the video of " + hd +
                       " is 1920x1080 and the subtitles' frame 720x576\n"),
            std::string::npos)
      << r.err;
  // The secondary's last subtitle starts at 20.5 s and has no stop.
  EXPECT_NE(r.err.find("Warning: " + hd +
                       " lasts 00:00:03.00 and the last subtitle starts at 00:00:20.50\n"),
            std::string::npos)
      << r.err;

  const auto suits = RunCli(
      {"merge", kPrimary, kSecondary, "-o", File("sd-merged.mkv"), "--mux-into", File("sd.mkv")});
  ASSERT_EQ(suits.code, 0) << suits.err;
  EXPECT_EQ(suits.err.find("sd.mkv"), std::string::npos) << suits.err;
}

}  // namespace
}  // namespace tivrano
