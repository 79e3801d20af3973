// Every command in this process: what the tests and the drawing module run.

#include "cli/cli.h"
#include "cli/drawing.h"
#include "render/view.h"

namespace tivrano::cli {

const std::vector<CommandEntry>& Commands() {
  static const std::vector<CommandEntry> commands = CommandTable({RunMerge, RunRender, RunExport});
  return commands;
}

int Run(int argc, char** argv) { return RunCommands(argc, argv, Commands()); }

LoadHooks ShowFirstThroughView(ViewContext& ctx, const std::string& streamName, bool* shown) {
  *shown = false;
  LoadHooks hooks;
  hooks.showFirst = [&ctx, streamName, shown](const SpuPacketView& p) {
    *shown = ShowSubtitle(ctx, p.body, p.controlOffset, p.start, streamName);
    return *shown;
  };
  return hooks;
}

}  // namespace tivrano::cli
