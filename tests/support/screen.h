#pragma once
// What a player shows of a SUP stream at a moment, as (palette entry << 4 | opacity) per frame
// pixel (0 where nothing visible), and the two-stream composition the exact merge promises.
// A player shows the latest packet started by then, until its stop delay runs out.

#include <array>
#include <cstdint>
#include <vector>

namespace tivrano::testing {

struct Screen {
  int width = 0, height = 0;
  std::vector<uint8_t> pairs;
  bool on = false;      // a packet is on screen
  bool forced = false;  // the packet on screen starts with FSTA_DSP
  bool operator==(const Screen& o) const { return pairs == o.pairs; }
};

struct PacketTimes {
  int64_t start = 0;
  int64_t end = 0;
  bool hasEnd = false;
};

// Start and end (own stop delay, units of 1000 ticks; none for 0 or 0xFFFF) of each packet.
std::vector<PacketTimes> StreamTimes(const std::vector<uint8_t>& sup);

// The screen at t; the picture moved down by dy, entries through map (identity when null);
// pixels outside the frame are dropped.
Screen ScreenAt(const std::vector<uint8_t>& sup, int64_t t, int width, int height, int dy = 0,
                const std::array<uint8_t, 16>* map = nullptr);

// upper where it is visible, else lower.
Screen Over(const Screen& lower, const Screen& upper);

// Pixels that differ; the first one's position in *where when given.
int Differences(const Screen& a, const Screen& b, int* x = nullptr, int* y = nullptr);

// Field data for hand-made pictures: rows of random runs (1..maxRun pixels) of the pixel
// values in `values`.
struct Fields {
  std::vector<uint8_t> top, bottom;
};
Fields RandomFields(unsigned seed, int width, int height, const std::vector<int>& values,
                    int maxRun = 40);
// Every row one pixel value.
Fields FlatFields(int height, int value);

}  // namespace tivrano::testing
