/*
 * Decodes picture files through Qt into straight 32-bit images, then either copies them out as
 * ARGB words or paints them over a frame. Reading for words goes through ReadImage, which sorts
 * each failure into an error value. Painting goes through ReadForFrame, which decodes an oversized
 * picture at the frame's size and hands the rest to ReadImage; its caller learns only whether it
 * worked.
 */
#include "imaging/picture_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstring>

#include "imaging/blend.h"

namespace tivrano {

namespace {

PictureFileError OpenError(QFileDevice::FileError e, const QString& path) {
  if (e == QFileDevice::PermissionsError) return PictureFileError::AccessDenied;
  // The file existed when ReadImage looked, so a missing folder here means it went away before the
  // open.
  if (!QFileInfo(path).absoluteDir().exists()) return PictureFileError::NotFound;
  return PictureFileError::Unreadable;
}

// Straight ARGB or plain RGB only: premultiplied words would not read back unchanged.
QImage Straight(const QImage& image) {
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                       : QImage::Format_RGB32);
}

// The picture at path as a straight 32-bit QImage.
PictureFileError ReadImage(const std::string& fileName, QImage& out) {
  const QString path = QString::fromStdString(fileName);
  const QFileInfo fi(path);
  if (fileName.empty() || !fi.exists()) return PictureFileError::NotFound;
  // A folder passes the existence test above, so it needs its own answer before the open.
  if (fi.isDir()) return PictureFileError::AccessDenied;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return OpenError(file.error(), path);
  QImageReader reader(&file);
  const QImage image = reader.read();
  if (image.isNull()) {
    switch (reader.error()) {
      case QImageReader::UnsupportedFormatError: return PictureFileError::NotAPicture;
      case QImageReader::DeviceError: return PictureFileError::Unreadable;
      default: return PictureFileError::Damaged;
    }
  }
  out = Straight(image);
  // The decoded image was not null, so a null result of the conversion means its buffer could not
  // be allocated.
  return out.isNull() ? PictureFileError::OutOfMemory : PictureFileError::None;
}

// A QImage over the frame's words, no copy.
QImage Over(ArgbImage& frame) {
  // The image borrows the buffer: frame must outlive it, and its words must not be reallocated
  // meanwhile. Rows are packed at 4 bytes a pixel.
  return QImage(reinterpret_cast<uchar*>(frame.words.data()), frame.width, frame.height,
                frame.width * 4, QImage::Format_ARGB32);
}

// The picture read straight at the frame's size when it is larger; null when unreadable.
QImage ReadForFrame(const std::string& file, const ArgbImage& frame) {
  QImageReader reader(QString::fromStdString(file));
  reader.setDecideFormatFromContent(true);
  const QSize full = reader.size();
  // One larger side is enough, and proportions are not kept: for a 1920x1080 frame, a 4000x500
  // picture is read as 1920x1080. A reader that cannot tell the size beforehand leaves full
  // invalid, and the picture is read whole.
  if (full.isValid() && (full.width() > frame.width || full.height() > frame.height)) {
    reader.setScaledSize(QSize(frame.width, frame.height));
    const QImage scaled = reader.read();
    return scaled.isNull() ? scaled : Straight(scaled);
  }
  QImage image;
  return ReadImage(file, image) == PictureFileError::None ? image : QImage();
}

}  // namespace

std::string PictureFileErrorText(PictureFileError error) {
  switch (error) {
    case PictureFileError::None: return {};
    case PictureFileError::NotFound: return "File Not Found";
    case PictureFileError::AccessDenied: return "Access Denied";
    case PictureFileError::NotAPicture: return "Unknown Image Format";
    case PictureFileError::Damaged: return "Generic Error";
    case PictureFileError::Unreadable: return "Win32 Error";
    case PictureFileError::OutOfMemory: return "Out Of Memory";
  }
  // Reached only by a value outside the enumerators.
  return {};
}

PictureFileError ReadPictureFile(const std::string& path, ArgbImage& out) {
  QImage image;
  const PictureFileError error = ReadImage(path, image);
  if (error != PictureFileError::None) return error;
  // Filled apart from out, which is replaced only once everything has succeeded.
  ArgbImage words(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(words.Row(y), image.constScanLine(y), 4 * static_cast<size_t>(image.width()));
  out = std::move(words);
  return PictureFileError::None;
}

bool PaintBackgroundPicture(const std::string& path, ArgbImage& frame) {
  const QImage source = ReadForFrame(path, frame);
  if (source.isNull()) return false;
  // Comes after the null test, so that a failed read leaves the frame untouched.
  std::fill(frame.words.begin(), frame.words.end(), 0xFF000000u);
  if (source.width() == frame.width && source.height() == frame.height) {
    // The exact straight-alpha blend; plain RGB words are opaque.
    const bool opaque = source.format() == QImage::Format_RGB32;
    for (int y = 0; y < frame.height; ++y) {
      const auto* s = reinterpret_cast<const ArgbWord*>(source.constScanLine(y));
      ArgbWord* d = frame.Row(y);
      for (int x = 0; x < frame.width; ++x)
        d[x] = BlendOver(opaque ? s[x] | 0xFF000000u : s[x], d[x]);
    }
    return true;
  }
  // Declared before painter, so that the painter is destroyed first, while its image still exists.
  QImage target = Over(frame);
  QPainter painter(&target);
  if (!painter.isActive()) return true;  // as drawn before: black
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Each axis is stretched on its own: a 960x270 picture on a 1920x1080 frame grows 2 times across
  // and 4 times down.
  painter.drawImage(QRectF(0, 0, frame.width, frame.height), source,
                    QRectF(0, 0, source.width(), source.height()));
  return true;
}

}  // namespace tivrano
