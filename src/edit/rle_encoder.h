#pragma once
// Turning a frame picture back into a DVD sub-picture unit: PutRun codes one run,
// EncodeRleLine one row, EncodeSubtitlePacket the whole picture into one SUP packet.
// (Contract; the implementation lands with the encoder.)

#include <array>
#include <cstdint>
#include <vector>

#include "edit/color_match.h"

namespace tivrano {

class cBitmap;

// What the merged view hands to the encoder about the primary subtitle.
struct PacketControls {
  int16_t StopDelay = 0;            // delay of the second sequence, units of 1000 ticks
  std::array<uint8_t, 2> Color{};   // SET_COLOR parameter bytes as in the primary SPU
  std::array<uint8_t, 2> Contr{};   // SET_CONTR parameter bytes as in the primary SPU
};

// The colour model of one merged subtitle: exact slot words, the tolerance table and the
// pixel value for colours that match no slot.
struct EncoderColors {
  std::array<uint32_t, 4> SlotARGB{};
  SlotComponentsTable SlotComponents{};
  int FallbackPixel = 0;
};

}  // namespace tivrano
