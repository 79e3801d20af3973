/*
 * Builds the swatch row and the picker column and moves colours and opacities in and out of them.
 * A click or Space on a Swatch calls its callback, which SwatchPanel passes on with the swatch's
 * index; a combo box whose index moves calls PickerPanel's changed. The colour pickers start
 * without items, so Fill has to run before RefreshIcons or Show can affect them. ShowNothing and
 * ShowKept work as a pair over blank_ and kept_.
 */
#include "ui/picker_panel.h"

#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

#include "palette/color_match.h"
#include "platform/text_helpers.h"
#include "ui/controls.h"

namespace tivrano {

namespace {

// The panels sit where the controls stood on the window: positions below are the window's.
constexpr QPoint kSwatchOrigin(72, 40);
constexpr QPoint kPickerOrigin(736, 160);

}  // namespace

QImage MakeSwatchImage(uint32_t rgb) {
  QImage img(16, 16, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so the ring the loops skip (rows and columns 0 and 15)
  // has to be cleared here.
  img.fill(0u);
  const uint32_t fill = GetARGBColor(rgb, 15);
  for (int y = 1; y <= 14; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 1; x <= 14; ++x) {
      const bool outline = x == 1 || x == 14 || y == 1 || y == 14;
      row[x] = outline ? 0xFF000000u : fill;
    }
  }
  return img;
}

Swatch::Swatch(int index, QWidget* parent) : QLabel(parent), index_(index) {
  // A QLabel takes no focus by default; without this Space would not reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
}

void Swatch::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && isEnabled()) {
    if (clicked) clicked(index_);
    return;
  }
  QLabel::keyPressEvent(event);
}

