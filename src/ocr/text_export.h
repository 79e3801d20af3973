#pragma once
// What tivrano-cli ocr and the window's Export text… share: the language a stream is read in
// unless another is asked for, the text file written from what was read, and the closing line
// that counts it. No Qt.

#include <string>

#include "model/subtitle_store.h"
#include "ocr/stream_ocr.h"
#include "text/text_subtitles.h"

namespace tivrano::ocr {

// Tesseract's confidence (0..100) below which a subtitle is listed as low, unless the caller
// sets another.
constexpr double kLowConfidence = 75;

bool LowConfidence(const SubtitleText& subtitle, double threshold);

// Tesseract's name of the language a stream names (an index's id:, a Matroska track's
// language), else English.
std::string StreamLanguage(const std::string& streamCode);

// result's text written to path in format through the one file writer, so that a failed write
// leaves what was there. ASS plays at the frame the stream says, else at fallback's (the
// index's, the view's). "" once written, else "cannot write PATH: reason".
std::string WriteRecognizedText(const std::string& path, TextFormat format,
                                const StreamOcrResult& result, const StreamFrame& frame,
                                const StreamFrame& fallback);

// "Read N subtitles to OUT (E without text, left out), L below T% confidence"; the part in
// brackets only when some subtitle read as nothing.
std::string ClosingLine(const StreamOcrResult& result, const std::string& out, double threshold);

}  // namespace tivrano::ocr
