// tivrano [--save-pics] [FILE]: the window, opened on FILE when one is given.
#include <QApplication>
#include <QScreen>

#include <cstdio>

#include "platform/qt_interaction.h"
#include "ui/main_window.h"
#include "ui/window_rules.h"
#include "version.h"

int main(int argc, char** argv) {
  // Asked before the application starts, so that --help and --version need no display.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const tivrano::StartupArgs asked = tivrano::ParseStartupArgs(args);
  if (asked.help) {
    std::fputs(tivrano::StartupUsage().c_str(), stdout);
    return 0;
  }
  if (asked.version) {
    std::printf("tivrano %s\n", tivrano::kVersion);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationVersion(tivrano::kVersion);
  tivrano::QtInteraction ui;
  tivrano::MainWindow window(ui);
  ui.SetOwner(&window);
  window.Startup(tivrano::ParseStartupArgs(app.arguments().mid(1)));
  // On a screen with less room than the opening size (1366 x 768 at 125 %) the window opens
  // smaller, with room for its title bar: the view shrinks and the column wraps.
  if (const QScreen* screen = window.screen()) {
    const QSize room = screen->availableGeometry().size() - QSize(0, 40);
    window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
  }
  window.show();
  return app.exec();
}
