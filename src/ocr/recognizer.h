#pragma once
// Tesseract over the prepared lines of a subtitle. One Recognizer is one Tesseract engine,
// which is not safe to share: each worker thread holds its own. No Qt.

#include <memory>
#include <string>
#include <vector>

#include "ocr/prepare.h"

namespace tesseract {
class TessBaseAPI;
}

namespace tivrano::ocr {

struct RecognizedLine {
  std::string text;       // UTF-8, words separated by single spaces
  bool italic = false;    // Tesseract or the slant of the line says so
  double confidence = 0;  // Tesseract's, 0..100, the mean over the line's characters
};

struct RecognizedText {
  std::vector<RecognizedLine> lines;  // those that read as something, top to bottom
  double confidence = 0;              // over all lines' characters; 0 when nothing was read
};

class Recognizer {
 public:
  // An engine for language (Tesseract's names, "eng", "deu+eng"); nullptr, with *error saying
  // which package is missing, when its data is not installed.
  static std::unique_ptr<Recognizer> Open(const std::string& language, std::string* error);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // Each line read on its own as a single text line.
  RecognizedText Read(const PreparedPicture& picture);
  RecognizedLine ReadLine(const GreyImage& line);

 private:
  Recognizer();
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace tivrano::ocr
