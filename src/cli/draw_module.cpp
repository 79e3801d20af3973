// The entry of the drawing module: every command of tivrano_cli, run by name.

#include <cstring>

#include "cli/cli.h"
#include "cli/draw_module.h"

int tivrano_cli_draw(const char* command, const QStringList* args) {
  for (const auto& c : tivrano::cli::Commands()) {
    if (std::strcmp(c.name, command) == 0) return c.run(*args);
  }
  return tivrano::cli::kExitUsage;
}
