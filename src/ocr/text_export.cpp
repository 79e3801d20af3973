/*
 * Joins the recognised result to its output: picks the recognition language, writes the formatted
 * text to a file and sums up the run in one line. The writing and the closing line both work from
 * the same StreamOcrResult.
 */
#include "ocr/text_export.h"

#include <cstdio>

#include "ocr/languages.h"
#include "ocr/text_subtitles.h"
#include "platform/file_writer.h"

namespace tivrano::ocr {

bool LowConfidence(const SubtitleText& subtitle, double threshold) {
  // The threshold itself is not low: 75 against 75 gives false.
  return subtitle.text.confidence < threshold;
}

std::string StreamLanguage(const std::string& streamCode) {
  const std::string own = TesseractLanguage(streamCode);
  return own.empty() ? "eng" : own;
}

std::string WriteRecognizedText(const std::string& path, TextFormat format,
                                const StreamOcrResult& result, const StreamFrame& frame,
                                const StreamFrame& fallback) {
  // Width and height fall back separately, so a frame of 1920 x 0 with a fallback of 720 x 576
  // gives 1920 x 576.
  const int width = frame.width > 0 ? frame.width : fallback.width;
  const int height = frame.height > 0 ? frame.height : fallback.height;
  const WriteOutcome written = WriteFile(path, FormatText(result.subtitles, format, width, height));
  return written ? std::string() : "cannot write " + path + ": " + written.reason;
}

std::string ClosingLine(const StreamOcrResult& result, const std::string& out, double threshold) {
  int32_t empty = 0, low = 0;
  for (const SubtitleText& s : result.subtitles) {
    empty += s.text.lines.empty();
    low += LowConfidence(s, threshold);
  }
  std::string line = "Read " + std::to_string(result.subtitles.size()) + " subtitles to " + out;
  if (empty > 0) line += " (" + std::to_string(empty) + " without text, left out)";
  char percent[32];
  // %g drops trailing zeros: 75.0 prints as 75, 72.5 as 72.5.
  std::snprintf(percent, sizeof percent, "%g", threshold);
  return line + ", " + std::to_string(low) + " below " + percent + "% confidence";
}

}  // namespace tivrano::ocr
