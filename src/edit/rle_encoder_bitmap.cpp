// The encoder over an imaging-layer bitmap; apart so that the pure core needs no imaging.
#include "edit/rle_encoder.h"
#include "imaging/bitmap.h"

namespace tivrano {

EncodeResult EncodeSubtitlePacket(int64_t startTicks, const PacketControls& controls,
                                  const EncoderColors& colors, cBitmap& picture,
                                  std::vector<uint8_t>& out) {
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  if (w < 1 || w > kMaxPictureWidth || h < kMinPictureHeight || h - 2 > 0xFFF) {
    return EncodeSubtitlePacket(startTicks, controls, colors, nullptr, w, h, out);  // refused
  }
  // One read of the whole picture into the encoder's own buffer.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  BitmapData data;
  data.Width = static_cast<uint32_t>(w);
  data.Height = static_cast<uint32_t>(h);
  data.Stride = 4 * w;
  data.PixelFormat = PixelFormat32bppARGB;
  data.Scan0 = pixels.data();
  const RECTL rect{0, 0, w, h};
  if (picture.LockBits(rect, ImageLockModeRead | ImageLockModeUserInputBuf, PixelFormat32bppARGB,
                       data) != Ok) {
    EncodeResult r;
    r.error = "the picture's pixels cannot be read";
    return r;
  }
  EncodeResult r = EncodeSubtitlePacket(startTicks, controls, colors, pixels.data(), w, h, out);
  picture.UnlockBits(data);
  return r;
}

}  // namespace tivrano
