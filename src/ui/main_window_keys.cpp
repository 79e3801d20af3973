// The window's keyboard: shortcuts that work wherever the focus is (an open list keeps its
// own keys, being a window of its own), their names in the tooltips, and the tab order.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>

#include <functional>
#include <initializer_list>

#include "ui/main_window.h"
#include "ui/number_box.h"
#include "ui/picker_panel.h"
#include "ui/subtitle_list_panel.h"

namespace tivrano {

namespace {

QString KeyNames(std::initializer_list<QKeySequence> keys) {
  QStringList names;
  for (const QKeySequence& k : keys) names << k.toString(QKeySequence::NativeText);
  return names.join(QStringLiteral(", "));
}

// "Load SUP" -> "Load SUP (Ctrl+O)"; a button without a tooltip is named by its caption.
void AddKeysToTooltip(QAbstractButton* b, std::initializer_list<QKeySequence> keys) {
  const QString base = b->toolTip().isEmpty() ? b->text() : b->toolTip();
  b->setToolTip(base + QStringLiteral(" (") + KeyNames(keys) + QLatin1Char(')'));
}

}  // namespace

void MainWindow::BuildShortcuts() {
  auto bind = [this](std::initializer_list<QKeySequence> keys, const std::function<void()>& run) {
    for (const QKeySequence& k : keys) {
      auto* s = new QShortcut(k, this);
      s->setContext(Qt::WindowShortcut);
      connect(s, &QShortcut::activated, this, run);
    }
  };
  // A key does what a click on its button does, and nothing while the button is disabled.
  auto button = [&](QAbstractButton* b, std::initializer_list<QKeySequence> keys) {
    bind(keys, [b] {
      if (b->isEnabled() && b->isVisibleTo(b->window())) b->click();
    });
    AddKeysToTooltip(b, keys);
  };
  button(nextButton, {QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_PageDown)});
  button(prevButton, {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_PageUp)});
  // Ctrl+G, Ctrl+O, Ctrl+S, F1 and the undo keys belong to the menus' actions
  // (main_window_menus.cpp); the buttons name them.
  AddKeysToTooltip(goToButton, {QKeySequence(Qt::CTRL | Qt::Key_G)});
  AddKeysToTooltip(loadSupButton, {QKeySequence(Qt::CTRL | Qt::Key_O)});
  AddKeysToTooltip(saveSupButton, {QKeySequence(Qt::CTRL | Qt::Key_S)});
  // First and last go where GoTo could go.
  bind({QKeySequence(Qt::Key_Home)}, [this] {
    if (goToButton->isEnabled() && store_.Count() >= 1) GoToSubtitle(1);
  });
  bind({QKeySequence(Qt::Key_End)}, [this] {
    if (goToButton->isEnabled() && store_.Count() >= 1) GoToSubtitle(store_.Count());
  });
  const QString undoKeys =
      QStringLiteral(" (%1 undoes, %2 redoes)")
          .arg(QKeySequence(Qt::CTRL | Qt::Key_Z).toString(QKeySequence::NativeText),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toString(QKeySequence::NativeText));
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(setForActualButton),
                             static_cast<QAbstractButton*>(setForAllButton)}) {
    b->setToolTip(b->text() + undoKeys);
  }
}

void MainWindow::ShowKeyboardHelp() { ui_.Message(KeyboardHelp()); }

void MainWindow::SetTabOrder() {
  // The option buttons in groups of their own: grouped only by their parent, the sizes
  // (frameSizeGroup lies inside backgroundGroup) would count among the backgrounds, and Tab would
  // skip them once a background option had the focus.
  auto* backgrounds = new QButtonGroup(this);
  for (QRadioButton* o : {checkerOption, pictureFileOption}) backgrounds->addButton(o);
  auto* sizes = new QButtonGroup(this);
  for (QRadioButton* o : frameSizeGroup->findChildren<QRadioButton*>()) sizes->addButton(o);
  // Colours 1-4, opacities 1-4, then the rest from the top of the window down.
  std::vector<QWidget*> order;
  for (int k = 0; k < 4; ++k) order.push_back(pickers->ColorPicker(k));
  for (int k = 0; k < 4; ++k) order.push_back(pickers->OpacityPicker(k));
  for (QWidget* w : std::initializer_list<QWidget*>{
           loadSupButton, saveSupButton, loadSecondaryButton, saveMergedButton, exactTimingCheck,
           checkerOption, pictureFileOption, choosePictureButton, frame576Option, frame480Option,
           frame720Option, frame1080Option}) {
    order.push_back(w);
  }
  for (int k = 0; k < 16; ++k) order.push_back(swatches->At(k));
  order.push_back(loadPaletteButton);
  order.push_back(savePaletteButton);
  // The list lies between the view and the column.
  for (QWidget* w : subtitleList->TabOrder()) order.push_back(w);
  for (QWidget* w :
       std::initializer_list<QWidget*>{prevButton, nextButton, numberBox, goToButton, resetButton,
                                       setForActualButton, setForAllButton}) {
    order.push_back(w);
  }
  for (size_t k = 1; k < order.size(); ++k) setTabOrder(order[k - 1], order[k]);
  // The window opens with the keyboard on the subtitle list, whose keys step through the
  // stream as the window's do, and not in a colour box, where a key would change a colour.
  subtitleList->TabOrder().front()->setFocus();
}

}  // namespace tivrano
