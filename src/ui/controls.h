#pragma once
// Small builders for the window's controls, shared by the window and its panels.
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStyle>
#include <QToolButton>

#include <string>

namespace tivrano {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// Read-only display boxes: only the program writes them, on the light grey of the design.
QLineEdit* DisplayBox(QWidget* parent, const char* name, int x, int y, int w, int h,
                      const QString& text = {});
QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y);
QToolButton* IconButton(QWidget* parent, const char* name, const QString& tooltip,
                        const QIcon& icon, int x, int y);
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                    int h);
QRadioButton* Option(QWidget* parent, const char* name, const QString& caption, int x, int y,
                     bool checked);
// A freedesktop theme icon where a theme is installed, the style's own picture otherwise.
QIcon ThemeIcon(const QWidget* w, const char* themeName, QStyle::StandardPixmap fallback);

}  // namespace tivrano
