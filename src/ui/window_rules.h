#pragma once
// The window's small decisions, apart from the widgets so that tests can call them: the
// number reading of the input boxes and the number box, the enabled states after a load,
// and the command line.

#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace tivrano {

// The number at the start of text, as the input boxes and the number box read it: leading
// blanks skipped, an optional sign, digits with an optional fraction and exponent; 0 when
// text does not start with a number ("12abc" -> 12, "abc" -> 0).
double LeadingNumber(const std::string& text);

// x rounded to a whole number with halves to the even neighbour (2.5 -> 2, 3.5 -> 4);
// nothing when the result would not fit in 32 bits.
std::optional<int32_t> RoundHalfEven(double x);

// GoTo's reading of an answer: the subtitle number it names, or nothing for "Illegal
// number!" (not a number, 0, or above subCount). An empty answer is the caller's to skip.
std::optional<int32_t> GoToNumber(const std::string& answer, int32_t subCount);

// The secondary offset answer: the rounded leading number, held to -32768..32767.
int16_t OffsetFromAnswer(const std::string& answer);

// What Load SUP and start-up decide from the number on show (0 for none) and the count after
// a load.
struct LoadEnables {
  bool nextAndGoTo = false;  // enable Next (and GoTo after Load SUP); otherwise unchanged
  bool editing = false;      // Reset, Set for actual, Set for all: enabled, else disabled
};
LoadEnables EnablesAfterLoad(int32_t subCount, int32_t shownNumber);

// The command line of the window: "--help" or "-h" as the first word asks for the usage text,
// "--version" for the version (nothing is opened); "--save-pics" ticks the hidden export box;
// the rest is one path, its words joined with blanks and every double quote removed.
struct StartupArgs {
  bool help = false;
  bool version = false;
  bool savePics = false;
  std::string path;
};
StartupArgs ParseStartupArgs(const QStringList& argsWithoutProgram);

// What a file dropped on the window is taken for, by its extension in any case: a stream is
// what Load SUP opens (.sup, .idx, .sub, .mkv).
enum class DroppedFile { Stream, Palette, Picture, Other };
DroppedFile KindOfDroppedFile(const std::string& path);

// The F1 help: the keys of the window, one per line (CR LF between lines).
std::string KeyboardHelp();

// What `tivrano --help` prints.
std::string StartupUsage();

}  // namespace tivrano
