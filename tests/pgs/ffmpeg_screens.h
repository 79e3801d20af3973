#pragma once
// ffmpeg's pgssub decode of a PGS file as the screens it draws: sub2video frames of the
// stream's size (straight RGBA), by time stamp in 90 kHz ticks.

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tivrano::testing {

// The screens of dir/name (a PGS .sup, or any subtitle file ffmpeg reads: a VobSub .idx),
// w x h; the last one of a time wins. Empty when ffmpeg failed (its log in *log).
std::map<int64_t, std::vector<uint8_t>> FfmpegScreens(const QString& dir, int w, int h,
                                                      std::string* log,
                                                      const QString& name = "s.sup");

// ffmpeg's burn of subtitle stream `stream` (its s:N) of dir/name at each of the times (90 kHz
// ticks): with -copyts, sub2video overlaid onto a transparent w x h frame, as a player burns
// subtitles into a film; straight RGBA by time. Empty when ffmpeg failed (its log in *log).
std::map<int64_t, std::vector<uint8_t>> FfmpegBurns(const QString& dir, const QString& name,
                                                    int stream, int w, int h,
                                                    std::vector<int64_t> times, std::string* log);

// How a burn of a two-language merge differs from the burns of its inputs composed (the
// secondary moved down by dy lines, drawn over the primary): the pixels where a language
// shows that the merge draws in another colour than that language's own burn, those it draws
// where neither shows, and where the two inputs would overlap. Channels may differ by
// `tolerance` (colours that went through a conversion to Y Cr Cb).
struct BurnDifference {
  int primary = 0, secondary = 0, stray = 0, overlap = 0;
  std::string first;  // the first differing pixel
  bool None() const { return primary == 0 && secondary == 0 && stray == 0; }
};
BurnDifference CompareWithComposed(const std::vector<uint8_t>& merged,
                                   const std::vector<uint8_t>& primary,
                                   const std::vector<uint8_t>& secondary, int w, int h, int dy,
                                   int tolerance = 0);

// A screen pixel (k counts pixels) as a straight ARGB word, 0 where it is transparent.
inline uint32_t ScreenWord(const std::vector<uint8_t>& screen, size_t k) {
  const uint8_t* px = screen.data() + k * 4;
  return px[3] == 0 ? 0
                    : uint32_t{px[3]} << 24 | uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
}

}  // namespace tivrano::testing
