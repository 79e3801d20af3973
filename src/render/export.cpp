#include "render/export.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_helpers.h"
#include "stream/sup_format.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

constexpr const char* kListHead = "<subpictures>\r\n  <stream>\r\n";
constexpr const char* kListTail = "  </stream>\r\n</subpictures>\r\n";

// The list is read back as XML: a path holding & < > or " must not break it.
std::string XmlEscaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// A name that starts with its only dot (".sup") is a hidden file without an extension.
std::string ExportBase(const std::string& streamName) {
  const size_t slash = streamName.find_last_of('/');
  const size_t dot = streamName.find_last_of('.');
  const bool hasExtension =
      dot != std::string::npos && dot != (slash == std::string::npos ? 0 : slash + 1) &&
      (slash == std::string::npos || dot > slash);
  return hasExtension ? streamName.substr(0, dot) : streamName;
}

std::string ExportListLine(int64_t start, uint16_t delay, const std::string& pngPath, int16_t x1,
                           int16_t y1, bool forced) {
  const char q = '"';
  std::string line = "    <spu start=";
  line += q + TimecodeText(start) + q + " ";
  if (delay != 0)
    line += "end=" + (q + TimecodeText(AddTicks(start, delay * kDelayUnitTicks)) + q) + " ";
  line += "image=" + (q + XmlEscaped(pngPath) + q) + " ";
  line += "xoffset=" + (q + std::to_string(x1) + q) + " ";
  line += "yoffset=" + (q + std::to_string(y1) + q) + " ";
  if (forced) line += "force=\"yes\" ";
  return line + "/>";
}

std::string ExportListDocument(const std::vector<std::string>& lines) {
  std::string out = kListHead;
  for (const std::string& line : lines) out += line + "\r\n";
  return out + kListTail;
}

std::string ListWithLine(const std::string& existing, const std::string& line) {
  const size_t close = existing.rfind("</stream>");
  if (close != std::string::npos && existing.find("<stream", 0) != std::string::npos) {
    const size_t lineStart = existing.find_last_of('\n', close);
    const size_t at = lineStart == std::string::npos ? 0 : lineStart + 1;
    return existing.substr(0, at) + line + "\r\n" + existing.substr(at);
  }
  std::string out = kListHead + existing;
  if (!existing.empty() && existing.back() != '\n') out += "\r\n";
  return out + line + "\r\n" + kListTail;
}

WriteOutcome AddListLine(const std::string& listName, const std::string& line) {
  std::string existing;
  struct stat st {};
  if (::stat(listName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A list that is there but cannot be read must not be replaced by a shorter one.
    const auto bytes = ReadWholeFile(listName);
    if (!bytes) return WriteOutcome{false, "the list cannot be read", EACCES};
    existing.assign(bytes->begin(), bytes->end());
  }
  return WriteFile(listName, ListWithLine(existing, line));
}

std::string ListErrorMessage(const std::string& listName) {
  return "Error: Cannot open Spufile " + listName + " !";
}

}  // namespace tivrano
