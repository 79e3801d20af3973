// tivrano [--save-pics] [FILE]: the window, opened on FILE when one is given.
#include <QApplication>

#include <cstdio>

#include "platform/qt_interaction.h"
#include "ui/frmtest.h"
#include "ui/window_rules.h"

int main(int argc, char** argv) {
  // Asked before the application starts, so that --help needs no display.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (tivrano::ParseStartupArgs(args).help) {
    std::fputs(tivrano::StartupUsage().c_str(), stdout);
    return 0;
  }
  QApplication app(argc, argv);
  tivrano::QtInteraction ui;
  tivrano::frmTest window(ui, tivrano::ProgramFolder());
  ui.SetOwner(&window);
  window.Startup(tivrano::ParseStartupArgs(app.arguments().mid(1)));
  window.show();
  return app.exec();
}
