#pragma once
// The bytes of a text subtitle file turned into UTF-8. A byte order mark decides first (UTF-8,
// UTF-16 LE or BE); without one the text is UTF-8 unless a legacy encoding is named (any name
// iconv knows: "cp1252", "latin1", "cp1251"). No Qt.

#include <cstdint>
#include <string>
#include <vector>

namespace tivrano {

struct DecodedText {
  bool ok = false;
  std::string error;  // with the line where decoding failed (ok false)
  std::string utf8;   // without the byte order mark
};

// encoding empty: UTF-8 or a BOM's encoding; else the named one (a BOM still wins).
DecodedText DecodeSubtitleText(const std::vector<uint8_t>& bytes, const std::string& encoding);

}  // namespace tivrano
