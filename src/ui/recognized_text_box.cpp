/*
 * Keeps one stream's recognized texts and shows the entry of the current subtitle. Take moves the
 * texts in and Release moves them out again; in between, Follow rebuilds the document for each
 * index it is given.
 */
#include "ui/recognized_text_box.h"

#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <utility>

namespace tivrano {

RecognizedTextBox::RecognizedTextBox(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("Text_Recognized"));
  setReadOnly(true);
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setToolTip(QStringLiteral("The text Export text… read from the subtitle on view"));
  hide();
}

void RecognizedTextBox::Take(std::vector<ocr::SubtitleText> texts, int32_t index) {
  texts_ = std::move(texts);
  show();
  Follow(index);
}

std::vector<ocr::SubtitleText> RecognizedTextBox::Release() {
  hide();
  clear();
  // exchange leaves texts_ definitely empty, so Holds turns false and Follow returns at once.
  return std::exchange(texts_, {});
}

void RecognizedTextBox::Follow(int32_t index) {
  if (texts_.empty()) return;  // hidden and empty: nothing to follow on each step
  clear();
  // Needs the texts in ascending index order. With entries 0, 1 and 4, asking for 3 lands on 4,
  // and the comparison below then leaves the box blank.
  const auto it =
      std::lower_bound(texts_.begin(), texts_.end(), index,
                       [](const ocr::SubtitleText& t, int32_t i) { return t.index < i; });
  if (index < 0 || it == texts_.end() || it->index != index) return;
  QTextCursor cursor(document());
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  // A cleared document already has one block; inserting another for the first line would leave an
  // empty paragraph on top.
  bool first = true;
  for (const ocr::RecognizedLine& line : it->text.lines) {
    if (!first) cursor.insertBlock();
    first = false;
    cursor.setBlockFormat(centred);
    QTextCharFormat format;
    format.setFontItalic(line.italic);
    cursor.insertText(QString::fromStdString(line.text), format);
  }
}

int RecognizedTextBox::PreferredHeight() const {
  return 3 * fontMetrics().lineSpacing() + 2 * static_cast<int>(document()->documentMargin()) +
         2 * frameWidth();
}

}  // namespace tivrano