void Swatch::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter p(this);
  if (!isEnabled()) {
    // Washed out and hatched: the colour stays recognisable, the swatch reads as inactive.
    const QColor window = palette().color(QPalette::Disabled, QPalette::Button);
    QColor wash = window;
    wash.setAlpha(150);
    p.fillRect(rect(), wash);
    p.fillRect(rect(),
               QBrush(palette().color(QPalette::Disabled, QPalette::WindowText), Qt::BDiagPattern));
  }
  if (hasFocus()) {
    // Black and white so that the frame shows on any palette colour.
    p.setPen(QPen(Qt::white, 1));
    // A one-pixel pen draws a rectangle one pixel wider and taller than its size: on a 17x17
    // swatch this frame runs from 0 to 16, the inner one below from 2 to 14.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}

void Swatch::mouseReleaseEvent(QMouseEvent* event) {
  // The swatch pressed also gets a release made outside it, so the position is tested: dragging
  // off before letting go cancels the click.
  if (event->button() == Qt::LeftButton && isEnabled() &&
      rect().contains(event->position().toPoint())) {
    if (clicked) clicked(index_);
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

SwatchPanel::SwatchPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SwatchPanel"));
  setGeometry(kSwatchOrigin.x(), kSwatchOrigin.y(), 24 * 15 + 17, 17);
  for (int k = 0; k < 16; ++k) {
    auto* swatch = new Swatch(k, this);
    swatch->setObjectName(QStringLiteral("Label1_%1").arg(k));
    swatch->setToolTip(QStringLiteral("Click color to edit"));
    // SetColour changes just the palette's Window role, which shows because the label fills its
    // background with it.
    swatch->setAutoFillBackground(true);
    swatch->setGeometry(24 * k, 0, 17, 17);
    swatch->clicked = [this](int index) {
      if (clicked) clicked(index);
    };
    swatches_[static_cast<size_t>(k)] = swatch;
  }
}

void SwatchPanel::SetColour(size_t k, int r, int g, int b) {
  QPalette pal = swatches_[k]->palette();
  pal.setColor(QPalette::Window, QColor(r, g, b));
  swatches_[k]->setPalette(pal);
}

void SwatchPanel::Refresh(const Palette& palette) {
  for (size_t k = 0; k < 16; ++k) {
    // Red is in the low byte here: 0x0000FF gives (255, 0, 0). The picture's words in ShowEntries
    // have red in bits 16 to 23 instead.
    const uint32_t rgb = palette.Colors[k];
    SetColour(k, static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
              static_cast<int>((rgb >> 16) & 0xFF));
    swatches_[k]->setVisible(true);
    entryTexts_[k].clear();
  }
  ApplyTips();
}

void SwatchPanel::ShowEntries(const Picture& picture) {
  const std::vector<uint8_t> used = UsedEntries(picture);
  for (size_t k = 0; k < 16; ++k) {
    entryTexts_[k].clear();
    swatches_[k]->setVisible(k < used.size());
    if (k >= used.size()) continue;
    const ArgbWord w = picture.palette[used[k]];
    SetColour(k, static_cast<int>((w >> 16) & 0xFF), static_cast<int>((w >> 8) & 0xFF),
              static_cast<int>(w & 0xFF));
    // The mask drops the alpha and the padding keeps leading zeros: 0x80000A0B reads as 000A0B.
    const QString rgb = QString::number(w & 0xFFFFFFu, 16).rightJustified(6, QLatin1Char('0'));
    entryTexts_[k] =
        QStringLiteral("index %1: #%2, opacity %3").arg(used[k]).arg(rgb.toUpper()).arg(AlphaOf(w));
  }
  ApplyTips();
}

void SwatchPanel::SetExplanation(const QString& why) {
  why_ = why;
  setToolTip(why);
  ApplyTips();
}

// Entry texts and explanation change independently, so both setters end here. With both present
// the explanation goes on a second line; with neither, the editing hint returns.
void SwatchPanel::ApplyTips() {
  for (size_t k = 0; k < 16; ++k) {
    const QString& entry = entryTexts_[k];
    if (entry.isEmpty())
      swatches_[k]->setToolTip(why_.isEmpty() ? QStringLiteral("Click color to edit") : why_);
    else
      swatches_[k]->setToolTip(why_.isEmpty() ? entry : entry + QLatin1Char('\n') + why_);
  }
}

void SwatchPanel::SetSwatchesEnabled(bool on) {
  for (Swatch* s : swatches_) s->setEnabled(on);
}

PickerPanel::PickerPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PickerPanel"));
  setGeometry(kPickerOrigin.x(), kPickerOrigin.y(), 89, 233);
  // Subtracting the origin turns window positions into panel ones: the first colour picker lands
  // at (752 - 736, 176 - 160) = (16, 16).
  const int x0 = kPickerOrigin.x();
  const int y0 = kPickerOrigin.y();
  Caption(this, "Label8", QStringLiteral("Colors"), 752 - x0, 160 - y0);
  const char* colorLabels[4] = {"Label2", "Label6", "Label7", "Label9"};
  const char* opacityLabels[4] = {"Label17", "Label16", "Label15", "Label14"};
  Caption(this, "Label3", QStringLiteral("Opacities"), 744 - x0, 280 - y0);
  for (int k = 0; k < 4; ++k) {
    const auto idx = static_cast<size_t>(k);
    Caption(this, colorLabels[k], QString::number(k + 1), 736 - x0, 180 + 24 * k - y0);
    auto* picker = new QComboBox(this);
    picker->setObjectName(QStringLiteral("ImageCombo%1").arg(k + 1));
    picker->setIconSize(QSize(16, 16));
    picker->setGeometry(752 - x0, 176 + 24 * k - y0, 57, 22);
    colorPickers_[idx] = picker;

    Caption(this, opacityLabels[k], QString::number(k + 1), 736 - x0, 300 + 24 * k - y0);
    auto* opacity = new QComboBox(this);
    opacity->setObjectName(QStringLiteral("Combo1_%1").arg(k));
    opacity->setEditable(false);
    for (int v = 0; v < 16; ++v) opacity->addItem(QString(QLatin1Char(HexDigitChar(v))));
    opacity->setGeometry(760 - x0, 296 + 24 * k - y0, 41, 21);
    opacityPickers_[idx] = opacity;
  }
  // Connected after the opacities are filled, because adding the first item to an empty combo box
  // moves its index from -1 to 0 and signals it.
  for (size_t k = 0; k < 4; ++k) {
    for (QComboBox* c : {colorPickers_[k], opacityPickers_[k]}) {
      connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (changed) changed();
      });
    }
  }
}

