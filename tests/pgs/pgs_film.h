#pragma once
// A small Matroska film made by independent tools only, for the end-to-end checks of the
// bilingual merge: a few seconds of ffmpeg's testsrc (mpeg4) and a sine (mp2), and two
// subtitle tracks of known pictures muxed by mkvmerge with their languages. The first is a
// PGS stream of the stream builder; the second another PGS stream in colours of its own, or a
// VobSub track of spumux (through scripts/peers: spumux-sup, then sup2vobsub).

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace tivrano::testing {

enum class SecondaryTrack { Pgs, VobSub };

// When a subtitle of a track is on: [start, end) in 90 kHz ticks, whole milliseconds.
struct OnTime {
  int64_t start, end;
};

struct Film {
  bool ok = false;
  std::string log;  // what a tool said when it failed
  QString path;     // dir/film.mkv: video 0, audio 1, subtitles 2 (eng, PGS) and 3 (fre)
  int width = 0, height = 0;
  std::vector<OnTime> primary, secondary;  // the times of tracks 2 and 3
  double seconds = 0;                      // the film's length
};

// The film in dir, on a 1920x1080 frame with two PGS tracks, on a 720x576 one with a PGS and
// a VobSub track. The two tracks' subtitles start and end at different times, overlap in
// part, and are both drawn near the bottom of the frame.
Film MakeFilm(const QString& dir, SecondaryTrack secondary);

// The middle of every stretch between two starts or ends of either list, up to the last.
std::vector<int64_t> SegmentMiddles(const std::vector<OnTime>& a, const std::vector<OnTime>& b);

}  // namespace tivrano::testing
