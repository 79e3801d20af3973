/*
 * Encodes a picture to PNG bytes in memory first and only then calls the file writer, so bad
 * arguments or a failed encoding never reach the disk. Both public overloads check their arguments
 * and share one helper, which gives a failed write a reason when it has none.
 */
#include "imaging/png_file.h"

#include <cerrno>

#include "imaging/png_encoder.h"

namespace tivrano {

namespace {

// The words of a write that failed without a reason of its own.
std::string ErrnoText(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return "Access Denied";
    case ENOENT: return "File Not Found";  // the folder is missing
    default: return "Win32 Error";
  }
}

WriteOutcome Write(const std::string& path, const std::vector<uint8_t>& png, WriteOptions options) {
  // EncodePng signals failure by an empty vector.
  if (png.empty()) return WriteOutcome{false, "Generic Error", 0};
  WriteOutcome written = WriteFile(path, png, options);
  // The writer's own reason wins over the errno text.
  if (!written && written.reason.empty()) written.reason = ErrnoText(written.error);
  return written;
}

}  // namespace

WriteOutcome WritePngFile(const std::string& path, const ArgbImage& image, WriteOptions options) {
  if (image.Empty() || path.empty()) return WriteOutcome{false, "Invalid Parameter", 0};
  return Write(path, EncodePng(image.words.data(), image.width, image.height), options);
}

WriteOutcome WritePngFile(const std::string& path, const Picture& picture, WriteOptions options) {
  if (picture.Empty() || path.empty()) return WriteOutcome{false, "Invalid Parameter", 0};
  return Write(path, EncodePng(picture), options);
}

}  // namespace tivrano
