#pragma once
// Under the view once Export text… has read the stream: the text of the subtitle on view,
// read-only, a line a paragraph and its italic lines in italics. It follows the window's
// CurrentSubtitle as the number box does, and holds one stream's text: the window takes it
// away when another stream is opened.

#include <QTextEdit>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ocr/stream_ocr.h"

namespace tivrano {

class RecognizedTextBox : public QTextEdit {
 public:
  explicit RecognizedTextBox(QWidget* parent);

  // A stream's text, one entry per subtitle read (in the store's order); shown from now on,
  // subtitle index on view. Nothing hides the box.
  void Take(std::vector<ocr::SubtitleText> texts, int32_t index);
  // The text held, which the box no longer shows (hidden, empty).
  std::vector<ocr::SubtitleText> Release();
  bool Holds() const { return !texts_.empty(); }
  // The subtitles it holds the text of: the stream's count when it was read.
  size_t Count() const { return texts_.size(); }
  // Subtitle index on view (-1: none): its lines, or nothing when it read as nothing.
  void Follow(int32_t index);
  // Three lines of text in the window's font.
  int PreferredHeight() const;

 private:
  std::vector<ocr::SubtitleText> texts_;
};

}  // namespace tivrano
