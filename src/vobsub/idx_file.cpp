/*
 * Reads and writes the text index of a VobSub pair. ParseIdx goes through the text once, and line
 * order matters: an id line opens a stream, and the delay and timestamp lines after it belong to
 * that stream. For writing, BuildIdxText joins IdxHeaderText and AppendIdxTimestamp, which a
 * caller can also use directly to send the same text out piece by piece.
 */
#include "vobsub/idx_file.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "platform/text_helpers.h"
#include "vobsub/idx_language.h"

namespace tivrano {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Unsigned decimal of 1 to maxDigits digits, the whole text.
bool ParseDecimal(const std::string& s, size_t maxDigits, int64_t& out) {
  // The digit cap also keeps v from overflowing: callers here pass 6 at most.
  if (s.empty() || s.size() > maxDigits) return false;
  int64_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Takes upper and lower case as HexDigitValue does. The widest cap a caller passes, 12 digits,
// fills 48 bits, so v cannot turn negative.
bool ParseHex(const std::string& s, size_t maxDigits, int64_t& out) {
  if (s.empty() || s.size() > maxDigits) return false;
  int64_t v = 0;
  for (char c : s) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    v = v * 16 + digit;
  }
  out = v;
  return true;
}

// "hh:mm:ss:mmm", optionally "-" first.
bool ParseTime(std::string s, int64_t& ms) {
  s = Trim(s);
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  int64_t part[4];
  size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    // The last field runs to the end of the text, so a fourth colon lands in it and fails the
    // digit test.
    const size_t colon = i < 3 ? s.find(':', from) : s.size();
    if (colon == std::string::npos) return false;
    if (!ParseDecimal(s.substr(from, colon - from), i == 0 ? 6 : 3, part[i])) return false;
    from = colon + 1;
  }
  // Milliseconds need no range test, as three digits end at 999; hours may go past 23.
  if (part[1] > 59 || part[2] > 59) return false;
  // "00:01:02:500" gives ((0 * 60 + 1) * 60 + 2) * 1000 + 500 = 62500.
  ms = ((part[0] * 60 + part[1]) * 60 + part[2]) * 1000 + part[3];
  if (negative) ms = -ms;
  return true;
}

std::vector<std::string> SplitComma(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, ',')) parts.push_back(Trim(cur));
  // getline yields no empty piece after a final comma. Adding it makes 16 colours with a trailing
  // comma count as 17, which the palette check refuses.
  if (!s.empty() && s.back() == ',') parts.push_back("");
  return parts;
}

}  // namespace

IdxParseResult ParseIdx(const std::string& text) {
  IdxParseResult r;
  IdxFile& f = r.file;
  int64_t delayMs = 0;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  // Returns a copy of r with ok still false; file may already hold what earlier lines set.
  auto fail = [&](const std::string& what) {
    r.error = "line " + std::to_string(lineNo) + ": " + what;
    return r;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    // Trimming also removes the '\r' that getline leaves on CRLF lines.
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // Only the first colon splits the line, so the colons inside a time stay in value.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;  // not a setting
    const std::string key = AsciiLower(Trim(line.substr(0, colon)));
    const std::string value = Trim(line.substr(colon + 1));

    if (key == "size") {
      // Searched in a lowered copy so that "720X576" splits too.
      const size_t x = AsciiLower(value).find('x');
      int64_t w = 0, h = 0;
      if (x == std::string::npos || !ParseDecimal(Trim(value.substr(0, x)), 4, w) ||
          !ParseDecimal(Trim(value.substr(x + 1)), 4, h) || w < 1 || h < 1) {
        return fail("size needs WIDTHxHEIGHT, such as 720x576");
      }
      f.width = static_cast<int>(w);
      f.height = static_cast<int>(h);
    } else if (key == "palette") {
      const auto colours = SplitComma(value);
      if (colours.size() != 16) return fail("palette needs 16 colours rrggbb");
      for (size_t i = 0; i < 16; ++i) {
        int64_t v = 0;
        // ParseHex alone would take fewer digits, so the length is tested as well.
        if (colours[i].size() != 6 || !ParseHex(colours[i], 6, v)) {
          return fail("palette colour " + std::to_string(i + 1) + " is not rrggbb");
        }
        const auto rgb = static_cast<uint32_t>(v);
        // Swaps red and blue to put red in the low byte: "112233" is read as 0x112233 and stored
        // as 0x332211.
        f.palette[i] = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
      }
      f.hasPalette = true;
    } else if (key == "id") {
      // "en, index: 0"
      IdxStream s;
      const size_t comma = value.find(',');
      s.lang = Trim(value.substr(0, comma));
      // Default for an id line without an index part: the number of streams before it, so a bare
      // third id gets 2.
      s.index = static_cast<int>(f.streams.size());
      if (comma != std::string::npos) {
        const std::string rest = Trim(value.substr(comma + 1));
        const size_t c2 = rest.find(':');
        int64_t idx = 0;
        if (c2 == std::string::npos || AsciiLower(Trim(rest.substr(0, c2))) != "index" ||
            !ParseDecimal(Trim(rest.substr(c2 + 1)), 2, idx) || idx > 31) {
          return fail("id needs LANG, index: N with N from 0 to 31");
        }
        s.index = static_cast<int>(idx);
      }
      // Defaulted indices are checked too: after "index: 1" as the first stream, a bare id also
      // gets 1 and fails.
      for (const auto& other : f.streams) {
        if (other.index == s.index)
          return fail("index " + std::to_string(s.index) + " appears twice");
      }
      f.streams.push_back(s);
      // Delays add up within one stream, so the sum starts again at each id line.
      delayMs = 0;
    } else if (key == "delay") {
      int64_t ms = 0;
      if (!ParseTime(value, ms)) return fail("delay needs hh:mm:ss:mmm");
      if (ms < 0) return fail("delay " + value + " is negative; a delay moves subtitles later");
      // Affects later entries only: after two delays of one second, the next timestamp carries
      // 2000 while earlier ones keep their own sum.
      delayMs += ms;
    } else if (key == "timestamp") {
      // "00:00:01:000, filepos: 000000000"
      const size_t comma = value.find(',');
      int64_t ms = 0, pos = 0;
      bool good = comma != std::string::npos && ParseTime(value.substr(0, comma), ms);
      if (good) {
        const std::string rest = Trim(value.substr(comma + 1));
        const size_t c2 = rest.find(':');
        good = c2 != std::string::npos && AsciiLower(Trim(rest.substr(0, c2))) == "filepos" &&
               ParseHex(Trim(rest.substr(c2 + 1)), 12, pos);
      }
      if (!good) {
        r.warnings.push_back(
            "line " + std::to_string(lineNo) +
            ": timestamp needs hh:mm:ss:mmm, filepos: HEX; that entry was skipped");
        continue;
      }
      // The stream made here has index 0 and an empty lang.
      if (f.streams.empty()) f.streams.push_back({});  // a stream without an id line
      // The delay is stored beside the time, not added to it, because StartTimes compares timeMs
      // with the undelayed PTS.
      f.streams.back().entries.push_back({ms, pos, delayMs});
    }
  }
  // Empty text gets here too: absent size, palette or id lines are no error and show as width 0,
  // hasPalette false and no streams.
  r.ok = true;
  return r;
}

