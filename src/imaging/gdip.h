#pragma once
// The imaging layer's library object: start-up and shutdown, status texts and the Error
// event through which bitmaps and drawing surfaces report failed calls.
// Built over Qt Gui (QImage, QImageReader/Writer, QPainter). The status numbers and texts are
// fixed: messages quote them and callers compare them, whatever the library underneath.

#include <cstdint>
#include <functional>
#include <string>

namespace tivrano {

// Status numbers of imaging calls; Ok (0) is success. The numbers are fixed (see above).
enum class GpStatus : int32_t {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

class cGDIP {
 public:
  // (status, StatusText(status), source class name)
  using ErrorHandler = std::function<void(GpStatus, const std::string&, const std::string&)>;

  cGDIP();   // starts the library: Token() becomes non-zero
  ~cGDIP();  // shuts it down when it was started
  cGDIP(const cGDIP&) = delete;
  cGDIP& operator=(const cGDIP&) = delete;

  uint32_t Token() const { return token_; }

  static std::string StatusText(GpStatus status);

  // Raises Error with the status, its text and the source ("cBitmap", "cGraphics").
  void RaiseError(GpStatus status, const std::string& source);

  // The Error event; the window's handler takes no action, tests record it.
  ErrorHandler Error;

 private:
  uint32_t token_ = 0;
};

// The reporting rule shared by cBitmap and cGraphics: record the status as the last one and,
// when it is not 0 and a reporter is set, raise Error. Returns the status.
GpStatus ReportStatus(GpStatus status, GpStatus& curErr, cGDIP* reporter, const char* source);

}  // namespace tivrano
