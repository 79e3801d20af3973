/*
 * Builds the Qt widgets at fixed pixel positions under the parent passed in, which owns and
 * deletes them. The object name set on each lets findChild and style sheets reach it.
 */
#include "ui/controls.h"

namespace tivrano {

QLineEdit* DisplayBox(QWidget* parent, const char* name, int x, int y, int w, int h,
                      const QString& text) {
  auto* box = new QLineEdit(text, parent);
  box->setObjectName(QLatin1String(name));
  box->setReadOnly(true);
  // Read-only alone would still let a click or Tab put the focus here.
  box->setFocusPolicy(Qt::NoFocus);
  // palette() gives a constant reference, so a copy is changed and set back.
  QPalette pal = box->palette();
  pal.setColor(QPalette::Base, QColor(224, 224, 224));
  box->setPalette(pal);
  box->setGeometry(x, y, w, h);
  return box;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  // The size comes from the text and font; without this the label keeps a default size that may
  // cut the text.
  label->adjustSize();
  label->move(x, y);
  return label;
}

QToolButton* IconButton(QWidget* parent, const char* name, const QString& tooltip,
                        const QIcon& icon, int x, int y) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setToolTip(tooltip);
  button->setIcon(icon);
  button->setIconSize(QSize(16, 16));
  button->setGeometry(x, y, 25, 25);
  return button;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                    int h) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(x, y, w, h);
  return button;
}

QRadioButton* Option(QWidget* parent, const char* name, const QString& caption, int x, int y,
                     bool checked) {
  auto* option = new QRadioButton(caption, parent);
  option->setObjectName(QLatin1String(name));
  // Radio buttons under one parent are exclusive by default: checking this one unchecks its
  // siblings.
  option->setChecked(checked);
  option->adjustSize();
  option->move(x, y);
  return option;
}

QIcon ThemeIcon(const QWidget* w, const char* themeName, QStyle::StandardPixmap fallback) {
  // The fallback is built on each call, even when the theme has the icon.
  return QIcon::fromTheme(QLatin1String(themeName), w->style()->standardIcon(fallback));
}

}  // namespace tivrano
