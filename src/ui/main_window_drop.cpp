// Files dropped on the window: a stream (SUP, VobSub, Matroska) loads as Load SUP would (with
// Shift as the secondary stream), a palette file as Load Palette, a picture as the background. A
// drop is refused where the matching command is disabled, so it never does what a click could not.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>

#include "palette/palette_commands.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace tivrano {

namespace {

// The one local file a drag carries; "" for several files, none, or a remote one.
std::string DraggedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return {};
  const QUrl url = mime->urls().first();
  return url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const std::string path = DraggedFile(event->mimeData());
  if (path.empty()) return;
  switch (KindOfDroppedFile(path)) {
    case DroppedFile::Stream: event->acceptProposedAction(); break;
    case DroppedFile::Palette:
      if (loadPaletteButton->isEnabled()) event->acceptProposedAction();
      break;
    case DroppedFile::Picture:
      if (backgroundGroup->isEnabled()) event->acceptProposedAction();
      break;
    case DroppedFile::Other: break;
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::string path = DraggedFile(event->mimeData());
  if (path.empty()) return;
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  if (TakeDroppedFile(path, shift)) event->acceptProposedAction();
}

bool MainWindow::TakeDroppedFile(const std::string& path, bool asSecondary) {
  switch (KindOfDroppedFile(path)) {
    case DroppedFile::Stream:
      if (asSecondary) {
        LoadSecond(&path);
      } else {
        LoadSup(&path);
      }
      return true;
    case DroppedFile::Palette:
      if (!loadPaletteButton->isEnabled()) return false;
      LoadPalette(path);
      return true;
    case DroppedFile::Picture:
      if (!backgroundGroup->isEnabled()) return false;
      pictureFileEdit->setText(Q(path));
      view_.frame.graphFile = path;
      pictureFileOption->setChecked(true);
      onPictureBackgroundSelected();
      return true;
    case DroppedFile::Other: break;
  }
  return false;
}

}  // namespace tivrano
