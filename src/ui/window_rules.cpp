/*
 * Holds the window's decisions as free functions that keep no state between calls. Text typed by
 * the user goes through LeadingNumber and then RoundHalfEven; GoToNumber refuses a result out of
 * range, while OffsetFromAnswer clamps it. The remaining functions work out enabled states,
 * startup arguments, the kind of a dropped file and the fixed help texts.
 */
#include "ui/window_rules.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "container/formats.h"
#include "platform/text_helpers.h"

namespace tivrano {

// Scans by hand how far the number reaches, then lets strtod convert just that part.
double LeadingNumber(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  auto isDigit = [&](size_t k) {
    return k < n && std::isdigit(static_cast<unsigned char>(text[k]));
  };
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digitsStart = i;
  while (isDigit(i)) ++i;
  bool any = i > digitsStart;
  if (i < n && text[i] == '.') {
    const size_t f = ++i;
    while (isDigit(i)) ++i;
    // A digit on either side of the point is enough: .5 and 5. are numbers, a lone point is not.
    any = any || i > f;
  }
  if (!any) return 0.0;
  // An exponent counts only when digits follow it ("2e" is 2).
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    // A second index looks ahead, so that i stays before the e when no digits follow.
    size_t e = i + 1;
    if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
    if (isDigit(e)) {
      while (isDigit(e)) ++e;
      i = e;
    }
  }
  // strtod over exactly the scanned part: no hex, "inf" or "nan" forms get in.
  const std::string number = text.substr(start, i - start);
  const double value = std::strtod(number.c_str(), nullptr);
  // A number too large for a double, such as 1e999, comes back from strtod as infinity and counts
  // as 0.
  return std::isfinite(value) ? value : 0.0;
}

std::optional<int32_t> RoundHalfEven(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  double r = std::floor(x);
  const double diff = x - r;
  // On an exact half, floor's result is kept if even and raised if odd. fmod keeps the sign, so
  // the test is against 0: -2.5 has floor -3, remainder -1, and gives -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  // Checked after rounding, since 2147483647.5 only leaves the range by being rounded up; casting
  // a value out of range would be undefined.
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(r);
}

std::optional<int32_t> GoToNumber(const std::string& answer, int32_t subCount) {
  const std::optional<int32_t> n = RoundHalfEven(LeadingNumber(answer));
  // Text without a number reads as 0 and is refused here too, as is any number when subCount is 0.
  if (!n || *n < 1 || *n > subCount) return std::nullopt;
  return n;
}

int16_t OffsetFromAnswer(const std::string& answer) {
  const double x = LeadingNumber(answer);
  const std::optional<int32_t> n = RoundHalfEven(x);
  // LeadingNumber gives finite values only, so no result means beyond 32 bits, and the sign picks
  // the limit: -3e9 gives -32768.
  if (!n) return x < 0 ? INT16_MIN : INT16_MAX;
  if (*n < INT16_MIN) return INT16_MIN;
  if (*n > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(*n);
}

LoadEnables EnablesAfterLoad(int32_t subCount, int32_t shownNumber) {
  LoadEnables e;
  e.editing = shownNumber == 1;
  // Next needs a second subtitle to go to, and the first one on show.
  e.nextAndGoTo = e.editing && subCount >= 2;
  return e;
}

StartupArgs ParseStartupArgs(const QStringList& argsWithoutProgram) {
  StartupArgs out;
  QStringList words = argsWithoutProgram;
  // Only the first word is compared with the options. Help and version return at once, leaving
  // path empty.
  if (!words.isEmpty() &&
      (words.first() == QStringLiteral("--help") || words.first() == QStringLiteral("-h"))) {
    out.help = true;
    return out;
  }
  if (!words.isEmpty() && words.first() == QStringLiteral("--version")) {
    out.version = true;
    return out;
  }
  if (!words.isEmpty() && words.first() == QStringLiteral("--save-pics")) {
    out.savePics = true;
    words.removeFirst();
  }
  // An unquoted path with blanks arrives as several words: --save-pics my film.sup gives the path
  // "my film.sup".
  QString text = words.join(QLatin1Char(' '));
  text.remove(QLatin1Char('"'));
  out.path = text.toStdString();
  return out;
}

DroppedFile KindOfDroppedFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: /a.b/film has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return DroppedFile::Other;
  }
  const std::string ext = AsciiLower(path.substr(dot + 1));
  // Asked before the other lists, so an extension the open dialog lists is taken as a stream.
  if (OpenDialogLists(path)) return DroppedFile::Stream;
  if (ext == "ifo" || ext == "pal" || ext == "rgb") return DroppedFile::Palette;
  if (ext == "bmp" || ext == "gif" || ext == "jpg" || ext == "jpeg" || ext == "png") {
    return DroppedFile::Picture;
  }
  return DroppedFile::Other;
}

std::string KeyboardHelp() {
  // Adjacent literals without a comma between them join into one entry, as in the long one on
  // dropped files.
  const char* const lines[] = {
      "Keyboard",
      "",
      "Right, Page Down: Next",
      "Left, Page Up: Prev",
      "Home, End: first, last subtitle",
      "Ctrl+G: GoTo",
      "A number typed into the number box, then Enter: go there",
      "Ctrl+O: Load SUP",
      "Ctrl+S: Save SUP",
      "Ctrl+Shift+C: Convert… to DVD subtitles or Blu-ray PGS",
      "Ctrl+T: Retime… the selected subtitles or all",
      "Ctrl+M: Move… the selected subtitles or all, or crop the frame",
      "Ctrl+Z: undo Set for actual or Set for all",
      "Ctrl+Shift+Z: redo",
      "Tab, Shift+Tab: next, previous control",
      "Space on a palette colour: edit it",
      "A file dropped on the window: a stream (SUP, VobSub .idx/.sub, Matroska; with Shift: the "
      "secondary stream), a palette "
      "(.IFO, .PAL, .RGB) or a background picture",
      "F1: this help",
  };
  std::string text;
  for (const char* line : lines) {
    // The break goes before each line but the first, so the text does not end in one; the empty
    // second entry becomes a blank line.
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// The options are spelled out here and again in ParseStartupArgs, so a change to one needs the
// other.
std::string StartupUsage() {
  return "Usage: tivrano [--save-pics] [FILE]\n"
         "Opens the window, on the SUP stream FILE when one is given.\n"
         "  --save-pics  also export every subtitle shown as a PNG, with an spu.xml list next to\n"
         "               the stream\n"
         "  --help, -h   print this text\n"
         "  --version    print the version\n"
         "The same work without the window: tivrano-cli --help\n";
}

}  // namespace tivrano
