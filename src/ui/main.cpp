// tivrano [--save-pics] [FILE]: the window, opened on FILE when one is given.
#include <QApplication>

#include "platform/qt_interaction.h"
#include "ui/frmtest.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tivrano::QtInteraction ui;
  tivrano::frmTest window(ui, tivrano::ProgramFolder());
  ui.SetOwner(&window);
  window.Startup(tivrano::ParseStartupArgs(app.arguments().mid(1)));
  window.show();
  return app.exec();
}
