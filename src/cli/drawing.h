#pragma once
// The commands that draw (tivrano_cli, over Qt Gui) and what they share.

#include <QStringList>

#include <string>

#include "stream/loader.h"

namespace tivrano {
class ViewContext;
}  // namespace tivrano

namespace tivrano::cli {

// merge with both timings; render; export.
int RunMerge(const QStringList& args);
int RunRender(const QStringList& args);
int RunExport(const QStringList& args);

// Load hooks that show the first subtitle through the view, as the window's load does;
// *shown tells afterwards whether it could be shown.
LoadHooks ShowFirstThroughView(ViewContext& ctx, const std::string& streamName, bool* shown);

}  // namespace tivrano::cli
