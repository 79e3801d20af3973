#pragma once
// A stream's text read by OCR while the window stays responsive: the engines run on worker
// threads, the window's event loop goes on under a window-modal progress dialog whose Cancel
// stops the reading after the subtitles under way.

#include "model/subtitle_store.h"
#include "ocr/stream_ocr.h"
#include "palette/palette.h"

class QWidget;

namespace tivrano {

// store and palette stay untouched until the reading is over: the dialog keeps the window's
// input away, and closing or Escape only cancel. result.cancelled after Cancel.
ocr::StreamOcrResult ReadStreamText(QWidget* window, const SubtitleStore& store,
                                    const Palette& palette, const ocr::StreamOcrOptions& options);

}  // namespace tivrano
