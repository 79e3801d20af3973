#pragma once
// HD-DVD SUP packets written in the tests from known pictures: a small encoder of the layout,
// independent of the reader.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tivrano::testing {

struct HdDvdColour {
  uint8_t y = 16, cr = 128, cb = 128;
};

struct HdDvdSubtitle {
  int64_t pts = 0;
  uint16_t startDelay = 0;
  std::optional<uint16_t> stopDelay = 90;
  bool forced = false;
  int x = 100, y = 900;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height palette indices, top row first
  std::array<HdDvdColour, 256> palette{};
  std::array<uint8_t, 256> opacity{};  // written as 255 - opacity
  bool endOfLineRuns = true;           // the last run of a line as "to the end of the line"

  void SetEntry(uint8_t index, HdDvdColour colour, uint8_t alpha) {
    palette[index] = colour;
    opacity[index] = alpha;
  }
  void SetArea(int left, int top, int w, int h) {
    x = left;
    y = top;
    width = w;
    height = h;
  }
};

// Where the parts of a built packet lie, as file offsets from the packet's "SP".
struct HdDvdPacket {
  std::vector<uint8_t> bytes;
  size_t even = 0, odd = 0;  // the two fields' code
  size_t control = 0;        // the first control sequence
  size_t area = 0;           // the 0x85 command's parameters
};

// The code of one line, byte-aligned at its end.
std::vector<uint8_t> EncodeHdDvdLine(const uint8_t* pixels, int width, bool endOfLineRuns);

HdDvdPacket BuildHdDvdPacket(const HdDvdSubtitle& subtitle);

}  // namespace tivrano::testing
