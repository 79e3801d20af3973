#pragma once
// A picture of words written as a PNG file by the palette encoder (png_encoder.h), through
// the one file writer. No Qt.

#include <string>

#include "model/picture.h"
#include "platform/file_writer.h"

namespace tivrano {

// Writes image to path. A failure's reason is the file writer's, or for a picture that
// cannot be written at all "Invalid Parameter" (no pixels or no name) and "Generic Error"
// (the encoder failed): the words the messages have always quoted.
WriteOutcome WritePngFile(const std::string& path, const ArgbImage& image,
                          WriteOptions options = {});
WriteOutcome WritePngFile(const std::string& path, const Picture& picture,
                          WriteOptions options = {});

}  // namespace tivrano
