// The Edit menu's commands over the stream, as retime runs them on the command line:
// Retime… through its dialog. Each is one undoable edit; the edit layer's refusals are shown
// as it words them.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTableView>

#include "edit/retime.h"
#include "ui/edit_dialogs.h"
#include "ui/main_window.h"
#include "ui/subtitle_list_panel.h"

namespace tivrano {

void MainWindow::BuildEditCommands(QMenu* edit) {
  // Enabled while the list's edits are: a stream loaded, no secondary over it.
  auto* follow = subtitleList->findChild<QAbstractButton*>(QStringLiteral("List_Forced"));
  auto command = [&](const char* name, const QString& text, std::function<void()> run) {
    return FollowingAction(follow, name, text, std::move(run));
  };
  QAction* retime =
      command("Action_Retime", QStringLiteral("Re&time…"), [this] { onRetimeClicked(); });
  retime->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  edit->addAction(retime);

  // The list's own menu: the edits of its selection.
  QTableView* table = subtitleList->Table();
  table->setContextMenuPolicy(Qt::ActionsContextMenu);
  table->addAction(retime);
  auto* separator = new QAction(table);
  separator->setSeparator(true);
  table->addAction(separator);
  for (const char* name : {"Action_ToggleForced", "Action_DeleteSelection"}) {
    if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) table->addAction(a);
  }
}

void MainWindow::OpenEditDialog(QDialog* dialog, const std::function<void()>& accepted) {
  // The last one stays until the next: its accepted signal runs the edit.
  delete editDialog_;
  editDialog_ = dialog;
  // Window-modal: the stream and the selection it was opened on stay as they are.
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QDialog::accepted, this, accepted);
  dialog->show();
}

void MainWindow::onRetimeClicked() {
  if (!store_.Has(0)) return;
  const SubtitleSelection rows = subtitleList->Selection();
  if (rows.empty()) return;
  auto* dialog = new RetimeDialog(store_, static_cast<int32_t>(rows.size()), this);
  OpenEditDialog(dialog, [this, dialog, rows] {
    std::optional<Retiming> r = dialog->Choice();
    if (!r) return;
    r->selection = dialog->AllSubtitles() ? AllSubtitles(store_.Count()) : rows;
    RunRetime(QStringLiteral("Retime"), *r, EditedSubtitle(r->selection));
  });
}

}  // namespace tivrano
