#pragma once
// Reading a SUP file into a file image.

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/file_image.h"

namespace tivrano {

// What reading a file into an image gave.
enum class ReadStatus {
  Read,         // image holds the whole file
  NoSignature,  // at least one packet header long, and not starting with "SP": nothing read
  Failed,       // could not be opened, held in memory or read: reason says why
};

struct ReadResult {
  ReadStatus status = ReadStatus::Failed;
  std::string reason;     // for Failed: the system's words ("Cannot allocate memory")
  uint8_t head[16] = {};  // for NoSignature: the file's first bytes (what it is instead)
  size_t headSize = 0;
};

// Reads path whole into image, after looking at the first packet's signature. On anything
// but Read, image is left as it was.
ReadResult ReadSupFile(const std::string& path, FileImage& image);

}  // namespace tivrano
