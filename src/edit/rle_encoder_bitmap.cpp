/*
 * Checks a bitmap's size, reads its pixels once and passes them to the pointer-based encoder.
 */
#include "edit/rle_encoder_bitmap.h"

#include "imaging/bitmap.h"

namespace tivrano {

EncodeResult EncodeSubtitlePacket(int64_t startTicks, const PacketControls& controls,
                                  const EncoderColors& colors, cBitmap& picture,
                                  std::vector<uint8_t>& out) {
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  // Testing the size first avoids copying a picture that will be refused; heights up to 4097 pass
  // the upper limit.
  if (w < 1 || w > kMaxPictureWidth || h < kMinPictureHeight || h - 2 > 0xFFF) {
    return EncodeSubtitlePacket(startTicks, controls, colors, nullptr, w, h, out);  // refused
  }
  // One read of the whole picture into the encoder's own buffer.
  const std::vector<uint32_t> pixels = ReadPixels(picture);
  // An empty buffer is reported as a read error and never reaches the encoder.
  if (pixels.empty()) {
    EncodeResult r;
    r.error = "the picture's pixels cannot be read";
    return r;
  }
  return EncodeSubtitlePacket(startTicks, controls, colors, pixels.data(), w, h, out);
}

}  // namespace tivrano
