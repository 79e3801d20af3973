#include "imaging/gdip.h"

#include <atomic>

namespace tivrano {

namespace {
// Qt needs no start-up call; the token only tells a started object from one that is not.
std::atomic<uint32_t> g_nextToken{1};
}  // namespace

cGDIP::cGDIP() {
  token_ = g_nextToken.fetch_add(1);
  if (token_ == 0) token_ = g_nextToken.fetch_add(1);  // after a wrap-around
}

cGDIP::~cGDIP() {
  // Shutdown: nothing to release in Qt; a started library is simply marked stopped.
  if (token_ != 0) token_ = 0;
}

std::string cGDIP::StatusText(GpStatus status) {
  switch (static_cast<int32_t>(status)) {
    case 1: return "Generic Error";
    case 2: return "Invalid Parameter";
    case 3: return "Out Of Memory";
    case 4: return "Object Busy";
    case 5: return "Insufficient Buffer";
    case 6: return "Not Implemented";
    case 7: return "Win32 Error";
    case 8: return "Wrong State";
    case 9: return "Aborted";
    case 10: return "File Not Found";
    case 11: return "Value Overflow";
    case 12: return "Access Denied";
    case 13: return "Unknown Image Format";
    case 14: return "FontFamily Not Found";
    case 15: return "FontStyle Not Found";
    case 16: return "Not TrueType Font";
    case 17: return "Unsupported Gdiplus Version";
    case 18: return "Gdiplus Not Initialized";
    case 19: return "Property Not Found";
    case 20: return "Property Not Supported";
    default: return "Unknown GDI+ Error";
  }
}

void cGDIP::RaiseError(GpStatus status, const std::string& source) {
  if (Error) Error(status, StatusText(status), source);
}

GpStatus ReportStatus(GpStatus status, GpStatus& curErr, cGDIP* reporter, const char* source) {
  curErr = status;
  if (status != GpStatus::Ok && reporter != nullptr) reporter->RaiseError(status, source);
  return status;
}

}  // namespace tivrano
