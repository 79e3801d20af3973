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

// A screen pixel (k counts pixels) as a straight ARGB word, 0 where it is transparent.
inline uint32_t ScreenWord(const std::vector<uint8_t>& screen, size_t k) {
  const uint8_t* px = screen.data() + k * 4;
  return px[3] == 0 ? 0
                    : uint32_t{px[3]} << 24 | uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
}

}  // namespace tivrano::testing
