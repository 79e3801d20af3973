#pragma once
// The drawing module (tivrano-cli-draw): tivrano-cli loads it with dlopen for the commands
// that draw, once its QCoreApplication exists, and calls its one entry by name.

#include <QStringList>

// Runs `command` (render, export, merge) with its arguments; returns the exit status.
extern "C" Q_DECL_EXPORT int tivrano_cli_draw(const char* command, const QStringList* args);

namespace tivrano::cli {

using DrawEntry = decltype(&tivrano_cli_draw);
inline constexpr const char* kDrawEntryName = "tivrano_cli_draw";

}  // namespace tivrano::cli
