// The Edit menu's commands over the stream, as retime, move, forced, keep and delete run them
// on the command line: Retime… and Move… through their dialogs, the forced flag set or
// cleared on the selection, the forced subtitles kept alone or deleted. Each is one
// undoable edit; the edit layer's refusals are shown as it words them.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTableView>

#include <algorithm>

#include "edit/forced_flag.h"
#include "edit/placement.h"
#include "edit/retime.h"
#include "edit/split_join.h"
#include "ui/edit_dialogs.h"
#include "ui/main_window.h"
#include "ui/subtitle_list_panel.h"

namespace tivrano {

namespace {

std::string Counted(int32_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

void MainWindow::BuildEditCommands(QMenu* edit) {
  // Enabled while the list's edits are: a stream loaded, no secondary over it.
  auto* follow = subtitleList->findChild<QAbstractButton*>(QStringLiteral("List_Forced"));
  auto command = [&](const char* name, const QString& text, std::function<void()> run) {
    return FollowingAction(follow, name, text, std::move(run));
  };
  QAction* retime =
      command("Action_Retime", QStringLiteral("Re&time…"), [this] { onRetimeClicked(); });
  retime->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  QAction* move = command("Action_Move", QStringLiteral("&Move…"), [this] { onMoveClicked(); });
  move->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  QAction* setForced = command("Action_SetForced", QStringLiteral("Set forc&ed"),
                               [this] { SetForcedOfSelection(true); });
  QAction* clearForced = command("Action_ClearForced", QStringLiteral("&Clear forced"),
                                 [this] { SetForcedOfSelection(false); });
  QAction* keepForced = command("Action_KeepForcedOnly", QStringLiteral("&Keep forced only"),
                                [this] { KeepForced(true); });
  QAction* deleteForced = command("Action_DeleteForced", QStringLiteral("Delete f&orced"),
                                  [this] { KeepForced(false); });
  edit->addActions({retime, move});
  edit->addSeparator();
  edit->addActions({setForced, clearForced, keepForced, deleteForced});

  // The list's own menu: the edits of its selection.
  QTableView* table = subtitleList->Table();
  table->setContextMenuPolicy(Qt::ActionsContextMenu);
  table->addActions({retime, move});
  auto* separator = new QAction(table);
  separator->setSeparator(true);
  table->addAction(separator);
  table->addActions({setForced, clearForced});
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

PlacementFrame MainWindow::PlacementFrameOfView() const {
  // A PGS stream says its own frame; a DVD one is placed in the frame it is viewed in.
  if (!store_.IsDvd() && store_.frame.width > 0 && store_.frame.height > 0)
    return {store_.frame.width, store_.frame.height};
  return {view_.frame.Width(), view_.frame.Height()};
}

void MainWindow::onMoveClicked() {
  if (!store_.Has(0)) return;
  const SubtitleSelection rows = subtitleList->Selection();
  if (rows.empty()) return;
  auto* dialog = new MoveDialog(PlacementFrameOfView(), static_cast<int32_t>(rows.size()), this);
  OpenEditDialog(dialog, [this, dialog, rows] {
    if (const std::optional<MoveChoice> c = dialog->Choice())
      RunMove(*c, c->all ? AllSubtitles(store_.Count()) : rows);
  });
}

void MainWindow::RunMove(const MoveChoice& choice, const SubtitleSelection& rows) {
  const PlacementFrame frame = PlacementFrameOfView();
  PlacementResult result;
  RecordEdit(choice.crop ? QStringLiteral("Crop") : QStringLiteral("Move"), EditedSubtitle(rows),
             [&] {
               result = choice.crop ? CropFrame(store_, *choice.crop, frame)
                                    : MoveSubtitles(store_, rows, choice.move, frame);
               return result.ok && (result.moved > 0 || choice.crop);
             });
  if (!result.ok) {
    ui_.Message(result.error);
    return;
  }
  // What the move could not do as asked: the frame's edge held the picture back.
  std::string said;
  if (result.cut > 0) said = Counted(result.cut, "subtitle") + " cut to the frame";
  if (result.clamped > 0)
    said += (said.empty() ? "" : ", ") + Counted(result.clamped, "subtitle") +
            " kept at the frame's edge";
  if (!said.empty()) ui_.Message(said);
}

void MainWindow::SetForcedOfSelection(bool forced) {
  const SubtitleSelection rows = subtitleList->Selection();
  if (rows.empty()) return;
  ForcedResult result;
  RecordEdit(forced ? QStringLiteral("Set forced") : QStringLiteral("Clear forced"),
             EditedSubtitle(rows), [&] {
               result = SetForced(store_, rows, forced);
               return result.ok && result.changed > 0;
             });
  if (!result.ok) ui_.Message(result.error);
}

// Keep forced only (forced) or Delete forced: the other subtitles dropped, as keep
// --forced-only and keep --not-forced drop them.
void MainWindow::KeepForced(bool forced) {
  if (ForcedSubtitles(store_, true).empty()) {
    ui_.Message("No subtitle is forced.");
    return;
  }
  const SubtitleSelection kept = ForcedSubtitles(store_, forced);
  // The one on view where it stays, else the next one kept.
  const int32_t shown = std::max(0, current_.OnView(store_));
  const auto place = std::lower_bound(kept.begin(), kept.end(), shown) - kept.begin();
  StreamEditResult result;
  RecordEdit(forced ? QStringLiteral("Keep forced only") : QStringLiteral("Delete forced"),
             static_cast<int32_t>(place), [&] {
               result = KeepSubtitles(store_, kept);
               return result.ok;
             });
  if (!result.ok) ui_.Message(result.error);
}

}  // namespace tivrano