namespace {

// "hh:mm:ss:mmm" into buf; the length written.
int FormatIdxTimeInto(char* buf, size_t size, int64_t ms) {
  const bool negative = ms < 0;
  // Negating as unsigned keeps INT64_MIN defined, where -ms would overflow.
  const uint64_t v = negative ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
  // 3723004 prints as 01:02:03:004. Hours are not wrapped and take more than two digits when
  // needed.
  return std::snprintf(
      buf, size, "%s%02llu:%02llu:%02llu:%03llu", negative ? "-" : "",
      static_cast<unsigned long long>(v / 3600000), static_cast<unsigned long long>(v / 60000 % 60),
      static_cast<unsigned long long>(v / 1000 % 60), static_cast<unsigned long long>(v % 1000));
}

}  // namespace

std::string FormatIdxTime(int64_t ms) {
  // The longest result, for INT64_MIN, has 13 hour digits and 24 characters in all, so it fits.
  char buf[48];
  FormatIdxTimeInto(buf, sizeof buf, ms);
  return buf;
}

std::string IdxHeaderText(int width, int height, const std::array<uint32_t, 16>& paletteRgb,
                          const std::string& lang) {
  std::string t;
  t += "# VobSub index file, v7 (do not modify this line!)\n";
  t += "size: " + std::to_string(width) + "x" + std::to_string(height) + "\n";
  t += "org: 0, 0\nscale: 100%, 100%\nalpha: 100%\nsmooth: OFF\nfadein/out: 0, 0\n";
  t += "align: OFF at LEFT TOP\ntime offset: 0\nforced subs: OFF\n";
  t += "palette: ";
  char buf[64];
  for (size_t i = 0; i < 16; ++i) {
    const uint32_t c = paletteRgb[i];
    // Undoes the swap made by ParseIdx: the low byte is red and is printed first, so 0x332211
    // becomes "112233".
    std::snprintf(buf, sizeof buf, "%s%02x%02x%02x", i ? ", " : "", c & 0xFF, (c >> 8) & 0xFF,
                  (c >> 16) & 0xFF);
    t += buf;
  }
  t += "\ncustom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000\n";
  // The index is fixed at 0 to match AppendSpuPacks, which writes sub-stream kSubpictureStream0.
  t += "langidx: 0\n\nid: " + IdxLanguageId(lang) + ", index: 0\n";
  return t;
}

// ticks must not be negative, or adding 45 before the division would not round to the nearest: 134
// ticks give 179 / 90 = 1 ms, 135 give 180 / 90 = 2 ms.
void AppendIdxTimestamp(std::string& text, int64_t ticks, int64_t filepos) {
  // Large enough for any pair of values. snprintf returns the length it wanted to write, so n is a
  // valid offset only while nothing is truncated.
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, "timestamp: ");
  // The nearest millisecond, as mkvextract writes it.
  n += FormatIdxTimeInto(buf + n, sizeof buf - static_cast<size_t>(n), (ticks + 45) / 90);
  n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ", filepos: %09llx\n",
                     static_cast<unsigned long long>(filepos));
  text.append(buf, static_cast<size_t>(n));
}

std::string BuildIdxText(int width, int height, const std::array<uint32_t, 16>& paletteRgb,
                         const std::string& lang,
                         const std::vector<std::pair<int64_t, int64_t>>& entries) {
  std::string t = IdxHeaderText(width, height, paletteRgb, lang);
  for (const auto& [ticks, pos] : entries) AppendIdxTimestamp(t, ticks, pos);
  return t;
}

}  // namespace tivrano
