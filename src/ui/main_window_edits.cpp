// The window's edits of the stream: undo and redo of Set for actual, Set for all and the
// The window's edits of the stream: undo and redo of Set for actual, Set for all, the list's
// edits and the palette's changes, the "*" of unsaved edits in the title, and the question
// before they would be lost.
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <vector>

#include "edit/assignment.h"
#include "stream/loader.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/subtitle_list_panel.h"

namespace tivrano {

// The bytes one edit changed, before and after. Edits never change a length, so the
// positions stay valid for as long as the stream stays loaded.
class MainWindow::ByteEdit : public QUndoCommand {
 public:
  struct Change {
    size_t pos;
    uint8_t before;
    uint8_t after;
  };
  ByteEdit(MainWindow& window, const QString& name, std::vector<Change> changes, int32_t subtitle)
      : QUndoCommand(name), window_(window), changes_(std::move(changes)), subtitle_(subtitle) {}

  void undo() override { Apply(false); }
  void redo() override {
    // Pushed after the edit was made: the bytes are already there.
    if (first_) {
      first_ = false;
      return;
    }
    Apply(true);
  }

 private:
  void Apply(bool after) {
    FileImage& bytes = window_.store_.bytes;
    for (const Change& c : changes_) {
      if (c.pos < bytes.size()) bytes[c.pos] = after ? c.after : c.before;
    }
    window_.EditApplied(subtitle_);
  }

  MainWindow& window_;
  std::vector<Change> changes_;
  int32_t subtitle_;  // on view when the edit was made
  bool first_ = true;
};

// The store before and after an edit that read it again: undo and redo swap them.
class MainWindow::StoreEdit : public QUndoCommand {
 public:
  StoreEdit(MainWindow& window, const QString& name, SubtitleStore other, int32_t subtitle)
      : QUndoCommand(name), window_(window), other_(std::move(other)), subtitle_(subtitle) {}

  void undo() override { Swap(); }
  void redo() override {
    if (first_) {
      first_ = false;
      return;
    }
    Swap();
  }

 private:
  void Swap() {
    std::swap(window_.store_, other_);
    RefreshColorUsage(window_.store_);
    window_.StreamEdited(subtitle_);
  }

  MainWindow& window_;
  SubtitleStore other_;
  int32_t subtitle_;
  bool first_ = true;
};

void MainWindow::RecordEdit(const QString& name, int32_t subtitle,
                            const std::function<bool()>& edit) {
  SubtitleStore before = store_;
  if (!edit()) return;
  RefreshColorUsage(store_);
  undo_.push(new StoreEdit(*this, name, std::move(before), subtitle));
  StreamEdited(subtitle);
}

// The swatch colours before and after a palette load or a swatch's new colour: a save in
// VobSub writes them and every subtitle is drawn in them, so they are edits as well.
class MainWindow::PaletteEdit : public QUndoCommand {
 public:
  struct Colours {
    Palette palette;
    std::optional<YccPalette> read;  // what the last palette load read
  };
  PaletteEdit(MainWindow& window, const QString& name, Colours before, Colours after,
              int32_t subtitle)
      : QUndoCommand(name), window_(window), before_(before), after_(after), subtitle_(subtitle) {}

  void undo() override { Apply(before_); }
  void redo() override {
    // Pushed after the change was made.
    if (first_) {
      first_ = false;
      return;
    }
    Apply(after_);
  }

 private:
  void Apply(const Colours& c) {
    window_.view_.palette = c.palette;
    window_.paletteRead_ = c.read;
    window_.PaletteApplied(subtitle_);
  }

  MainWindow& window_;
  Colours before_, after_;
  int32_t subtitle_;  // on view when the colours were changed
  bool first_ = true;
};

void MainWindow::RecordPaletteEdit(const QString& name, const std::function<void()>& edit) {
  const PaletteEdit::Colours before{view_.palette, paletteRead_};
  edit();
  PaletteApplied(-1);
  if (view_.palette == before.palette && paletteRead_ == before.read) return;
  undo_.push(
      new PaletteEdit(*this, name, before, {view_.palette, paletteRead_}, current_.OnView(store_)));
}

void MainWindow::PaletteApplied(int32_t subtitle) {
  RefreshSwatches();
  if (!ShowEditedSubtitle(subtitle)) onResetClicked();
}

bool MainWindow::ShowEditedSubtitle(int32_t subtitle) {
  if (!store_.HasEntry(subtitle)) return false;
  GoToSubtitle(subtitle + 1);  // with the list's row and Prev and Next, as GoTo shows it
  return true;
}

void MainWindow::RecordEdit(const QString& name, const std::function<void()>& edit) {
  const std::vector<uint8_t> before = store_.bytes.ToVector();
  edit();
  const FileImage& after = store_.bytes;
  std::vector<ByteEdit::Change> changes;
  for (size_t k = 0; k < before.size() && k < after.size(); ++k) {
    if (before[k] != after[k]) changes.push_back({k, before[k], after[k]});
  }
  if (changes.empty()) return;
  RefreshColorUsage(store_);
  subtitleList->ColoursChanged();
  undo_.push(new ByteEdit(*this, name, std::move(changes), current_.OnView(store_)));
  ShowStatus();
}

void MainWindow::EditApplied(int32_t subtitle) {
  RefreshColorUsage(store_);
  ShowStatus();
  subtitleList->ColoursChanged();
  if (ShowEditedSubtitle(subtitle)) return;
  const int32_t i = current_.OnView(store_);
  if (i < 0) return;
  if (!ShowPrimary(i)) {
    ui_.Message(kMsgConvertError);
    current_.SetFailed();
  }
  update();
}

// The palette buttons are enabled exactly while the primary stream and its colours may be
// changed (not over a secondary stream): where Reset is, for a PGS stream's list edits too,
// and before any stream is loaded, where only palette changes can be undone.
void MainWindow::UndoEdit() {
  if (loadPaletteButton->isEnabled() && undo_.canUndo()) undo_.undo();
}

void MainWindow::RedoEdit() {
  if (loadPaletteButton->isEnabled() && undo_.canRedo()) undo_.redo();
}

// "film.sup* - Tivrano" while the stream has unsaved edits.
void MainWindow::ShowTitle() {
  const QString file = QFileInfo(fileNameEdit->text()).fileName();
  setWindowTitle(file.isEmpty() ? QStringLiteral("Tivrano[*]")
                                : file + QStringLiteral("[*] - Tivrano"));
  setWindowModified(!undo_.isClean());
}

bool MainWindow::MayDropEdits() {
  if (undo_.isClean()) return true;
  const std::string path = fileNameEdit->text().toStdString();
  const std::string name =
      path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  switch (ui_.Message("Save changes to " + name + "?", MsgButtons::SaveDiscardCancel,
                      MsgIcon::Exclamation)) {
    case MsgAnswer::Save: return SaveSup();
    case MsgAnswer::Discard: return true;
    default: return false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (MayDropEdits()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace tivrano
