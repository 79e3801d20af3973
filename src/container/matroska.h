#pragma once
// Matroska files through mkvtoolnix: mkvmerge -J lists the tracks, mkvextract writes a
// VobSub track out as a pair and a PGS track as a .sup, mkvmerge muxes a pair into a file.
// The tools run as child processes with argument lists (no shell); their own error lines are
// passed on.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_writer.h"

namespace tivrano {

struct MkvTrack {
  int id = 0;
  std::string type;   // "video", "audio", "subtitles"
  std::string codec;  // "VobSub", "SubRip/SRT", ...
  std::string codecId;
  std::string lang;
  std::string name;
  bool defaultTrack = false;
  int width = 0, height = 0;  // a video track's pixel dimensions; 0 when not given
  bool IsVobSub() const { return codecId == "S_VOBSUB" || codec == "VobSub"; }
  bool IsPgs() const { return codecId == "S_HDMV/PGS"; }
};

struct MkvTracks {
  bool ok = false;
  std::string error;
  std::vector<MkvTrack> tracks;  // all tracks, in file order
  int64_t durationNs = -1;       // the file's length, -1 when mkvmerge does not say
};

// True when the name ends in .mkv or .mks (any case).
bool IsMatroskaName(const std::string& path);

// "film.mkv#2": a Matroska name with a track number after "#". The path keeps the whole
// name when there is no such suffix (track -1).
struct TrackedName {
  std::string path;
  int track = -1;
};
TrackedName SplitTrackSuffix(const std::string& name);

MkvTracks ListMkvTracks(const std::string& path);

struct ToolOutcome {
  bool ok = false;
  std::string error;                  // "Error: ..." lines when !ok
  std::vector<std::string> warnings;  // the tool's warnings when it succeeded with some
};

// mkvextract PATH tracks ID:IDXPATH (writes IDXPATH and its .sub).
ToolOutcome ExtractVobSubTrack(const std::string& path, int trackId, const std::string& idxPath);

// mkvextract PATH tracks ID:SUPPATH: a Blu-ray PGS track as its .sup file.
ToolOutcome ExtractPgsTrack(const std::string& path, int trackId, const std::string& supPath);

// What the new subtitle track of a muxed file carries.
struct MuxedTrack {
  std::string lang;
  std::string name;          // none when empty
  bool makeDefault = false;  // the default subtitle track: video's others lose their flag
};

// mkvmerge: out gets the tracks of video (when not empty) and the stream of trackFile (a
// VobSub .idx with its .sub, or a PGS .sup) as a new subtitle track, flagged as the default one
// only when track says so. mkvmerge writes into out's temporary file, which out commits in place of
// the file shown (the name messages give) once mkvmerge succeeded.
ToolOutcome MuxSubtitleTrack(const std::string& trackFile, const std::string& video,
                             const MuxedTrack& track, FileWriter& out, const std::string& shown);

}  // namespace tivrano
