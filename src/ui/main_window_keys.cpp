// The window's keyboard: shortcuts that work wherever the focus is (an open picker list
// passes on the page keys and the Ctrl shortcuts), their names in the tooltips, and the tab
// order.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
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

// An open picker list is a window of its own and takes every key: the page keys and the Ctrl
// shortcuts close it and then do what they do anywhere in the window; the other keys move in
// the list as ever.
class OpenListKeys : public QObject {
 public:
  OpenListKeys(QComboBox* box, QWidget* window, QAbstractButton* prev, QAbstractButton* next)
      : QObject(box), box_(box), window_(window), prev_(prev), next_(next) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
      QAbstractButton* step = key->key() == Qt::Key_PageDown ? next_ : prev_;
      box_->hidePopup();
      if (step->isEnabled() && step->isVisibleTo(window_)) step->click();
      return true;
    }
    if (key->modifiers() & Qt::ControlModifier) {
      const QKeySequence pressed(key->keyCombination());
      for (QAction* action : window_->findChildren<QAction*>()) {
        if (action->isEnabled() && action->shortcuts().contains(pressed)) {
          box_->hidePopup();
          action->trigger();
          return true;
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QComboBox* box_;
  QWidget* window_;
  QAbstractButton* prev_;
  QAbstractButton* next_;
};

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
  for (int k = 0; k < 4; ++k) {
    for (QComboBox* box : {pickers->ColorPicker(k), pickers->OpacityPicker(k)})
      box->view()->installEventFilter(new OpenListKeys(box, this, prevButton, nextButton));
  }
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
