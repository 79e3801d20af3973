#pragma once
#include <QLineEdit>

#include <functional>

namespace tivrano {

// Text_SubNum: shows the number of the subtitle on show and takes a typed number. What is
// typed counts only with Enter; leaving the box or Escape brings the shown number back.
// Left, Right, Home and End edit the text; Page Up, Page Down and the undo keys pass through
// to the window's shortcuts.
class NumberBox : public QLineEdit {
 public:
  explicit NumberBox(QWidget* parent);
  std::function<void()> leftWithoutEnter;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
};

}  // namespace tivrano
