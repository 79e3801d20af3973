#pragma once
// The subtitles an edit applies to, as a user names them: numbers as list shows them (from 1),
// single ones and spans separated by commas: "5", "5-40", "5-" (to the last), "-40" (from the
// first), "1,3,7-9". The text is read once (its form), then laid over a stream's count.

#include <cstdint>
#include <string>
#include <vector>

namespace tivrano {

// One item of the text: first..last, numbers from 1; last 0 for "to the last subtitle".
struct NumberSpan {
  int64_t first = 1;
  int64_t last = 0;
};

struct SubtitleRanges {
  bool ok = false;
  std::string error;  // why the text is no range list, when !ok
  std::vector<NumberSpan> spans;
};

// Reads the text; spaces around numbers and commas are allowed.
SubtitleRanges ParseSubtitleRanges(const std::string& text);

// Indices of a store's subtitles (from 0), ascending, each once.
using SubtitleSelection = std::vector<int32_t>;

struct SelectedSubtitles {
  bool ok = false;
  std::string error;  // the number past the stream's count, when !ok
  SubtitleSelection indices;
};

// The subtitles the spans name in a stream of count subtitles. A number past count is an
// error, not a silent cut: the user meant a subtitle that is not there.
SelectedSubtitles SelectSubtitles(const std::vector<NumberSpan>& spans, int32_t count);

// Every subtitle of a stream of count.
SubtitleSelection AllSubtitles(int32_t count);

// Every subtitle of a stream of count but those of selection (ascending): what a delete keeps.
SubtitleSelection SubtitlesExcept(const SubtitleSelection& selection, int32_t count);

}  // namespace tivrano
