// tivrano-cli palette: reads a palette as Load Palette does and writes it as Save Palette does.

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "palette/palette.h"
#include "palette/palette_reader.h"
#include "palette/palette_writer.h"

namespace tivrano::cli {

int RunPalette(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Read the palette of IN (an .IFO title-set file, or a .PAL or .RGB palette file) and\n"
      "write it to OUT: as \"Color\" lines when OUT's name ends in upper-case RGB, otherwise as a\n"
      "PAL file of 16 hexadecimal Y Cr Cb lines. A rejected IN writes nothing and exits 1.");
  parser.addPositionalArgument("IN", "palette source: .IFO, .PAL or .RGB");
  parser.addPositionalArgument("OUT", "palette file to write");
  const QCommandLineOption helpOpt({"h", "help"}, "Show this help.");
  parser.addOption(helpOpt);
  const QString usage = "Usage: tivrano-cli palette IN OUT\n";
  if (!parser.parse(QStringList{"palette"} + args)) return UsageError(usage, parser.errorText());
  if (parser.isSet(helpOpt)) {
    std::printf("%s\n%s", usage.toLocal8Bit().constData(),
                parser.helpText().section('\n', 1).toLocal8Bit().constData());
    return kExitOk;
  }
  const QStringList pos = parser.positionalArguments();
  if (pos.size() < 2) {
    return UsageError(usage, pos.isEmpty() ? "missing IN and OUT" : "missing OUT");
  }
  if (pos.size() > 2) return UsageError(usage, "too many arguments");

  CliInteraction ui;
  // The window would fall back to the default palette here; a batch tool must not write it.
  const std::string text = ReadPaletteFile(LocalPath(pos[0]), ui);
  if (text.empty()) return kExitBadInput;
  return SavePalette(ApplyPalette(text), LocalPath(pos[1]), ui) ? kExitOk : kExitBadInput;
}

}  // namespace tivrano::cli
