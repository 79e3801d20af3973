#pragma once
// The small dialogs of the Edit menu's Retime… and Move…: the choices of `retime` and `move`
// on the selected subtitles or on all of them. They only choose; the window runs the edit
// through the same edit functions as the command-line tool. OK stays disabled, with the
// reason beside it, while what is typed is no valid choice.

#include <QDialog>

#include <cstdint>
#include <optional>

#include "edit/placement.h"
#include "edit/retime.h"
#include "model/subtitle_store.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace tivrano {

// "+1.5", "-00:00:02.000": a signed time as the list shows times, in ticks.
std::optional<int64_t> ParseSignedListTime(const QString& text);

class RetimeDialog : public QDialog {
 public:
  // store gives the count and the sync points' first times; it must outlive the dialog.
  // selected: how many subtitles the list has selected.
  RetimeDialog(const SubtitleStore& store, int32_t selected, QWidget* parent = nullptr);

  // The retime chosen, without its selection; nothing while the choice is not valid.
  std::optional<Retiming> Choice() const;
  bool AllSubtitles() const;
  // Why OK is disabled; empty while the choice is valid.
  QString Problem() const;

 private:
  void BuildControls(int32_t selected);
  void ChoiceChanged();

  const SubtitleStore& store_;
  QRadioButton* selectionOption_ = nullptr;  // Option_RetimeSelection
  QRadioButton* allOption_ = nullptr;        // Option_RetimeAll
  QCheckBox* shiftCheck_ = nullptr;          // Check_Shift
  QLineEdit* shiftEdit_ = nullptr;           // Text_Shift
  QCheckBox* fpsCheck_ = nullptr;            // Check_Fps
  QComboBox* fpsFrom_ = nullptr;             // Combo_FpsFrom
  QComboBox* fpsTo_ = nullptr;               // Combo_FpsTo
  QCheckBox* syncCheck_ = nullptr;           // Check_Sync
  QSpinBox* syncFirst_ = nullptr;            // Spin_SyncFirst
  QLineEdit* syncFirstTime_ = nullptr;       // Text_SyncFirst
  QSpinBox* syncSecond_ = nullptr;           // Spin_SyncSecond
  QLineEdit* syncSecondTime_ = nullptr;      // Text_SyncSecond
  QCheckBox* minDurationCheck_ = nullptr;    // Check_MinDuration
  QSpinBox* minDuration_ = nullptr;          // Spin_MinDuration, in ms
  QCheckBox* fixOverlapsCheck_ = nullptr;    // Check_FixOverlaps
  QLabel* problemLabel_ = nullptr;           // Label_RetimeProblem
  QDialogButtonBox* buttons_ = nullptr;
};

// What Move… asks for: a move of the chosen subtitles, or a crop of the frame (of every one).
struct MoveChoice {
  MoveRequest move;
  std::optional<CropRequest> crop;
  bool all = false;
};

class MoveDialog : public QDialog {
 public:
  // frame: the frame the subtitles are placed in. selected: how many the list has selected.
  MoveDialog(PlacementFrame frame, int32_t selected, QWidget* parent = nullptr);

  std::optional<MoveChoice> Choice() const;
  QString Problem() const;

 private:
  void BuildControls(int32_t selected);
  void ChoiceChanged();

  PlacementFrame frame_;
  QRadioButton* selectionOption_ = nullptr;  // Option_MoveSelection
  QRadioButton* allOption_ = nullptr;        // Option_MoveAll
  QRadioButton* byOption_ = nullptr;         // Option_MoveBy
  QSpinBox* dx_ = nullptr;                   // Spin_MoveDx
  QSpinBox* dy_ = nullptr;                   // Spin_MoveDy
  QRadioButton* toOption_ = nullptr;         // Option_MoveTo
  QSpinBox* x_ = nullptr;                    // Spin_MoveX
  QSpinBox* y_ = nullptr;                    // Spin_MoveY
  QRadioButton* centerOption_ = nullptr;     // Option_MoveCenter
  QRadioButton* pictureOption_ = nullptr;    // Option_MoveIntoPicture
  QComboBox* ratio_ = nullptr;               // Combo_Ratio
  QRadioButton* cropOption_ = nullptr;       // Option_Crop
  QSpinBox* cropX_ = nullptr;                // Spin_CropX
  QSpinBox* cropY_ = nullptr;                // Spin_CropY
  QSpinBox* cropWidth_ = nullptr;            // Spin_CropWidth
  QSpinBox* cropHeight_ = nullptr;           // Spin_CropHeight
  QLabel* problemLabel_ = nullptr;           // Label_MoveProblem
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace tivrano
