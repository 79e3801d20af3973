#pragma once
// The colour controls of the window: the row of sixteen palette swatches (Label1_0..15) and
// the column of colour and opacity pickers (ImageCombo1..4, Combo1_0..3).

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>

#include "edit/assignment.h"
#include "model/picture.h"
#include "palette/palette.h"
#include "render/view.h"

class QComboBox;

namespace tivrano {

// 16x16 swatch icon: black outline (1,1)-(14,14), fill (2,2)-(13,13) in rgb (an RGB word), the
// outer ring transparent.
QImage MakeSwatchImage(uint32_t rgb);

// One palette swatch: a plain coloured label that answers a left click, or Space while it
// has the keyboard focus. A disabled swatch is drawn hatched so that it does not pass for
// an editable one.
class Swatch : public QLabel {
 public:
  Swatch(int index, QWidget* parent);
  std::function<void(int)> clicked;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int index_;
};

// The palette row: sixteen swatches 24 pixels apart; a click on one asks for its colour.
// For a picture with its own palette the row shows the entries it uses instead.
class SwatchPanel : public QWidget {
 public:
  explicit SwatchPanel(QWidget* parent);
  // Shows the sixteen colours of the DVD palette.
  void Refresh(const Palette& palette);
  // Shows the first sixteen entries the picture uses, each with its index, colour and opacity
  // in its tooltip; the swatches left over are hidden.
  void ShowEntries(const Picture& picture);
  // Why the swatches are disabled (empty while they edit the DVD palette): every tooltip says it.
  void SetExplanation(const QString& why);
  void SetSwatchesEnabled(bool on);
  QLabel* At(int k) const { return swatches_[static_cast<size_t>(k)]; }
  std::function<void(int)> clicked;  // the index of the swatch clicked

 private:
  void SetColour(size_t k, int r, int g, int b);
  void ApplyTips();

  std::array<Swatch*, 16> swatches_{};
  std::array<QString, 16> entryTexts_;  // empty while the DVD palette shows
  QString why_;
};

// The "Colors" and "Opacities" column: per pixel value 1-4 a palette entry and an opacity.
class PickerPanel : public QWidget {
 public:
  explicit PickerPanel(QWidget* parent);
  // Fills the colour pickers with the sixteen entries "0".."F".
  void Fill();
  // The swatch icons of the colour pickers' items.
  void RefreshIcons(const Palette& palette);
  PickerValues Values() const;
  QComboBox* ColorPicker(int k) const { return colorPickers_[static_cast<size_t>(k)]; }
  QComboBox* OpacityPicker(int k) const { return opacityPickers_[static_cast<size_t>(k)]; }
  // Puts the values of the subtitle on show into the pickers.
  void Show(const ShownValues& s);
  void SetPickersEnabled(bool on);
  // Empties the pickers while a stream of another kind is on view, keeping their values for
  // ShowKept, which puts them back when a DVD stream returns. Neither counts as a move.
  void ShowNothing();
  void ShowKept();
  std::function<void()> changed;  // any picker moved

 private:
  bool blank_ = false;
  std::array<int, 8> kept_{};  // the colour then the opacity pickers' indices
  std::array<QComboBox*, 4> colorPickers_{};
  std::array<QComboBox*, 4> opacityPickers_{};
};

}  // namespace tivrano
