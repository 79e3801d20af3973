/*
 * Builds a whole subtitle file in memory as one string. FormatText picks the builder for the
 * format; each builder walks the subtitles in the order given, skips those without lines, and puts
 * the time stamps before the marked-up text. Times all pass through MillisecondsOf, and text is
 * escaped before italic tags are put around it.
 */
#include "ocr/text_subtitles.h"

#include <cctype>
#include <cstdio>

namespace tivrano::ocr {

namespace {

struct Clock {
  int64_t h, m, s, ms;
};

// Splits without wrapping the hours: 3723004 ms gives 1 h, 2 min, 3 s and 4 ms.
Clock ClockOf(int64_t ms) { return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000}; }

// "00:01:02,345" (SRT) or "00:01:02.345" (WebVTT).
std::string Stamp(int64_t ticks, char separator) {
  // Rounding comes before the split so that it carries into the seconds: 89990 ticks become 1000
  // ms, thus 00:00:01,000.
  const Clock c = ClockOf(MillisecondsOf(ticks));
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld", static_cast<long long>(c.h),
                static_cast<long long>(c.m), static_cast<long long>(c.s), separator,
                static_cast<long long>(c.ms));
  return text;
}

// "0:01:02.35": ASS counts centiseconds.
std::string AssStamp(int64_t ticks) {
  // Rounds the milliseconds to the nearest centisecond, halves up: 1234 ms gives 123, 1235 ms
  // gives 124, written 0:00:01.24.
  const int64_t cs = (MillisecondsOf(ticks) + 5) / 10;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(cs / 360000),
                static_cast<long long>(cs / 6000 % 60), static_cast<long long>(cs / 100 % 60),
                static_cast<long long>(cs % 100));
  return text;
}

bool HasText(const SubtitleText& s) { return !s.text.lines.empty(); }

// SRT text passes unchanged. The others replace the characters that would start markup, in one
// pass over the source, so the & of an added &lt; is not escaped again.
std::string Escaped(const std::string& text, TextFormat format) {
  if (format == TextFormat::Srt) return text;
  std::string out;
  for (const char c : text) {
    if (format == TextFormat::WebVtt && c == '&')
      out += "&amp;";
    else if (format == TextFormat::WebVtt && c == '<')
      out += "&lt;";
    else if (format == TextFormat::Ass && (c == '{' || c == '}'))
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

std::string MarkedLines(const SubtitleText& s, TextFormat format) {
  std::string out;
  for (const RecognizedLine& line : s.text.lines) {
    // An ASS event has to stay on one line of the file, so its breaks are written as the two
    // characters \N.
    if (!out.empty()) out += format == TextFormat::Ass ? "\\N" : "\n";
    // Escaping must come before the tags are added, or the tags themselves would be shown as text.
    const std::string text = Escaped(line.text, format);
    if (!line.italic)
      out += text;
    else if (format == TextFormat::Ass)
      out += "{\\i1}" + text + "{\\i0}";
    else
      out += "<i>" + text + "</i>";
  }
  return out;
}

std::string Srt(const std::vector<SubtitleText>& subtitles) {
  std::string out;
  int number = 0;
  for (const SubtitleText& s : subtitles) {
    if (!HasText(s)) continue;
    // The number rises only for subtitles that are written, so skipped ones leave no gap. The
    // empty line at the end closes the cue.
    out += std::to_string(++number) + "\n" + Stamp(s.start, ',') + " --> " + Stamp(s.end, ',') +
           "\n" + MarkedLines(s, TextFormat::Srt) + "\n\n";
  }
  return out;
}

std::string WebVtt(const std::vector<SubtitleText>& subtitles) {
  std::string out = "WEBVTT\n\n";
  for (const SubtitleText& s : subtitles) {
    if (!HasText(s)) continue;
    out += Stamp(s.start, '.') + " --> " + Stamp(s.end, '.') + "\n" +
           MarkedLines(s, TextFormat::WebVtt) + "\n\n";
  }
  return out;
}

std::string Ass(const std::vector<SubtitleText>& subtitles, int width, int height) {
  // The font size is 5% of the frame height, cut to a whole number and at least 16: 1080 gives 54,
  // 576 gives 28, and 240 would give 12, so 16 is used.
  const std::string size = std::to_string(height * 54 / 1080 < 16 ? 16 : height * 54 / 1080);
  // The values of each Style line must follow the order of the Format line. The two styles differ
  // only in the primary colour, white or yellow, as ASS colours are written alpha, blue, green,
  // red.
  std::string out =
      "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) +
      "\nPlayResY: " + std::to_string(height) +
      "\nWrapStyle: 2\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
      "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
      "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
      "Style: Default,Arial," +
      size +
      ",&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,0,2,20,20,20,1\n"
      "Style: Forced,Arial," +
      size +
      ",&H0000FFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,0,2,20,20,20,1\n\n"
      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
      "Text\n";
  for (const SubtitleText& s : subtitles) {
    if (!HasText(s)) continue;
    // Text is the last field, so commas inside it do not split the event; the fields before it
    // must match the Events format.
    out += "Dialogue: 0," + AssStamp(s.start) + "," + AssStamp(s.end) + "," +
           (s.forced ? "Forced" : "Default") + ",,0,0,0,," + MarkedLines(s, TextFormat::Ass) + "\n";
  }
  return out;
}

}  // namespace

std::optional<TextFormat> WrittenTextFormatOf(const std::string& path) {
  const std::optional<TextFormat> format = TextFormatOfPath(path);
  // The two names of a script, ".ass" and ".ssa", differ in their last letter.
  if (format == TextFormat::Ass && std::tolower(static_cast<unsigned char>(path.back())) == 'a')
    return std::nullopt;
  return format;
}

// Adding half of 90 before dividing rounds to the nearest: 134 ticks give 1 ms, 135 give 2.
int64_t MillisecondsOf(int64_t ticks) { return ticks <= 0 ? 0 : (ticks + 45) / 90; }

std::string FormatText(const std::vector<SubtitleText>& subtitles, TextFormat format,
                       int frameWidth, int frameHeight) {
  switch (format) {
    case TextFormat::Srt: return Srt(subtitles);
    case TextFormat::WebVtt: return WebVtt(subtitles);
    case TextFormat::Ass: return Ass(subtitles, frameWidth, frameHeight);
  }
  // Reached only by a value that has no case above.
  return {};
}

}  // namespace tivrano::ocr
