#pragma once
// A VobSub pair (.idx + .sub) as a SUP file image, and a loaded stream written as a pair.
//
// Reading takes the SPUs of one stream out of the .sub with their PES time stamps (plus the
// idx `delay:` in force at their pack) and converts their delays to SUP units. Where an idx
// `timestamp:` line disagrees with the PES clock, or the PES carries none, the line's time
// is used, as ffmpeg and mkvmerge use it; the subtitles come out in time order.
// Writing converts the delays back. PTS hold 33 bits: a stream with a time stamp below 0 or
// from 2^33 ticks (about 26 h 30 min 43.7 s) on cannot be written and is refused whole.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/subtitle_store.h"
#include "vobsub/idx_file.h"

namespace tivrano {

inline constexpr const char* kVobSubFilterDescription = "VobSub (*.idx)";
inline constexpr const char* kVobSubFilterPattern = "*.idx";

// True when the name ends in .idx or .sub (any case).
bool IsVobSubName(const std::string& path);
// The .idx and .sub of the pair that path (either of them) belongs to: same stem, the
// extension in the case of the given one.
std::string VobSubIdxPath(const std::string& path);
std::string VobSubSubPath(const std::string& path);

struct VobSubTrack {
  int index = 0;
  std::string lang;
  size_t subtitles = 0;  // timestamp lines
};

struct VobSubTracks {
  bool ok = false;
  std::vector<VobSubTrack> tracks;
  std::string error;
};

// The streams the .idx names.
VobSubTracks ListVobSubTracks(const std::string& path);

struct VobSubImage {
  bool ok = false;
  std::string error;                  // "Error: ..." when !ok
  std::vector<std::string> warnings;  // the stream was read, with these remarks
  FileImage sup;                      // SUP file image, delays in units of 1000 ticks
  int width = 0, height = 0;          // from `size:` (0: none)
  bool hasPalette = false;
  std::array<uint32_t, 16> palette{};  // RGB words
  int track = 0;                       // the stream read
  std::string lang;
};

// Reads stream `track` (the idx `index:`; the first stream when not given) of the pair.
VobSubImage ReadVobSub(const std::string& path, std::optional<int> track);
// The same over texts already read; names are used in messages only.
VobSubImage ReadVobSubData(const std::string& idxText, ByteSpan sub, std::optional<int> track,
                           const std::string& idxName, const std::string& subName);

struct VobSubPair {
  bool ok = false;
  std::string error;
  std::vector<std::string> warnings;
  std::string idx;
  std::vector<uint8_t> sub;
};

// The pair for the counted subtitles of store: SPUs copied with their delays in VobSub
// units, one timestamp line per subtitle.
VobSubPair BuildVobSub(const SubtitleStore& store, const std::array<uint32_t, 16>& paletteRgb,
                       int width, int height, const std::string& lang);

struct VobSubWritten {
  bool ok = false;
  std::string error;
  std::vector<std::string> warnings;
};

// Writes the pair of path (.idx or .sub named) as one (CommitPair): the old pair stays
// whole unless the new one is wholly in place. An .idx that is a symbolic link is written
// through, and the .sub goes beside the file it names. The packs go to the file as they are
// made, and the .idx's lines after them: memory holds one (time, offset) pair a subtitle.
VobSubWritten WriteVobSub(const std::string& path, const SubtitleStore& store,
                          const std::array<uint32_t, 16>& paletteRgb, int width, int height,
                          const std::string& lang);

}  // namespace tivrano
