#pragma once
// cBitmap: one image of the imaging layer. Made empty with CreateFromScan0 or loaded with
// LoadFromFile; pixels go in and out through LockBits/UnlockBits over a caller's buffer;
// saved through the encoder table (ExtensionExists -> EncoderClsid -> SaveToFile).
//
// Pixel words of PixelFormat32bppARGB are 0xAARRGGBB, not premultiplied (QImage
// Format_ARGB32 stores exactly these words), so a picture handed in with mode 6 reads back
// with mode 5 and saves to PNG word for word.

#include <QImage>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "imaging/gdip.h"

namespace tivrano {

constexpr int32_t PixelFormat32bppRGB = 0x22009;
constexpr int32_t PixelFormat32bppARGB = 0x26200A;
constexpr int32_t PixelFormat32bppPARGB = 0xE200B;

// Lock mode flags.
constexpr uint32_t ImageLockModeRead = 1;
constexpr uint32_t ImageLockModeWrite = 2;
constexpr uint32_t ImageLockModeUserInputBuf = 4;

// An image handle as the drawing surface takes it; nullptr stands for 0.
using GpImage = QImage;

struct RECTL {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// Pixel buffer description of a lock.
struct BitmapData {
  uint32_t Width = 0;
  uint32_t Height = 0;
  int32_t Stride = 0;  // bytes from one row to the next; may be negative
  int32_t PixelFormat = 0;
  void* Scan0 = nullptr;  // first row
  uintptr_t Reserved = 0;
};

// A 32-bit ARGB description over a caller's buffer of width x height words, stride 4 x width.
inline BitmapData CallerBuffer(uint32_t* words, int32_t width, int32_t height) {
  BitmapData d;
  d.Width = static_cast<uint32_t>(width);
  d.Height = static_cast<uint32_t>(height);
  d.Stride = 4 * width;
  d.PixelFormat = PixelFormat32bppARGB;
  d.Scan0 = words;
  return d;
}

using Clsid = std::array<uint8_t, 16>;

class cBitmap {
 public:
  cBitmap();   // builds the encoder table
  ~cBitmap();  // Dispose
  cBitmap(const cBitmap&) = delete;
  cBitmap& operator=(const cBitmap&) = delete;

  cGDIP* Reporter = nullptr;

  // A new bitmap of the given size and format. stride 0 / scan0 nullptr: the layer owns the
  // pixels (zero-filled); otherwise the bitmap works on the caller's memory, which must
  // outlive it. Only the 32-bit formats above are offered.
  GpStatus CreateFromScan0(int32_t width, int32_t height, int32_t stride, int32_t pixelFormat,
                           uint8_t* scan0);
  // BMP, GIF, JPEG, PNG (whatever Qt's image readers offer). Missing file 10, access denied
  // 12, not a picture 13, a damaged picture 1.
  GpStatus LoadFromFile(const std::string& fileName);

  GpImage* Handle() { return image_.isNull() ? nullptr : &image_; }
  const GpImage* Handle() const { return image_.isNull() ? nullptr : &image_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t PixelFormat() const { return pixelFormat_; }
  GpStatus CurErr() const { return curErr_; }
  // Why the last SaveToFile could not write its file, in the file writer's words; "" after
  // a save that wrote it or failed before writing.
  const std::string& SaveReason() const { return saveReason_; }

  // Encoder position for a pattern such as "*.png" (case ignored), or -1.
  int32_t ExtensionExists(const std::string& pattern) const;
  Clsid EncoderClsid(int32_t position) const;  // all zero for a position without encoder
  int32_t EncoderCount() const { return static_cast<int32_t>(encoders_.size()); }
  // Writes the image with the encoder of clsid, through a temporary file and a rename, so
  // that a failed save leaves an existing file as it was. Encoder parameters are not
  // supported: pass nullptr.
  GpStatus SaveToFile(const std::string& fileName, const Clsid& encoder,
                      const void* encoderParams = nullptr);

  // Mode 5 (read into the caller's buffer) and 6 (write from it, taken at unlock); also
  // 1/2/3 without the caller's-buffer flag, with a buffer of the layer's own.
  GpStatus LockBits(const RECTL& rect, uint32_t mode, int32_t pixelFormat, BitmapData& data);
  GpStatus UnlockBits(BitmapData& data);

  void Dispose();

 private:
  struct Encoder {
    Clsid clsid;
    std::string format;  // Qt's format name
  };
  GpStatus SetStatus(GpStatus status);
  void ReadImageInfo();

  QImage image_;
  int32_t width_ = 0, height_ = 0, pixelFormat_ = 0;
  GpStatus curErr_ = GpStatus::Ok;
  std::string saveReason_;
  std::vector<Encoder> encoders_;
  std::map<std::string, int32_t> patterns_;  // upper-case pattern -> encoder position

  // The lock in progress.
  bool locked_ = false;
  RECTL lockRect_;
  uint32_t lockMode_ = 0;
  int32_t lockFormat_ = 0;
  std::vector<uint32_t> ownBuffer_;  // for locks without the caller's-buffer flag
};

// The bitmap's pixels as 32-bit ARGB words, read once through a lock of the whole picture
// into a caller's buffer (mode 5); empty when the bitmap has none or cannot be read.
std::vector<uint32_t> ReadPixels(cBitmap& bitmap);

}  // namespace tivrano
