#pragma once
// The text of every subtitle of a stream, read on worker threads (one Tesseract engine each)
// and handed back in the stream's order. Any kind of store: a DVD subtitle drawn with the
// palette given (the index's or the swatches'), the others with their own. No Qt.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/subtitle_store.h"
#include "ocr/prepare.h"
#include "ocr/recognizer.h"
#include "palette/palette.h"

namespace tivrano::ocr {

struct SubtitleText {
  int32_t index = 0;  // in the store
  int64_t start = 0;  // 90 kHz ticks
  int64_t end = 0;    // its stop, or the next start; after the last, start + kLastLength
  bool forced = false;
  bool shown = false;  // it could be decoded and showed something
  RecognizedText text;
};

struct StreamOcrOptions {
  std::string language = "eng";  // Tesseract's name
  int threads = 1;               // engines reading at once, the caller's thread among them
  bool forcedOnly = false;       // the other subtitles are left out
  bool correct = true;           // the confusions of corrections.h corrected
  PrepareOptions prepare;
};

struct StreamOcrResult {
  std::vector<SubtitleText> subtitles;  // in the stream's order
  std::string error;                    // the language's data is missing; nothing was read
  bool cancelled = false;
};

// Length given to a last subtitle that has neither a stop time nor a successor: 3 s.
constexpr int64_t kLastLength = 3 * 90000;

// progress(done, total) on the caller's thread after each subtitle; a set cancel stops the
// reading after the subtitles under way (those read so far are returned).
StreamOcrResult RecognizeStream(const SubtitleStore& store, const Palette& palette,
                                const StreamOcrOptions& options,
                                const std::function<void(int32_t, int32_t)>& progress = {},
                                const std::atomic<bool>* cancel = nullptr);

}  // namespace tivrano::ocr
