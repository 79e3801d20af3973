/*
 * Holds one 32-bit picture in a QImage and moves it between files, raw memory and callers' pixel
 * buffers. A picture enters through CreateFromScan0 or LoadFromFile, which keep only 4-byte
 * formats, so the row copies can count on 4 bytes per pixel. LockBits then hands out a rectangle
 * and UnlockBits writes it back, working from the lock fields saved in between. Saving encodes the
 * whole picture in memory before it goes to WriteFile. The GpStatus results pass through
 * SetStatus, which records the last one and tells Reporter.
 */
#include "imaging/bitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "imaging/png_encoder.h"
#include "platform/file_writer.h"
#include "platform/text_helpers.h"

namespace tivrano {

namespace {

// The encoders this layer can offer, in a fixed order and with fixed class ids
// {557CF40n-1A04-11D3-9A73-0000F81EF32E} (stored as a GUID lies in memory): callers pick an
// encoder by its id, so neither may change.
struct KnownEncoder {
  uint8_t id;            // n
  const char* format;    // Qt's writer format
  const char* patterns;  // file-name extension text
};
constexpr KnownEncoder kKnownEncoders[] = {
    {0x00, "bmp", "*.BMP;*.DIB;*.RLE"},
    {0x01, "jpeg", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
    {0x02, "gif", "*.GIF"},
    {0x05, "tiff", "*.TIF;*.TIFF"},
    {0x06, "png", "*.PNG"},
};

// The ids differ in their first byte alone, since a GUID's first field lies in memory low byte
// first: n = 6 gives 0x06 followed by the same fifteen bytes as the others.
Clsid MakeClsid(uint8_t n) {
  return {static_cast<uint8_t>(0x00 | n),
          0xF4,
          0x7C,
          0x55,
          0x04,
          0x1A,
          0xD3,
          0x11,
          0x9A,
          0x73,
          0x00,
          0x00,
          0xF8,
          0x1E,
          0xF3,
          0x2E};
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Format_Invalid is the refusal for every other number, and callers test for it. A format added
// here must also take 4 bytes per pixel, because strides and row copies are computed as 4 x width.
QImage::Format QtFormatOf(int32_t pixelFormat) {
  switch (pixelFormat) {
    case PixelFormat32bppARGB: return QImage::Format_ARGB32;
    case PixelFormat32bppPARGB: return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat32bppRGB: return QImage::Format_RGB32;
    default: return QImage::Format_Invalid;
  }
}

int32_t PixelFormatOf(QImage::Format f) {
  switch (f) {
    case QImage::Format_ARGB32: return PixelFormat32bppARGB;
    case QImage::Format_ARGB32_Premultiplied: return PixelFormat32bppPARGB;
    case QImage::Format_RGB32: return PixelFormat32bppRGB;
    default: return 0;
  }
}

// Widened before the multiplication so that large pictures do not overflow int. With a negative
// stride the rows run down in memory: stride -400 puts row 2 at scan0 - 800.
uint8_t* RowOf(void* scan0, int32_t stride, int row) {
  return static_cast<uint8_t*>(scan0) + static_cast<std::ptrdiff_t>(stride) * row;
}

GpStatus OpenErrorStatus(QFileDevice::FileError e, const QString& path) {
  if (e == QFileDevice::PermissionsError) return GpStatus::AccessDenied;
  const QFileInfo fi(path);
  if (!fi.absoluteDir().exists()) return GpStatus::FileNotFound;  // the folder is missing
  return GpStatus::Win32Error;
}

}  // namespace

cBitmap::cBitmap() {
  // Of the known encoders, those this machine can write. Patterns map from the last encoder
  // to the first, so that an earlier encoder wins a pattern that two offer.
  const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
  // Skipped encoders leave no gap, so a position is not an id: with only bmp, jpeg and png
  // writable, png has id 6 but position 2.
  for (const KnownEncoder& k : kKnownEncoders) {
    if (writable.contains(QByteArray(k.format))) encoders_.push_back({MakeClsid(k.id), k.format});
  }
  for (int32_t i = static_cast<int32_t>(encoders_.size()) - 1; i >= 0; --i) {
    std::string patterns;
    for (const KnownEncoder& k : kKnownEncoders)
      if (encoders_[i].format == k.format) patterns = k.patterns;
    size_t start = 0;
    // Each pass takes the text up to a semicolon; the piece after the last one is left for the
    // lines below. "*.TIF;*.TIFF" stores *.TIF here and *.TIFF from the tail.
    for (size_t semi; (semi = patterns.find(';', start)) != std::string::npos; start = semi + 1)
      patterns_[AsciiUpper(patterns.substr(start, semi - start))] = i;
    const std::string last = Trim(patterns.substr(start));
    if (!last.empty()) patterns_[AsciiUpper(last)] = i;
  }
}

cBitmap::~cBitmap() { Dispose(); }

GpStatus cBitmap::SetStatus(GpStatus status) {
  return ReportStatus(status, curErr_, Reporter, "cBitmap");
}

void cBitmap::ReadImageInfo() {
  // Pixel format and size, each a call of its own that succeeds on a held image.
  pixelFormat_ = PixelFormatOf(image_.format());
  SetStatus(GpStatus::Ok);
  width_ = image_.width();
  height_ = image_.height();
  SetStatus(GpStatus::Ok);
}

GpStatus cBitmap::CreateFromScan0(int32_t width, int32_t height, int32_t stride,
                                  int32_t pixelFormat, uint8_t* scan0) {
  const QImage::Format f = QtFormatOf(pixelFormat);
  if (width <= 0 || height <= 0 || f == QImage::Format_Invalid)
    return SetStatus(GpStatus::InvalidParameter);
  QImage img;
  if (scan0 == nullptr) {
    img = QImage(width, height, f);
    if (img.isNull()) return SetStatus(GpStatus::OutOfMemory);
    img.fill(0);
  } else {
    // Computed in 64 bits, as 4 x width can pass the int32_t range. A width of 3 needs at least
    // 12: stride 16 is taken, 14 is refused for not being a multiple of 4, and a negative stride
    // always fails.
    if (stride < 4 * static_cast<int64_t>(width) || stride % 4 != 0)
      return SetStatus(GpStatus::InvalidParameter);
    img = QImage(scan0, width, height, stride, f);
    if (img.isNull()) return SetStatus(GpStatus::OutOfMemory);
  }
  image_ = img;
  const GpStatus status = SetStatus(GpStatus::Ok);
  ReadImageInfo();
  return status;
}

GpStatus cBitmap::LoadFromFile(const std::string& fileName) {
  const QString path = QString::fromStdString(fileName);
  const QFileInfo fi(path);
  if (fileName.empty() || !fi.exists()) return SetStatus(GpStatus::FileNotFound);
  if (fi.isDir()) return SetStatus(GpStatus::AccessDenied);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return SetStatus(OpenErrorStatus(file.error(), path));
  QImageReader reader(&file);  // the format is taken from the content, not the name
  // Decoded into a local, so that a damaged file leaves the picture held before in place.
  QImage img = reader.read();
  if (img.isNull()) {
    switch (reader.error()) {
      case QImageReader::UnsupportedFormatError: return SetStatus(GpStatus::UnknownImageFormat);
      case QImageReader::DeviceError: return SetStatus(GpStatus::Win32Error);
      default: return SetStatus(GpStatus::GenericError);  // a damaged or oversized picture
    }
  }
  // Straight ARGB or plain RGB only: premultiplied words would not read back unchanged.
  image_ =
      img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image_.isNull()) return SetStatus(GpStatus::OutOfMemory);
  const GpStatus status = SetStatus(GpStatus::Ok);
  ReadImageInfo();
  return status;
}

int32_t cBitmap::ExtensionExists(const std::string& pattern) const {
  const auto it = patterns_.find(AsciiUpper(pattern));
  return it == patterns_.end() ? -1 : it->second;
}

Clsid cBitmap::EncoderClsid(int32_t position) const {
  if (position < 0 || position >= EncoderCount()) return Clsid{};
  return encoders_[position].clsid;
}

GpStatus cBitmap::SaveToFile(const std::string& fileName, const Clsid& encoder,
                             const void* encoderParams) {
  // Cleared before the checks, so a reason from an earlier save does not outlive a call that fails
  // before writing.
  saveReason_.clear();
  if (Handle() == nullptr || fileName.empty()) return SetStatus(GpStatus::InvalidParameter);
  if (encoderParams != nullptr) return SetStatus(GpStatus::NotImplemented);
  const auto enc = std::find_if(encoders_.begin(), encoders_.end(),
                                [&](const Encoder& e) { return e.clsid == encoder; });
  if (enc == encoders_.end()) return SetStatus(GpStatus::InvalidParameter);

  QByteArray encoded;
  if (enc->format == "png") {
    // Our own encoder: a palette PNG for the few colours of a subtitle, much faster than
    // Qt's RGBA writer and decoding to the same words.
    const QImage argb = image_.format() == QImage::Format_ARGB32
                            ? image_
                            : image_.convertToFormat(QImage::Format_ARGB32);
    // The encoder counts its stride in words, not bytes: rows of 16 bytes give 4, even when the
    // picture is only 3 pixels wide.
    const std::vector<uint8_t> png =
        EncodePng(reinterpret_cast<const uint32_t*>(argb.constBits()), argb.width(), argb.height(),
                  static_cast<int>(argb.bytesPerLine() / 4));
    if (png.empty()) return SetStatus(GpStatus::GenericError);
    encoded =
        QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
  } else {
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray(enc->format.c_str()));
    if (!writer.write(image_)) return SetStatus(GpStatus::GenericError);
  }
  const WriteOutcome written =
      WriteFile(fileName, encoded.constData(), static_cast<size_t>(encoded.size()));
  saveReason_ = written.reason;
  if (written) return SetStatus(GpStatus::Ok);
  switch (written.error) {
    case EACCES:
    case EPERM: return SetStatus(GpStatus::AccessDenied);
    case ENOENT: return SetStatus(GpStatus::FileNotFound);  // the folder is missing
    default: return SetStatus(GpStatus::Win32Error);
  }
}

GpStatus cBitmap::LockBits(const RECTL& rect, uint32_t mode, int32_t pixelFormat,
                           BitmapData& data) {
  if (Handle() == nullptr) return SetStatus(GpStatus::InvalidParameter);
  if (locked_) return SetStatus(GpStatus::WrongState);
  const QImage::Format f = QtFormatOf(pixelFormat);
  // Bits above the three flags are refused, and reading or writing must be asked for: 5 and 6
  // pass, 4 alone does not.
  const bool modeOk = (mode & ~7u) == 0 && (mode & 3u) != 0;
  // The edges are tested by subtraction so that a large Left cannot overflow: in a picture 100
  // wide, a rectangle of 30 fits at Left 70 and is refused at 71.
  if (f == QImage::Format_Invalid || !modeOk || rect.Width <= 0 || rect.Height <= 0 ||
      rect.Left < 0 || rect.Top < 0 || rect.Left > width_ - rect.Width ||
      rect.Top > height_ - rect.Height)
    return SetStatus(GpStatus::InvalidParameter);

  if (mode & ImageLockModeUserInputBuf) {
    if (data.Scan0 == nullptr ||
        std::abs(static_cast<int64_t>(data.Stride)) < 4 * int64_t{rect.Width})
      return SetStatus(GpStatus::InvalidParameter);
  } else {
    // Zeroed, and not filled from the picture under a write-only lock. Words the caller leaves
    // alone then overwrite their pixels with 0 at unlock.
    ownBuffer_.assign(static_cast<size_t>(rect.Width) * static_cast<size_t>(rect.Height), 0u);
    data.Width = static_cast<uint32_t>(rect.Width);
    data.Height = static_cast<uint32_t>(rect.Height);
    data.Stride = 4 * rect.Width;
    data.PixelFormat = pixelFormat;
    data.Scan0 = ownBuffer_.data();
  }

  if (mode & ImageLockModeRead) {
    const size_t rowBytes = 4 * static_cast<size_t>(rect.Width);
    QImage src = image_.copy(rect.Left, rect.Top, rect.Width, rect.Height);
    if (src.format() != f) src = src.convertToFormat(f);
    if (src.isNull()) return SetStatus(GpStatus::OutOfMemory);
    for (int r = 0; r < rect.Height; ++r)
      std::memcpy(RowOf(data.Scan0, data.Stride, r), src.constScanLine(r), rowBytes);
  }
  locked_ = true;
  lockRect_ = rect;
  lockMode_ = mode;
  lockFormat_ = pixelFormat;
  return SetStatus(GpStatus::Ok);
}

// Ends the lock and, for a writing one, copies the buffer into the picture. The rectangle, mode
// and format are those saved by LockBits; data supplies just Scan0 and Stride. A null Scan0 is
// refused with the lock still held, so the caller can try again.
GpStatus cBitmap::UnlockBits(BitmapData& data) {
  if (!locked_ || Handle() == nullptr) return SetStatus(GpStatus::WrongState);
  if (data.Scan0 == nullptr) return SetStatus(GpStatus::InvalidParameter);
  // Released before the copy, so a failed conversion ends the lock too.
  locked_ = false;
  GpStatus status = GpStatus::Ok;
  if (lockMode_ & ImageLockModeWrite) {
    const RECTL& rc = lockRect_;
    const size_t rowBytes = 4 * static_cast<size_t>(rc.Width);
    const QImage::Format f = QtFormatOf(lockFormat_);
    if (f == image_.format()) {
      for (int r = 0; r < rc.Height; ++r)
        std::memcpy(image_.scanLine(rc.Top + r) + 4 * rc.Left, RowOf(data.Scan0, data.Stride, r),
                    rowBytes);
    } else {
      QImage tmp(rc.Width, rc.Height, f);
      if (tmp.isNull()) {
        status = GpStatus::OutOfMemory;
      } else {
        for (int r = 0; r < rc.Height; ++r)
          std::memcpy(tmp.scanLine(r), RowOf(data.Scan0, data.Stride, r), rowBytes);
        tmp = tmp.convertToFormat(image_.format());
        for (int r = 0; r < rc.Height; ++r)
          std::memcpy(image_.scanLine(rc.Top + r) + 4 * rc.Left, tmp.constScanLine(r), rowBytes);
      }
    }
  }
  ownBuffer_.clear();
  ownBuffer_.shrink_to_fit();
  return SetStatus(status);
}

// Drops the picture and any open lock without writing it back. Sizes and the encoder table stay,
// which is why the pixel calls test Handle() and not just the width.
void cBitmap::Dispose() {
  image_ = QImage();
  locked_ = false;
  ownBuffer_.clear();
}

// The words come row after row without padding: pixel (x, y) is at y * w + x. The size test comes
// first because a negative size would turn into a huge size_t.
std::vector<uint32_t> ReadPixels(cBitmap& bitmap) {
  const int32_t w = bitmap.Width();
  const int32_t h = bitmap.Height();
  if (w < 1 || h < 1) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  BitmapData data = CallerBuffer(pixels.data(), w, h);
  if (bitmap.LockBits({0, 0, w, h}, ImageLockModeRead | ImageLockModeUserInputBuf,
                      PixelFormat32bppARGB, data) != GpStatus::Ok) {
    return {};
  }
  // Nothing is written back for a read lock, but without this call the next LockBits would return
  // WrongState.
  bitmap.UnlockBits(data);
  return pixels;
}

}  // namespace tivrano
