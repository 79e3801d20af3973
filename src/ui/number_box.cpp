#include "ui/number_box.h"

#include <QKeyEvent>

namespace tivrano {

namespace {

// Left, Right, Home and End move in the typed number; the page keys and undo are the window's.
bool IsWindowKey(const QKeyEvent* k) {
  if (k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown) return true;
  return k->matches(QKeySequence::Undo) || k->matches(QKeySequence::Redo);
}

}  // namespace

NumberBox::NumberBox(QWidget* parent) : QLineEdit(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMaxLength(12);
}

bool NumberBox::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride && IsWindowKey(static_cast<QKeyEvent*>(e))) {
    e->ignore();  // not claimed: the window's shortcut takes the key
    // QLineEdit's own handler would accept cursor and undo keys here, and the window's shortcut
    // would then not fire.
    return true;
  }
  return QLineEdit::event(e);
}

void NumberBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (leftWithoutEnter) leftWithoutEnter();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void NumberBox::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (leftWithoutEnter) leftWithoutEnter();
}

}  // namespace tivrano
