/*
 * Turns the text options of a command line into a TextStyle and an encoding name, and loads the
 * text file with its messages printed. The constructor rewords the options' help, so it has done
 * its work before All() hands copies to a parser; Read then takes the values from that parser.
 * ReadTextInput is a separate step that needs only the encoding name.
 */
#include "cli/text_options.h"

#include <cstdio>

#include "cli/cli.h"

namespace tivrano::cli {

namespace {

// --size, --outline, --margin: a share of the frame's height in per cent, 0 to 50.
bool ReadPercent(const QCommandLineParser& parser, const QCommandLineOption& opt, double& value) {
  // An option not given counts as success and leaves value alone, so the style's default stands.
  if (!parser.isSet(opt)) return true;
  bool ok = false;
  const double v = parser.value(opt).toDouble(&ok);
  if (!ok || v < 0 || v > 50) return false;
  value = v;
  return true;
}

// The option again with "Text IN" of its help naming input.
QCommandLineOption Naming(const QCommandLineOption& opt, const QString& input) {
  QString help = opt.description();
  help.replace("Text IN", "Text " + input);
  return QCommandLineOption(opt.names(), help, opt.valueName());
}

}  // namespace

TextInputOptions::TextInputOptions(const QString& input) : input_(input) {
  // Works through pointers because the members themselves are replaced.
  for (QCommandLineOption* opt : {&encoding, &font, &size, &outline, &margin})
    *opt = Naming(*opt, input);
}

std::optional<QString> TextInputOptions::Read(const QCommandLineParser& parser, bool textInput,
                                              TextStyle& style, std::string& encodingName) const {
  // The first option set in this order is the one the message names.
  for (const QCommandLineOption* opt : {&encoding, &font, &size, &outline, &margin}) {
    if (parser.isSet(*opt) && !textInput)
      return "--" + opt->names().front() + " needs a text " + input_ + " (.srt, .vtt, .ass)";
  }
  if (parser.isSet(font)) style.font = LocalPath(parser.value(font));
  encodingName = LocalPath(parser.value(encoding));
  // ReadPercent lets 0 through, which suits an outline or margin but not a font size, hence the
  // extra test. On failure, style may already hold some of the new values.
  if (!ReadPercent(parser, size, style.sizePercent) || style.sizePercent <= 0 ||
      !ReadPercent(parser, outline, style.outlinePercent) ||
      !ReadPercent(parser, margin, style.marginPercent)) {
    return "--size, --outline and --margin are per cent of the frame, 0 to 50";
  }
  return std::nullopt;
}

bool ReadTextInput(const QString& path, const std::string& encoding, TextReadResult& read) {
  read = LoadTextSubtitleFile(LocalPath(path), encoding);
  for (const std::string& w : read.warnings) std::fprintf(stderr, "Warning: %s\n", w.c_str());
  if (read.ok) return true;
  std::fprintf(stderr, "Error: %s\n", read.error.c_str());
  // The hint depends on the wording of the loader's error, so rewording that message would silence
  // it.
  if (read.error.find("not UTF-8") != std::string::npos)
    std::fprintf(stderr, "(--encoding names it)\n");
  return false;
}

}  // namespace tivrano::cli
