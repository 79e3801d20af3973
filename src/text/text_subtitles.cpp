/*
 * Turns a subtitle file into timed events. LoadTextSubtitleFile takes the format from the file
 * name, decodes the bytes to UTF-8 and passes them to ReadTextSubtitles, which runs one reader per
 * format and sorts what it collected by start time. The SRT and WebVTT readers work on blocks of
 * lines and the ASS reader on single lines, but they share the line splitter, the clock reader and
 * KeepEvent, which decides whether an event stays. A reader stops at its first error and sets ok
 * only at its end, so events read before an error can still be in a failed result.
 */
#include "text/text_subtitles.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "text/text_decode.h"

namespace tivrano {

namespace {

// The text is a view into the string that was split, so a Line must not outlive it.
struct Line {
  std::string_view text;
  int number = 0;  // from 1
};

// LF, CRLF and lone CR all end a line.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  int number = 1;
  // The loop goes one step past the end so that a last line without a line end is pushed too. For
  // "a\r\nb" the CR at 1 pushes "a", the LF is skipped, start becomes 3 and the end at 4 pushes
  // "b".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back({text.substr(start, i - start), number++});
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A final line end leaves an empty line behind it, which is no line of the file. One such line
  // goes, and empty input gives no lines at all.
  if (!lines.empty() && lines.back().text.empty()) lines.pop_back();
  return lines;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool IsBlank(std::string_view s) { return Trimmed(s).empty(); }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string At(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// Reads digits at pos; count of digits read into *digits.
bool ReadNumber(std::string_view s, size_t& pos, int64_t& value, int minDigits, int maxDigits,
                int* digits = nullptr) {
  int n = 0;
  value = 0;
  // Reading stops at maxDigits and leaves further digits at pos, where the caller's next check
  // meets them. The cap also keeps the value from overflowing: callers ask for at most nine
  // digits.
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && n < maxDigits) {
    value = value * 10 + (s[pos++] - '0');
    ++n;
  }
  if (digits) *digits = n;
  return n >= minDigits;
}

// On a mismatch pos stays where it was, so ReadClock can use this to ask whether a second colon
// follows.
bool ReadChar(std::string_view s, size_t& pos, std::string_view oneOf) {
  if (pos >= s.size() || oneOf.find(s[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

// A clock time [H:]MM:SS<sep>fraction into milliseconds; hours optional when hoursOptional.
bool ReadClock(std::string_view s, size_t& pos, std::string_view separators, bool hoursOptional,
               int64_t& ms) {
  int64_t first = 0, second = 0, third = 0, fraction = 0;
  if (!ReadNumber(s, pos, first, 1, 9) || !ReadChar(s, pos, ":")) return false;
  if (!ReadNumber(s, pos, second, 2, 2)) return false;
  // Two numbers are taken as minutes and seconds until a second colon shows that the first was
  // hours: "01:02" is 1 min 2 s, while "01:02:03" moves each number up one place.
  int64_t hours = 0, minutes = first, seconds = second;
  if (ReadChar(s, pos, ":")) {
    if (!ReadNumber(s, pos, third, 2, 2)) return false;
    hours = first, minutes = second, seconds = third;
  } else if (!hoursOptional) {
    return false;
  }
  int digits = 0;
  if (!ReadChar(s, pos, separators) || !ReadNumber(s, pos, fraction, 1, 3, &digits)) return false;
  // The limit holds in the short form too: 75:00.000 is refused, not read as an hour and a
  // quarter.
  if (minutes > 59 || seconds > 59) return false;
  // The fraction's digits count from the left, so short ones are scaled up: ".5" becomes 500 ms
  // and ".05" becomes 50 ms.
  for (int d = digits; d < 3; ++d) fraction *= 10;
  ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
  return true;
}

void SkipSpaces(std::string_view s, size_t& pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// "start --> end" and whatever follows (SRT coordinates, WebVTT cue settings).
bool ReadTimeLine(std::string_view s, std::string_view separators, bool hoursOptional,
                  TextEvent& event) {
  size_t pos = 0;
  SkipSpaces(s, pos);
  if (!ReadClock(s, pos, separators, hoursOptional, event.startMs)) return false;
  SkipSpaces(s, pos);
  if (s.substr(pos, 3) != "-->") return false;
  pos += 3;
  SkipSpaces(s, pos);
  if (!ReadClock(s, pos, separators, hoursOptional, event.endMs)) return false;
  // The end time must stop at a space, a tab or the line's end. This refuses a fourth fraction
  // digit, as in 00:00:02,5000, which ReadClock leaves unread.
  return pos == s.size() || s[pos] == ' ' || s[pos] == '\t';
}

// A line meant as a time line: it has an arrow of some kind, or starts as a clock does.
bool LooksLikeTimeLine(std::string_view s) {
  s = Trimmed(s);
  // This test is looser than ReadTimeLine on purpose of the error messages: a damaged arrow such
  // as "->" must reach the strict reader and be reported, not pass as text.
  if (s.find("->") != std::string_view::npos) return true;
  size_t pos = 0;
  int64_t v = 0;
  // A digit has to follow the colon, so "3: go" is not taken for a clock.
  return ReadNumber(s, pos, v, 1, 9) && ReadChar(s, pos, ":") && pos < s.size() &&
         std::isdigit(static_cast<unsigned char>(s[pos]));
}

// The digits are only checked, not converted, so a cue number of any length is accepted.
bool IsCueNumber(std::string_view s) {
  s = Trimmed(s);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// Events of no time or no text are left out with a warning; one that ends before it starts
// is an error.
bool KeepEvent(TextReadResult& result, TextEvent event) {
  // A false return means an error that ends the reading. An event that is left out returns true,
  // so the reader goes on to the next one.
  if (event.endMs < event.startMs) {
    result.error = At(event.line, "the subtitle ends before it starts");
    return false;
  }
  if (event.endMs == event.startMs) {
    result.warnings.push_back(At(event.line, "a subtitle of no time, left out"));
  } else if (IsBlank(event.text)) {
    result.warnings.push_back(At(event.line, "a subtitle without text, left out"));
  } else {
    result.subtitles.events.push_back(std::move(event));
  }
  return true;
}

const char kSrtTimeExample[] = "a time line such as 00:00:01,000 --> 00:00:02,500";

TextReadResult ReadSrt(std::string_view utf8) {
  TextReadResult result;
  const std::vector<Line> lines = SplitLines(utf8);
  // The cue being collected. It stays open across blank lines, because only the next time line or
  // the end of the file shows that its text is complete.
  std::optional<TextEvent> cue;
  size_t blanks = 0;  // blank lines after the cue's text so far
  auto finish = [&]() {
    if (cue && !KeepEvent(result, std::move(*cue))) return false;
    // Moving the event out leaves the optional engaged, so it has to be reset.
    cue.reset();
    return true;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (IsBlank(line.text)) {
      ++blanks;
      continue;
    }
    // A new cue can start only before the first one or after a blank line. A bare number or a
    // clock directly under a cue's text is therefore kept as text.
    const bool startsCue = !cue || blanks > 0;
    size_t timeIndex = i;
    // A number counts as a cue's number only when the next line looks like a time line. Otherwise
    // it goes on below, as text of the open cue or, with no cue yet, as an error.
    if (startsCue && IsCueNumber(line.text) && i + 1 < lines.size() &&
        LooksLikeTimeLine(lines[i + 1].text)) {
      timeIndex = i + 1;
    }
    if (startsCue && LooksLikeTimeLine(lines[timeIndex].text)) {
      if (!finish()) return result;
      TextEvent event;
      event.line = lines[timeIndex].number;
      if (!ReadTimeLine(lines[timeIndex].text, ",.", false, event)) {
        result.error =
            At(event.line, "a broken time line; expected " + std::string(kSrtTimeExample));
        return result;
      }
      cue = std::move(event);
      // Skips the number line, if there was one; the loop's own step then moves on to the first
      // text line.
      i = timeIndex;
      blanks = 0;
      continue;
    }
    // Reached only ahead of the first cue, since from then on one is always open here.
    if (!cue) {
      result.error =
          At(line.number, "expected a subtitle number or " + std::string(kSrtTimeExample));
      return result;
    }
    // The cue's text, with any blank lines that stood inside it.
    if (!cue->text.empty()) cue->text.append(blanks + 1, '\n');
    // One blank line inside the text gives two newlines before this line, two give three. Blank
    // lines between the time line and the first text add nothing.
    cue->text.append(line.text);
    blanks = 0;
  }
  // No time line follows the last cue to close it.
  if (!finish()) return result;
  result.ok = true;
  return result;
}

// WebVTT cue text: <i>, <b>, <u> (with or without classes) kept, other tags dropped, the
// entities decoded.
std::string PlainCueText(std::string_view s) {
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&nbsp;", "\xC2\xA0"},
      {"&lrm;", "\xE2\x80\x8E"},
      {"&rlm;", "\xE2\x80\x8F"}};
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      const size_t close = s.find('>', i);
      // A tag that is not closed on its own line drops the rest of that line.
      if (close == std::string_view::npos) break;
      std::string_view tag = s.substr(i + 1, close - i - 1);
      const bool ending = StartsWith(tag, "/");
      if (ending) tag.remove_prefix(1);
      // The name ends at a class or an annotation: "b.loud" is kept as "b", while "c.yellow"
      // becomes "c" and is dropped.
      tag = tag.substr(0, tag.find_first_of(". \t"));
      if (tag == "i" || tag == "b" || tag == "u")
        out += (ending ? "</" : "<") + std::string(tag) + ">";
      i = close + 1;
      continue;
    }
    if (s[i] == '&') {
      bool found = false;
      for (const auto& [name, value] : kEntities) {
        if (s.substr(i, name.size()) == name) {
          out += value;
          i += name.size();
          found = true;
          break;
        }
      }
      if (found) continue;
    }
    // An ampersand that starts no known entity is kept as it is. Decoded text is not scanned
    // again, so "&amp;lt;" gives "&lt;" and not "<".
    out += s[i++];
  }
  return out;
}

TextReadResult ReadWebVtt(std::string_view utf8) {
  TextReadResult result;
  const std::vector<Line> lines = SplitLines(utf8);
  if (lines.empty() || !StartsWith(lines[0].text, "WEBVTT") ||
      (lines[0].text.size() > 6 && lines[0].text[6] != ' ' && lines[0].text[6] != '\t')) {
    result.error = At(1, "a WebVTT file starts with WEBVTT");
    return result;
  }
  size_t i = 1;
  while (i < lines.size() && !IsBlank(lines[i].text)) ++i;  // the header
  while (i < lines.size()) {
    if (IsBlank(lines[i].text)) {
      ++i;
      continue;
    }
    const size_t blockStart = i;
    // The block is the lines from i up to end, the next blank line or the end of the file.
    size_t end = i;
    while (end < lines.size() && !IsBlank(lines[end].text)) ++end;
    std::string_view first = lines[i].text;
    const bool skipped =
        (StartsWith(first, "NOTE") || StartsWith(first, "STYLE") || StartsWith(first, "REGION")) &&
        first.find("-->") == std::string_view::npos;
    if (!skipped) {
      if (first.find("-->") == std::string_view::npos) ++i;  // the cue's identifier
      TextEvent event;
      // An identifier on the file's last line leaves i past the end, so the message then names the
      // block's first line.
      event.line = i < lines.size() ? lines[i].number : lines[blockStart].number;
      // With i at end the block was an identifier alone, which is an error like a broken time
      // line.
      if (i >= end || !ReadTimeLine(lines[i].text, ".", true, event)) {
        result.error = At(event.line, "expected a time line such as 00:01.000 --> 00:02.500");
        return result;
      }
      for (size_t k = i + 1; k < end; ++k) {
        if (k > i + 1) event.text += '\n';
        event.text += PlainCueText(lines[k].text);
      }
      if (!KeepEvent(result, std::move(event))) return result;
    }
    i = end;
  }
  result.ok = true;
  return result;
}

// Splits at the first count - 1 commas and leaves the last field whole, with its commas and
// spaces, as dialogue text needs: "0,a, b, c" in three gives "0", "a" and " b, c". With too few
// commas fewer fields come back, which ReadAss takes as an error.
std::vector<std::string_view> SplitFields(std::string_view s, size_t count) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const size_t comma = s.find(',');
    if (comma == std::string_view::npos) break;
    fields.push_back(Trimmed(s.substr(0, comma)));
    s.remove_prefix(comma + 1);
  }
  fields.push_back(fields.size() + 1 < count ? Trimmed(s) : s);
  return fields;
}

// The whole field must be a time, hours included: 0:00:01.50 gives 1500 ms.
bool ReadAssTime(std::string_view s, int64_t& ms) {
  size_t pos = 0;
  return ReadClock(s, pos, ".", false, ms) && pos == s.size();
}

TextReadResult ReadAss(std::string_view utf8) {
  TextReadResult result;
  result.subtitles.format = TextFormat::Ass;
  result.subtitles.assScript = std::string(utf8);
  // The column order used until a Format line in [Events] replaces it. Names are kept in lower
  // case, as the comparisons below expect.
  std::vector<std::string> format = {"layer",   "start",   "end",     "style",  "name",
                                     "marginl", "marginr", "marginv", "effect", "text"};
  bool inEvents = false, sawEvents = false;
  for (const Line& line : SplitLines(utf8)) {
    std::string_view s = Trimmed(line.text);
    // Any bracketed line ends the section before it, so Format lines of the style sections are not
    // mistaken for those of the events.
    if (StartsWith(s, "[")) {
      std::string section(s);
      std::transform(section.begin(), section.end(), section.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      inEvents = section == "[events]";
      sawEvents = sawEvents || inEvents;
      continue;
    }
    if (!inEvents) continue;
    if (StartsWith(s, "Format:")) {
      format.clear();
      for (std::string_view f : SplitFields(s.substr(7), 64)) {
        std::string name(Trimmed(f));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        format.push_back(name);
      }
      continue;
    }
    if (!StartsWith(s, "Dialogue:")) continue;
    const std::vector<std::string_view> fields = SplitFields(s.substr(9), format.size());
    TextEvent event;
    event.line = line.number;
    bool timed = fields.size() == format.size();
    int found = 0;
    for (size_t f = 0; timed && f < fields.size(); ++f) {
      if (format[f] == "start") timed = ReadAssTime(fields[f], event.startMs), ++found;
      if (format[f] == "end") timed = ReadAssTime(fields[f], event.endMs), ++found;
      if (format[f] == "text") event.text = std::string(fields[f]);
    }
    // Counting the times catches a Format line that names no start or no end column, where nothing
    // would have failed to parse.
    if (!timed || found != 2) {
      result.error = At(line.number, "a broken Dialogue line; expected times such as 0:00:01.00");
      return result;
    }
    if (!KeepEvent(result, std::move(event))) return result;
  }
  if (!sawEvents) {
    result.error = "no [Events] section: not an ASS script";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace

std::optional<TextFormat> TextFormatOfPath(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A dot ahead of a slash belongs to a directory: "disc.srt/readme" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "srt") return TextFormat::Srt;
  if (ext == "vtt") return TextFormat::WebVtt;
  if (ext == "ass" || ext == "ssa") return TextFormat::Ass;
  return std::nullopt;
}

TextReadResult ReadTextSubtitles(std::string_view utf8, TextFormat format) {
  TextReadResult result = format == TextFormat::Srt      ? ReadSrt(utf8)
                          : format == TextFormat::WebVtt ? ReadWebVtt(utf8)
                                                         : ReadAss(utf8);
  result.subtitles.format = format;
  // Also reached when every cue was left out; the warnings then remain beside the error.
  if (result.ok && result.subtitles.events.empty()) {
    result.ok = false;
    result.error = "no subtitles in the file";
  }
  std::stable_sort(result.subtitles.events.begin(), result.subtitles.events.end(),
                   [](const TextEvent& a, const TextEvent& b) { return a.startMs < b.startMs; });
  return result;
}

TextReadResult LoadTextSubtitleFile(const std::string& path, const std::string& encoding) {
  TextReadResult result;
  const std::optional<TextFormat> format = TextFormatOfPath(path);
  if (!format) {
    result.error = path + ": not a text subtitle file (.srt, .vtt, .ass, .ssa)";
    return result;
  }
  // Binary mode hands the decoder the file's bytes unchanged, which UTF-16 text needs.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = path + ": cannot be read";
    return result;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const DecodedText text = DecodeSubtitleText(bytes, encoding);
  if (!text.ok) {
    result.error = path + ": " + text.error;
    return result;
  }
  result = ReadTextSubtitles(text.utf8, *format);
  if (!result.ok) result.error = path + ": " + result.error;
  return result;
}

}  // namespace tivrano
