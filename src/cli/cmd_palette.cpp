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
      "write it to OUT: as \"Color\" lines when OUT's name ends in RGB (any case), otherwise as a\n"
      "PAL file of 16 hexadecimal Y Cr Cb lines. A rejected IN writes nothing and exits 1.");
  parser.addPositionalArgument("IN", "palette source: .IFO, .PAL or .RGB");
  parser.addPositionalArgument("OUT", "palette file to write");
  const QString usage = "Usage: tivrano-cli palette IN OUT\n";
  if (auto stop = ParseCommandLine(parser, "palette", args, usage, {"IN", "OUT"})) return *stop;
  const QStringList pos = parser.positionalArguments();

  CliInteraction cli;
  Interaction& ui = cli;
  // The window would fall back to the default palette here; a batch tool must not write it.
  const PaletteRead read = ReadPaletteFile(LocalPath(pos[0]));
  if (!read.message.empty()) ui.Message(read.message);
  if (!read.values) return kExitBadInput;
  const PaletteSaved saved = SavePalette(ApplyPalette(read.values), LocalPath(pos[1]));
  if (!saved.message.empty()) ui.Message(saved.message);
  return saved.ok ? kExitOk : kExitBadInput;
}

}  // namespace tivrano::cli
