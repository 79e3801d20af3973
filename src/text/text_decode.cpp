/*
 * Turns the raw bytes of a subtitle file into UTF-8, or names the line where that fails.
 * DecodeSubtitleText looks at the leading bytes and picks one of three paths: the UTF-16 reader,
 * iconv for a named encoding, or a plain copy that is then checked as UTF-8. The paths share no
 * state. Each answers with a DecodedText, whose utf8 is to be used only when ok is true.
 */
#include "text/text_decode.h"

#include <iconv.h>

#include <cerrno>

namespace tivrano {

namespace {

// The line (from 1) that byte offset lies on, counting LF bytes before it.
int LineAt(const std::string& text, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

std::string LineMessage(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The offset of the first byte that does not start a valid UTF-8 sequence, or npos.
size_t FirstInvalidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    int more = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, cp = b & 0x07;
    } else {
      return i;
    }
    // The whole sequence must lie inside the text, or the reads below would run past its end: for
    // a text of just E2 82, more is 2 and 0 + 2 >= 2, so offset 0 is reported.
    if (i + static_cast<size_t>(more) >= s.size()) return i;
    for (int k = 1; k <= more; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the Unicode range. C0 AF, for one,
    // decodes to 0x2F, which is below the 0x80 that two bytes must reach.
    if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += static_cast<size_t>(more) + 1;
  }
  return std::string::npos;
}

DecodedText FromUtf16(const std::vector<uint8_t>& bytes, bool bigEndian) {
  DecodedText out;
  const size_t n = bytes.size();
  auto unit = [&](size_t i) -> uint32_t {
    return bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
  };
  // Starts behind the two-byte mark; a lone last byte never enters the loop and is caught after
  // it.
  for (size_t i = 2; i + 1 < n; i += 2) {
    uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < n && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i
      // passes over the second half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // The text decoded so far stands in for the input here: its LF count gives the line of the
      // broken unit.
      out.error = LineMessage(LineAt(out.utf8, out.utf8.size()), "a broken UTF-16 character");
      return out;
    }
    AppendUtf8(out.utf8, cp);
  }
  if (n % 2) {
    out.error =
        LineMessage(LineAt(out.utf8, out.utf8.size()), "the UTF-16 text ends in half a character");
    return out;
  }
  out.ok = true;
  return out;
}

DecodedText FromLegacy(const std::vector<uint8_t>& bytes, const std::string& encoding) {
  DecodedText out;
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out.error = "unknown text encoding \"" + encoding + "\"";
    return out;
  }
  std::string in(bytes.begin(), bytes.end());
  char* src = in.data();
  size_t left = in.size();
  // Four output bytes for each input byte, the longest UTF-8 form, so that a single iconv call can
  // take the whole text.
  std::string buffer(in.size() * 4 + 16, '\0');
  char* dst = buffer.data();
  size_t room = buffer.size();
  const size_t done = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  buffer.resize(buffer.size() - room);
  if (done == static_cast<size_t>(-1)) {
    // iconv leaves src at the input it could not convert, so the line is counted in the original
    // bytes.
    out.error =
        LineMessage(LineAt(in, static_cast<size_t>(src - in.data())), "not " + encoding + " text");
    return out;
  }
  out.utf8 = std::move(buffer);
  out.ok = true;
  return out;
}

}  // namespace

DecodedText DecodeSubtitleText(const std::vector<uint8_t>& bytes, const std::string& encoding) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return FromUtf16(bytes, false);
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return FromUtf16(bytes, true);
  size_t skip = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) skip = 3;
  // A UTF-8 mark overrides the named encoding, so such a file still goes through the UTF-8 check
  // below.
  if (!skip && !encoding.empty()) return FromLegacy(bytes, encoding);
  DecodedText out;
  out.utf8.assign(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
  const size_t bad = FirstInvalidUtf8(out.utf8);
  if (bad != std::string::npos) {
    out.error = LineMessage(LineAt(out.utf8, bad),
                            "not UTF-8 text: its encoding must be named (cp1252, latin1, ...)");
    out.utf8.clear();
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace tivrano
