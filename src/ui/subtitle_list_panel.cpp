#include "ui/subtitle_list_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/subtitle_list_delegate.h"

namespace tivrano {

SubtitleListPanel::SubtitleListPanel(const SubtitleStore& store, const Palette& palette,
                                     QWidget* parent)
    : QWidget(parent), model_(new SubtitleListModel(store, palette, this)) {
  setObjectName(QStringLiteral("SubtitleListPanel"));
  // The edit runs after the view has closed its editor: it reads the store again.
  model_->timeEdited = [this](int32_t i, SubtitleListModel::Column column, int64_t ticks) {
    if (!timeEdited) return false;
    QTimer::singleShot(0, this, [this, i, column, ticks] { timeEdited(i, column, ticks); });
    return true;
  };
  BuildTable();
  BuildButtons();
  SetEditingEnabled(false);
}

void SubtitleListPanel::BuildTable() {
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("List_Subtitles"));
  table_->setModel(model_);
  table_->setItemDelegate(new SubtitleListDelegate(table_));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  table_->setWordWrap(false);
  table_->setTabKeyNavigation(false);  // Tab goes on to the next control
  table_->setIconSize(QSize(SubtitleListModel::kPictureWidth, SubtitleListModel::kPictureHeight));
  // Fixed rows and columns: nothing is measured over the whole stream.
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(
      std::max(SubtitleListModel::kPictureHeight + 4, fontMetrics().height() + 6));
  QHeaderView* columns = table_->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setStretchLastSection(true);
  // Rows are selected whole and columns never, so the header shows nothing of the selection:
  // with a selection of its own, a step to the next subtitle does not repaint it.
  columns->setHighlightSections(false);
  columns->setSelectionModel(new QItemSelectionModel(model_, columns));
  const QFontMetrics fm = table_->fontMetrics();
  const int pad = 8;
  const int time = fm.horizontalAdvance(QStringLiteral("00:00:00.000")) + pad;
  table_->setColumnWidth(SubtitleListModel::kNumber,
                         fm.horizontalAdvance(QStringLiteral("100000")) + pad);
  table_->setColumnWidth(SubtitleListModel::kStart, time);
  table_->setColumnWidth(SubtitleListModel::kEnd, time);
  table_->setColumnWidth(SubtitleListModel::kDuration,
                         fm.horizontalAdvance(QStringLiteral("Duration")) + pad);
  table_->setColumnWidth(SubtitleListModel::kForced,
                         fm.horizontalAdvance(QStringLiteral("Forced")) + pad);
  table_->setColumnWidth(SubtitleListModel::kSize,
                         fm.horizontalAdvance(QStringLiteral("1920x1080")) + pad);
  table_->setColumnWidth(SubtitleListModel::kPicture, SubtitleListModel::kPictureWidth + 8);
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) { CurrentRowChanged(now.row()); });
}

void SubtitleListPanel::BuildButtons() {
  auto button = [this](const char* name, const QString& caption, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(tip);
    return b;
  };
  shiftButton_ = button("List_Shift", QStringLiteral("Shift…"),
                        QStringLiteral("Shift the selected subtitles by a time"));
  forcedButton_ = button("List_Forced", QStringLiteral("Forced"),
                         QStringLiteral("Toggle the forced flag of the selected subtitles (F)"));
  deleteButton_ = button("List_Delete", QStringLiteral("Delete"),
                         QStringLiteral("Delete the selected subtitles (Del)"));
  connect(shiftButton_, &QToolButton::clicked, this, [this] {
    if (shiftAsked) shiftAsked();
  });
  connect(forcedButton_, &QToolButton::clicked, this, [this] {
    if (forcedAsked) forcedAsked();
  });
  connect(deleteButton_, &QToolButton::clicked, this, [this] {
    if (deleteAsked) deleteAsked();
  });
  // Keys of the list alone; an open cell editor takes its own keys first.
  auto key = [this](const QKeySequence& k, QToolButton* b) {
    auto* s = new QShortcut(k, table_);
    s->setContext(Qt::WidgetShortcut);
    connect(s, &QShortcut::activated, b, [b] {
      if (b->isEnabled()) b->click();
    });
  };
  key(QKeySequence(Qt::Key_Delete), deleteButton_);
  key(QKeySequence(Qt::Key_F), forcedButton_);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(shiftButton_);
  row->addWidget(forcedButton_);
  row->addWidget(deleteButton_);
  row->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(table_);
  layout->addLayout(row);
}

std::vector<QWidget*> SubtitleListPanel::TabOrder() const {
  return {table_, shiftButton_, forcedButton_, deleteButton_};
}

void SubtitleListPanel::SetEditingEnabled(bool on) {
  // A button whose edit the window does not run stays disabled.
  shiftButton_->setEnabled(on && shiftAsked != nullptr);
  forcedButton_->setEnabled(on && forcedAsked != nullptr);
  deleteButton_->setEnabled(on && deleteAsked != nullptr);
  table_->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

void SubtitleListPanel::CurrentRowChanged(int row) {
  if (following_ || row < 0 || !chosen) return;
  // The view selects the row after this (a Ctrl click toggles it): the window's answer must
  // leave the selection to it.
  choosing_ = true;
  chosen(row);
  choosing_ = false;
}

void SubtitleListPanel::Reload() {
  const SubtitleSelection kept = Selection();
  const int32_t current = table_->currentIndex().row();
  following_ = true;
  model_->Reload();
  following_ = false;
  Select(kept, current);
}

void SubtitleListPanel::Select(const SubtitleSelection& rows, int32_t current) {
  following_ = true;
  // One range per run of rows: Qt's selection answers in time growing with its ranges, and a
  // range per row of a whole stream selected makes every question of it as long as the stream.
  QItemSelection selection;
  const int last = model_->columnCount() - 1;
  const int32_t count = model_->rowCount();
  for (size_t k = 0; k < rows.size(); ++k) {
    const int32_t first = rows[k];
    while (k + 1 < rows.size() && rows[k + 1] == rows[k] + 1) ++k;
    const int32_t end = std::min(rows[k], count - 1);
    if (first >= 0 && first <= end)
      selection.append(QItemSelectionRange(model_->index(first, 0), model_->index(end, last)));
  }
  QItemSelectionModel* s = table_->selectionModel();
  if (current >= 0 && current < model_->rowCount())
    s->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
  s->select(selection, QItemSelectionModel::ClearAndSelect);
  following_ = false;
}

void SubtitleListPanel::Follow(int32_t index) {
  if (choosing_ || index < 0 || index >= model_->rowCount()) return;
  const QModelIndex row = model_->index(index, 0);
  QItemSelectionModel* s = table_->selectionModel();
  following_ = true;
  if (s->isRowSelected(index, {})) {
    s->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
  } else {
    s->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  following_ = false;
  table_->scrollTo(row);
}

SubtitleSelection SubtitleListPanel::Selection() const {
  // Rows are selected whole: the rows of the ranges, read without asking of each row whether
  // it is selected (which goes through every range).
  SubtitleSelection rows;
  for (const QItemSelectionRange& range : table_->selectionModel()->selection()) {
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const int32_t current = table_->currentIndex().row();
  if (rows.empty() && current >= 0) rows.push_back(current);
  return rows;
}

}  // namespace tivrano
