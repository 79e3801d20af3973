#pragma once
// The subtitle list beside the view (List_Subtitles): a row per subtitle, the one on view
// current and selected. Clicks and keys in it choose the subtitle to show, several may be
// selected for an edit, and Start and End are edited in place. The panel knows no window:
// what the user asks for goes out through its callbacks, and the window tells it which
// subtitle is on view (Follow) and when the stream changed (Reload).
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "edit/subtitle_range.h"
#include "ui/subtitle_list_model.h"

class QTableView;
class QToolButton;

namespace tivrano {

class SubtitleListPanel : public QWidget {
 public:
  SubtitleListPanel(const SubtitleStore& store, const Palette& palette, QWidget* parent);

  // The store was loaded or edited: the rows are read again, the selection kept where its
  // subtitles still are.
  void Reload();
  void ColoursChanged() { model_->ColoursChanged(); }
  // Subtitle index is on view (-1: none): it becomes the current row. A row already in the
  // selection keeps the selection, so that showing one of them does not drop the others.
  void Follow(int32_t index);

  // The selected subtitles, ascending; the current one alone when none is selected.
  SubtitleSelection Selection() const;
  void Select(const SubtitleSelection& rows, int32_t current);
  // The edit buttons and keys, while the stream may be edited.
  void SetEditingEnabled(bool on);

  // The user made subtitle index current (a click, the arrow keys).
  std::function<void(int32_t index)> chosen;
  // A time typed into a Start or End cell.
  std::function<void(int32_t index, SubtitleListModel::Column column, int64_t ticks)> timeEdited;
  // The edits of the selection: Shift…, Forced, Delete (and their keys).
  std::function<void()> shiftAsked;
  std::function<void()> forcedAsked;
  std::function<void()> deleteAsked;

  QTableView* Table() const { return table_; }
  // The table, then the edit buttons: the window's tab order takes them in this order.
  std::vector<QWidget*> TabOrder() const;

 private:
  void BuildTable();
  void BuildButtons();
  void CurrentRowChanged(int row);

  SubtitleListModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QToolButton* shiftButton_ = nullptr;   // List_Shift
  QToolButton* forcedButton_ = nullptr;  // List_Forced
  QToolButton* deleteButton_ = nullptr;  // List_Delete
  bool following_ = false;               // the window moves the current row: no chosen
  bool choosing_ = false;                // the user moved it: the window follows, not the list
};

}  // namespace tivrano