// Clearing drops the icons too, so RefreshIcons has to follow. Signals are not blocked: changed,
// once set, can be called while the pickers are still being filled.
void PickerPanel::Fill() {
  for (QComboBox* picker : colorPickers_) {
    picker->clear();
    for (int k = 0; k < 16; ++k) {
      picker->addItem(QString(QLatin1Char(HexDigitChar(k))), k);  // data: the palette entry
    }
  }
}

void PickerPanel::RefreshIcons(const Palette& palette) {
  for (int k = 0; k < 16; ++k) {
    const QIcon icon(QPixmap::fromImage(MakeSwatchImage(palette.Colors[static_cast<size_t>(k)])));
    for (QComboBox* picker : colorPickers_) {
      if (picker->count() > k) picker->setItemIcon(k, icon);
    }
  }
}

// An opacity is read back from its hex digit, "C" as 12. A picker with nothing selected reads as
// 0, so between ShowNothing and ShowKept the result is zeros, not the kept values.
PickerValues PickerPanel::Values() const {
  PickerValues v;
  for (size_t k = 0; k < 4; ++k) {
    v.colors[k] = colorPickers_[k]->currentData().toInt();
    v.opacities[k] = opacityPickers_[k]->currentText().toInt(nullptr, 16);
  }
  return v;
}

// Each index that moves calls changed, as a user's choice would. If ShowKept is due as well it has
// to come first, or the kept indices replace these.
void PickerPanel::Show(const ShownValues& s) {
  for (size_t k = 0; k < 4; ++k) {
    colorPickers_[k]->setCurrentIndex(s.colorIndex[k] & 0x0F);
    // findText gives -1 for a text not in the list; the picker then stays as it was instead of
    // going blank.
    const int opacityIndex = opacityPickers_[k]->findText(Q(s.opacityText[k]));
    if (opacityIndex >= 0) opacityPickers_[k]->setCurrentIndex(opacityIndex);
  }
}

void PickerPanel::ShowNothing() {
  // A second call would overwrite the kept indices with the -1 of the emptied pickers.
  if (blank_) return;
  blank_ = true;
  for (size_t k = 0; k < 4; ++k) {
    kept_[k] = colorPickers_[k]->currentIndex();
    kept_[k + 4] = opacityPickers_[k]->currentIndex();
    const QSignalBlocker c(colorPickers_[k]);
    const QSignalBlocker o(opacityPickers_[k]);
    colorPickers_[k]->setCurrentIndex(-1);
    opacityPickers_[k]->setCurrentIndex(-1);
  }
}

void PickerPanel::ShowKept() {
  // Without a ShowNothing before it, this would put back old indices, or the initial zeros.
  if (!blank_) return;
  blank_ = false;
  for (size_t k = 0; k < 4; ++k) {
    const QSignalBlocker c(colorPickers_[k]);
    const QSignalBlocker o(opacityPickers_[k]);
    colorPickers_[k]->setCurrentIndex(kept_[k]);
    opacityPickers_[k]->setCurrentIndex(kept_[k + 4]);
  }
}

void PickerPanel::SetPickersEnabled(bool on) {
  for (QComboBox* c : opacityPickers_) c->setEnabled(on);
  for (QComboBox* c : colorPickers_) c->setEnabled(on);
}

}  // namespace tivrano
