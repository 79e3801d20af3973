#pragma once
// A stream's recognised text as a text subtitle file: SubRip (.srt), WebVTT (.vtt) or Advanced
// SubStation Alpha (.ass). Each subtitle keeps its times (SRT and WebVTT to the millisecond,
// ASS to its centisecond), its line breaks and its italic lines; ASS gives forced ones a style
// of their own ("Forced"). Subtitles that read as nothing are left out. No Qt.

#include <optional>
#include <string>
#include <vector>

#include "ocr/stream_ocr.h"
#include "text/text_subtitles.h"

namespace tivrano::ocr {

// The format written to path: the one its name says (TextFormatOfPath), but none for an SSA
// name (.ssa), since what is written is an ASS (v4+) script.
std::optional<TextFormat> WrittenTextFormatOf(const std::string& path);

// 90 kHz ticks to milliseconds, rounded to the nearest (negative times count as 0).
int64_t MillisecondsOf(int64_t ticks);

// The file's text, UTF-8 with LF line ends. frameWidth and frameHeight are the ASS script's
// play resolution.
std::string FormatText(const std::vector<SubtitleText>& subtitles, TextFormat format,
                       int frameWidth = 720, int frameHeight = 576);

}  // namespace tivrano::ocr
