#include "cli/cli.h"

namespace tivrano::cli {

int RunReport(const QStringList& args);

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"report", "report FILE [--secondary SEC]", "print the load report of a SUP file", RunReport},
  };
  return commands;
}

}  // namespace tivrano::cli
