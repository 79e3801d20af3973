#pragma once
// Picture files (BMP, GIF, JPEG, PNG: whatever Qt Gui's image readers offer, the format taken
// from the content, not the name) read into ARGB words, and a picture stretched over a frame
// as the view's background. The header holds no Qt: the readers stay inside this layer.

#include <string>

#include "model/picture.h"

namespace tivrano {

enum class PictureFileError {
  None,
  NotFound,      // no such file, or its folder is missing
  AccessDenied,  // a folder, or a file the user may not read
  NotAPicture,   // no reader knows the content
  Damaged,       // a damaged or oversized picture
  Unreadable,    // the file could not be read
  OutOfMemory,
};

// The words messages quote for an error: "File Not Found", "Access Denied", "Unknown Image
// Format", "Generic Error" (damaged), "Win32 Error" (unreadable), "Out Of Memory"; "" for None.
std::string PictureFileErrorText(PictureFileError error);

// Reads the picture at path into out (left as it was on an error); a picture without an
// alpha channel reads opaque.
PictureFileError ReadPictureFile(const std::string& path, ArgbImage& out);

// Fills frame (its size kept) with black and the picture at path stretched over it: one of
// the frame's size blended word for word, any other scaled smoothly (bilinear). A picture
// larger than the frame is scaled while it is read, so that one far beyond the reader's
// allocation limit still works (Qt's JPEG and PNG readers scale as they read). False, frame
// as it was, when the picture cannot be read.
bool PaintBackgroundPicture(const std::string& path, ArgbImage& frame);

}  // namespace tivrano
