#pragma once
// The packet encoder over an imaging-layer bitmap.

#include <cstdint>
#include <vector>

#include "rle/rle_encoder.h"

namespace tivrano {

class cBitmap;

// EncodeSubtitlePacket over a 32-bit ARGB bitmap, whose pixels are read once through
// LockBits (read into the encoder's buffer).
EncodeResult EncodeSubtitlePacket(int64_t startTicks, const PacketControls& controls,
                                  const EncoderColors& colors, cBitmap& picture,
                                  std::vector<uint8_t>& out);

}  // namespace tivrano
