// The subtitle list's commands: showing a row, and the edits of the selected subtitles, each
// an edit function of the stream run as one undoable step.
#include <QPushButton>

#include <algorithm>

#include "edit/forced_flag.h"
#include "edit/retime.h"
#include "edit/split_join.h"
#include "ui/controls.h"
#include "ui/edit_dialogs.h"
#include "ui/main_window.h"
#include "ui/recognized_text_box.h"
#include "ui/subtitle_list_panel.h"

namespace tivrano {

namespace {

std::string Counted(size_t n) {
  return n == 1 ? std::string("the selected subtitle") : std::to_string(n) + " selected subtitles";
}

}  // namespace

void MainWindow::ConnectSubtitleList() {
  subtitleList->chosen = [this](int32_t i) { ShowFromList(i); };
  subtitleList->shiftAsked = [this] { onShiftSelectionClicked(); };
  subtitleList->forcedAsked = [this] { onToggleForcedClicked(); };
  subtitleList->deleteAsked = [this] { onDeleteSelectionClicked(); };
  subtitleList->timeEdited = [this](int32_t i, SubtitleListModel::Column column, int64_t ticks) {
    onListTimeEdited(i, column == SubtitleListModel::kEnd, ticks);
  };
}

void MainWindow::ShowFromList(int32_t i) {
  if (!store_.Has(i) || !goToButton->isEnabled()) return;
  if (ShowForNavigation(i)) {
    prevButton->setEnabled(i > 0);
    nextButton->setEnabled(i + 1 < store_.Count());
  }
}

void MainWindow::onShiftSelectionClicked() {
  const SubtitleSelection rows = subtitleList->Selection();
  if (rows.empty()) return;
  const std::string answer = ui_.InputBox(
      "Shift " + Counted(rows.size()) + " by (+ or - hh:mm:ss.mmm):", "Shift subtitles",
      "+00:00:01.000");
  if (answer.empty()) return;
  const std::optional<int64_t> shift = ParseSignedListTime(QString::fromStdString(answer));
  if (!shift) {
    ui_.Message("Illegal time!");
    return;
  }
  Retiming r;
  r.selection = rows;
  r.shift = *shift;
  RunRetime(QStringLiteral("Shift"), r, EditedSubtitle(rows));
}

// Forced for all of the selection unless all of it is forced already, then not forced.
void MainWindow::onToggleForcedClicked() {
  const SubtitleSelection rows = subtitleList->Selection();
  if (rows.empty()) return;
  const bool allForced = std::all_of(
      rows.begin(), rows.end(), [this](int32_t i) { return store_.Has(i) && store_[i].forced; });
  ForcedResult result;
  RecordEdit(QStringLiteral("Forced"), EditedSubtitle(rows), [&] {
    result = SetForced(store_, rows, !allForced);
    return result.ok && result.changed > 0;
  });
  if (!result.ok) ui_.Message(result.error);
}

void MainWindow::onDeleteSelectionClicked() {
  const SubtitleSelection rows = subtitleList->Selection();
  if (rows.empty()) return;
  StreamEditResult result;
  RecordEdit(QStringLiteral("Delete"), rows.front(), [&] {
    result = KeepSubtitles(store_, SubtitlesExcept(rows, store_.Count()));
    return result.ok;
  });
  if (!result.ok) ui_.Message(result.error);
}

void MainWindow::onListTimeEdited(int32_t i, bool end, int64_t ticks) {
  if (!store_.Has(i)) return;
  Retiming r;
  r.selection = {i};
  if (end) {
    r.stop = ticks;
  } else {
    r.shift = ticks - store_[i].start;
  }
  RunRetime(end ? QStringLiteral("End time") : QStringLiteral("Start time"), r, i);
}

int32_t MainWindow::EditedSubtitle(const SubtitleSelection& rows) const {
  const int32_t shown = current_.OnView(store_);
  return std::binary_search(rows.begin(), rows.end(), shown) ? shown : rows.front();
}

void MainWindow::RunRetime(const QString& name, const Retiming& retiming, int32_t subtitle) {
  RetimeResult result;
  RecordEdit(name, subtitle, [&] {
    result = Retime(store_, retiming);
    return result.ok;
  });
  if (!result.ok) ui_.Message(result.error);
  for (const std::string& w : result.warnings) ui_.Message(w);
}

void MainWindow::StreamEdited(int32_t subtitle) {
  const int32_t count = store_.Count();
  subtitleList->Reload();
  // Subtitles gone or added: the text read no longer lines up with them.
  if (recognizedText->Holds() && recognizedText->Count() != static_cast<size_t>(count)) {
    recognizedText->Release();
    LayOut();
  }
  goToButton->setEnabled(count >= 1);
  ShowSubCount();
  // The subtitle edited, else the one on view, else (the one on view went with the last rows)
  // the new last one.
  const int32_t onView = current_.OnView(store_);
  const int32_t i = store_.Has(subtitle) ? subtitle : onView >= 0 ? onView : count - 1;
  if (i < 0) {
    // Every subtitle deleted: nothing to show or step to, and the undo keys still act.
    current_.Set(-1);
    prevButton->setEnabled(false);
    nextButton->setEnabled(false);
    return;
  }
  ShowFromList(i);
  update();
}

}  // namespace tivrano
