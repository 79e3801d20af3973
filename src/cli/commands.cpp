#include "cli/cli.h"

namespace tivrano::cli {

int RunReport(const QStringList& args);
int RunPalette(const QStringList& args);

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"report", "report FILE [--secondary SEC]", "print the load report of a SUP file", RunReport},
      {"palette", "palette IN OUT", "read a palette (IFO, PAL, RGB) and write it as PAL or RGB", RunPalette},
  };
  return commands;
}

}  // namespace tivrano::cli
