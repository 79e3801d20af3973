#pragma once
// PNG files read through libpng into straight ARGB words: palette PNGs with their tRNS
// chunk, grey and RGB ones (opaque, or with tRNS), RGBA ones; 16-bit samples cut to 8. No Qt.

#include <cstdint>
#include <string>

#include "model/picture.h"

namespace tivrano {

struct PngRead {
  bool ok = false;
  std::string error;  // why not: the system's words, or libpng's for a damaged file

  explicit operator bool() const { return ok; }
};

// Reads the PNG at path into out (left as it was on a failure). A picture of more than
// maxPixels pixels is refused before anything is allocated for it.
PngRead ReadPngFile(const std::string& path, ArgbImage& out, int64_t maxPixels = 4096 * 4096);

}  // namespace tivrano
