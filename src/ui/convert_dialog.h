#pragma once
// The choices of Convert… (those of convert --to: the kind, the frame and the aspect, for DVD
// the classic thresholds and the full frame) over the subtitle on view before and after. The
// after picture is made by the conversion's own steps for that one subtitle, so it is what the
// written stream shows (in a DVD stream its colours may come from a palette shared with the
// others). The dialog only chooses: the window writes.

#include <QDialog>
#include <QSize>

#include <cstdint>

#include "convert/converted_stream.h"
#include "model/picture.h"
#include "model/subtitle_store.h"
#include "palette/palette.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace tivrano {

class ConvertDialog : public QDialog {
 public:
  // store and palette (a DVD stream's colours) must outlive the dialog. current: the subtitle
  // on view (-1: the first). viewFrame: the frame a stream that does not say its own (DVD SUP)
  // is drawn on.
  ConvertDialog(const SubtitleStore& store, const Palette& palette, int32_t current,
                FrameDimensions viewFrame, QWidget* parent = nullptr);

  ConversionChoice Choice() const;
  // The preview: the subtitle shown, at its place in the source frame and in the target frame
  // (empty where it could not be converted: the dialog says why).
  int32_t Shown() const { return shown_; }
  const Picture& Before() const { return before_; }
  const Picture& After() const { return after_; }
  FrameDimensions BeforeFrame() const;
  FrameDimensions AfterFrame() const;

 private:
  void BuildControls();
  void FillFrames();
  void ChoiceChanged();
  void UpdatePreview();
  DvdAspect Aspect() const;
  // The frame's picture as a viewer sees it: a DVD frame at the aspect chosen.
  double DisplayAspect(FrameDimensions frame) const;
  // The whole frame in view, as wide as the preview; in detail the part of it where the
  // subtitle was, magnified to detailSize (the same for both, so that they compare).
  void ShowPicture(QLabel* view, QLabel* detail, const Picture& picture, FrameDimensions frame,
                   const PlaceRect& part, QSize detailSize) const;

  const SubtitleStore& store_;
  const Palette& palette_;
  FrameDimensions viewFrame_;
  int32_t shown_ = 0;
  Picture before_, after_;

  QComboBox* kindCombo_ = nullptr;
  QComboBox* frameCombo_ = nullptr;
  QComboBox* aspectCombo_ = nullptr;
  QCheckBox* thresholdCheck_ = nullptr;
  QSpinBox* alphaSpin_ = nullptr;
  QSpinBox* lightSpin_ = nullptr;
  QSpinBox* darkSpin_ = nullptr;
  QCheckBox* fullFrameCheck_ = nullptr;
  QLabel* beforeCaption_ = nullptr;
  QLabel* afterCaption_ = nullptr;
  QLabel* beforeView_ = nullptr;
  QLabel* afterView_ = nullptr;
  QLabel* beforeDetail_ = nullptr;
  QLabel* afterDetail_ = nullptr;
  QLabel* problemLabel_ = nullptr;
};

}  // namespace tivrano
