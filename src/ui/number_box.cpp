/*
 * Gives up the keys its window uses as shortcuts while Qt is still asking who wants them, and
 * reports through leftWithoutEnter when typing is abandoned by Escape or by losing the focus.
 */
#include "ui/number_box.h"

#include <QKeyEvent>

namespace tivrano {

namespace {

bool IsWindowKey(const QKeyEvent* k) {
  switch (k->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: break;
  }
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
