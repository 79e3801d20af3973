// tivrano-cli tracks: the subtitle streams a file holds, with the numbers --track takes.

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "container/formats.h"

namespace tivrano::cli {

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

  const SubtitleFormatDriver& format = FormatOf(path);
  if (!format.listedTracks) {
    std::printf("%s is a %s file: one stream\n", path.c_str(), format.name);
    return kExitOk;
  }
  const InputTracks t = format.listedTracks(path);
  if (!t.ok) {
    PrintLines(stderr, t.error + "\r\n");
    return kExitBadInput;
  }
  for (const InputTrack& tr : t.tracks) {
    const std::string note =
        tr.unreadable.empty() ? "" : " (" + tr.unreadable + ": cannot be read)";
    std::printf("%s%s\n", tr.label.c_str(), note.c_str());
  }
  return kExitOk;
}

}  // namespace tivrano::cli
