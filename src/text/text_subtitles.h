#pragma once
// Text subtitles read from SRT, WebVTT and ASS/SSA files, for the renderer to draw. Times are
// milliseconds. SRT and WebVTT cues become plain events whose text keeps the <i>, <b>, <u> and
// <s> tags (other WebVTT tags are dropped, its entities decoded); ASS keeps its script as it
// stands, since libass draws it with its own styles, and lists each Dialogue line as an event.
//
// What a damaged SRT file gives:
// - CRLF or CR line ends and a UTF-8 or UTF-16 byte order mark: read as plain LF text.
// - A cue without its number (the time line first): read.
// - Cues that overlap, or out of order: kept with their own times, sorted by start (file order
//   among equal starts); both show while they overlap.
// - A broken time line ("->", a missing end, minutes past 59): an error naming the line.
// - A number line not followed by a time line: an error naming the line.
// - A cue that ends before it starts: an error naming the line.
// - A cue of no time or no text: left out, with a warning naming the line.
// - Text after a blank line that is not a new cue: the cue's own next line (blank kept).
// - No cue at all: an error.
// No Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tivrano {

enum class TextFormat { Srt, WebVtt, Ass };

struct TextEvent {
  int64_t startMs = 0;
  int64_t endMs = 0;
  // SRT, WebVTT: the lines joined by '\n'. ASS: the Dialogue line's text field.
  std::string text;
  int line = 0;  // the file line the event starts on, for messages
};

struct TextSubtitles {
  TextFormat format = TextFormat::Srt;
  std::string assScript;  // ASS: the whole script, which libass reads; else empty
  std::vector<TextEvent> events;
};

struct TextReadResult {
  bool ok = false;
  std::string error;                  // "line N: ..." (ok false)
  std::vector<std::string> warnings;  // what was left out, each "line N: ..."
  TextSubtitles subtitles;
};

// The format a file's name says (.srt, .vtt, .ass, .ssa; any case), or none.
std::optional<TextFormat> TextFormatOfPath(const std::string& path);

// utf8 as DecodeSubtitleText gives it: no BOM.
TextReadResult ReadTextSubtitles(std::string_view utf8, TextFormat format);

// The file at path, of the format its name says, in encoding (empty: UTF-8 or its BOM's).
TextReadResult LoadTextSubtitleFile(const std::string& path, const std::string& encoding);

}  // namespace tivrano
