// tivrano-cli tracks: the subtitle streams a file holds, with the numbers --track takes.

#include <QCommandLineParser>

#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "container/formats.h"

namespace tivrano::cli {

namespace {

// A track's name is whatever the muxer stored: its control characters (C0, DEL and the UTF-8
// C1 range) are shown escaped, so that each track is one line and no terminal sequence runs.
std::string EscapedControls(const std::string& text) {
  std::string out;
  char hex[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(hex, sizeof hex, "\\u%04x", next);
      out += hex;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string TrackLine(const InputTrack& track) {
  const std::string note =
      track.unreadable.empty() ? "" : " (" + track.unreadable + ": cannot be read)";
  return EscapedControls(track.label + note);
}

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
  for (const InputTrack& tr : t.tracks) std::printf("%s\n", TrackLine(tr).c_str());
  return kExitOk;
}

}  // namespace tivrano::cli
