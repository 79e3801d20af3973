// tivrano-cli tracks: the subtitle streams a file holds, with the numbers --track takes.

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "container/matroska.h"
#include "container/subtitle_files.h"

namespace tivrano::cli {

// The format of the name decides the route: a SUP file gets a fixed line without being opened
// here, a VobSub index prints ready-made labels, and a Matroska file is listed through mkvmerge
// below the switch.
int RunTracks(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "List the subtitle tracks of a Matroska file (through mkvmerge -J) or the streams of a\n"
      "VobSub index, one per line: the number --track and FILE.mkv#N take, the codec, the\n"
      "language and the name. Only VobSub tracks can be read.");
  parser.addPositionalArgument("FILE", "Matroska file or .idx");
  const QString usage = "Usage: tivrano-cli tracks FILE\n";
  if (auto stop = ParseCommandLine(parser, "tracks", args, usage, {"FILE"})) return *stop;
  const std::string path = LocalPath(parser.positionalArguments()[0]);

  switch (FormatOfName(path)) {
    case SubtitleFormat::Sup:
      std::printf("%s is a SUP file: one stream\n", path.c_str());
      return kExitOk;
    case SubtitleFormat::VobSub: {
      const InputTracks t = ListInputTracks(path);
      if (!t.ok) {
        PrintLines(stderr, t.error + "\r\n");
        return kExitBadInput;
      }
      for (const auto& tr : t.tracks) std::printf("%s\n", tr.label.c_str());
      return kExitOk;
    }
    case SubtitleFormat::Matroska: break;
  }
  // A track suffix is cut off and its number ignored, so film.mkv#2 lists all subtitle tracks of
  // film.mkv.
  const MkvTracks all = ListMkvTracks(SplitTrackSuffix(path).path);
  if (!all.ok) {
    PrintLines(stderr, all.error + "\r\n");
    return kExitBadInput;
  }
  int listed = 0;
  for (const MkvTrack& t : all.tracks) {
    if (t.type != "subtitles") continue;
    // A track with id 2, codec VobSub, language eng and name Signs becomes "2: VobSub, eng,
    // Signs". An empty language or name is left out together with its comma.
    std::string line = std::to_string(t.id) + ": " + t.codec;
    if (!t.lang.empty()) line += ", " + t.lang;
    if (!t.name.empty()) line += ", " + t.name;
    // Unreadable subtitle tracks are still listed and counted, so a file with no other kind exits
    // with success.
    if (!t.IsVobSub()) line += " (not VobSub: cannot be read)";
    std::printf("%s\n", line.c_str());
    ++listed;
  }
  if (listed == 0) {
    std::fprintf(stderr, "Error: %s has no subtitle tracks\n", path.c_str());
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace tivrano::cli
