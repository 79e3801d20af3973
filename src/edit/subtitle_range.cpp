/*
 * Turns a typed list of subtitle numbers into store indices in two steps. Parsing checks the form
 * alone and yields spans numbered from 1; selection then lays them over a stream's count and
 * yields indices from 0. Between the two, a last of 0 stands for an open end, which only the count
 * can settle.
 */
#include "edit/subtitle_range.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace tivrano {

namespace {

std::string Trimmed(const std::string& s) {
  size_t from = 0, to = s.size();
  while (from < to && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
  while (to > from && std::isspace(static_cast<unsigned char>(s[to - 1]))) --to;
  return s.substr(from, to - from);
}

// A subtitle number: decimal digits only, from 1; nothing for anything else (a sign, a
// fraction, a number past any stream).
std::optional<int64_t> NumberOf(const std::string& text) {
  const std::string t = Trimmed(text);
  // At most ten digits, leading zeros counted, so n stays below 10^10 and cannot overflow int64_t.
  if (t.empty() || t.size() > 10) return std::nullopt;
  int64_t n = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1) return std::nullopt;
  return n;
}

std::optional<NumberSpan> SpanOf(const std::string& item) {
  const size_t dash = item.find('-');
  if (dash == std::string::npos) {
    const auto n = NumberOf(item);
    if (!n) return std::nullopt;
    return NumberSpan{*n, *n};
  }
  // Only the first dash splits: "1-2-3" leaves the tail "2-3", which NumberOf refuses. An empty
  // side keeps the NumberSpan default, so "-40" becomes 1..40 and "5-" becomes 5..0.
  const std::string head = Trimmed(item.substr(0, dash)), tail = Trimmed(item.substr(dash + 1));
  if (head.empty() && tail.empty()) return std::nullopt;
  NumberSpan span;
  if (!head.empty()) {
    const auto n = NumberOf(head);
    if (!n) return std::nullopt;
    span.first = *n;
  }
  if (!tail.empty()) {
    const auto n = NumberOf(tail);
    if (!n) return std::nullopt;
    span.last = *n;
  }
  return span;
}

}  // namespace

SubtitleRanges ParseSubtitleRanges(const std::string& text) {
  SubtitleRanges r;
  const std::string form = " is not a subtitle number or range such as 5, 5-40, 5-, -40 or 1,3,7-9";
  if (Trimmed(text).empty()) {
    r.error = "the list is empty; give subtitle numbers such as 5, 5-40, 5-, -40 or 1,3,7-9";
    return r;
  }
  // The bound is <= so that a trailing comma still yields an empty item, which is refused: "5,"
  // has size 2 and takes a second pass at from = 2. After the last item, from is size + 1 and the
  // loop ends.
  for (size_t from = 0; from <= text.size();) {
    const size_t comma = std::min(text.find(',', from), text.size());
    const std::string item = text.substr(from, comma - from);
    const auto span = SpanOf(item);
    if (!span) {
      r.error = "\"" + Trimmed(item) + "\"" + form;
      return r;
    }
    if (span->last != 0 && span->last < span->first) {
      r.error = "\"" + Trimmed(item) + "\" runs backwards: its first number is past its last";
      return r;
    }
    r.spans.push_back(*span);
    from = comma + 1;
  }
  r.ok = true;
  return r;
}

SelectedSubtitles SelectSubtitles(const std::vector<NumberSpan>& spans, int32_t count) {
  SelectedSubtitles r;
  std::vector<bool> chosen(static_cast<size_t>(std::max<int32_t>(count, 0)), false);
  for (const NumberSpan& s : spans) {
    // With an open end last is 0, so the larger number is first: "12-" on 10 subtitles is refused
    // too. Checking before marking keeps n - 1 inside chosen.
    const int64_t past = std::max(s.first, s.last);
    if (past > count) {
      r.error = "there is no subtitle " + std::to_string(past) + ": the stream has " +
                std::to_string(count);
      return r;
    }
    const int64_t last = s.last == 0 ? count : s.last;
    for (int64_t n = s.first; n <= last; ++n) chosen[static_cast<size_t>(n - 1)] = true;
  }
  // Reading the flags back in order makes the result ascending and free of duplicates, however the
  // spans overlap: "7-9,8,1" gives 0, 6, 7, 8.
  for (int32_t i = 0; i < count; ++i) {
    if (chosen[static_cast<size_t>(i)]) r.indices.push_back(i);
  }
  r.ok = true;
  return r;
}

SubtitleSelection AllSubtitles(int32_t count) {
  SubtitleSelection all;
  for (int32_t i = 0; i < count; ++i) all.push_back(i);
  return all;
}

SubtitleSelection SubtitlesExcept(const SubtitleSelection& selection, int32_t count) {
  SubtitleSelection out;
  for (int32_t i = 0; i < count; ++i) {
    // The binary search relies on selection being ascending; an unsorted one could let selected
    // subtitles through.
    if (!std::binary_search(selection.begin(), selection.end(), i)) out.push_back(i);
  }
  return out;
}

}  // namespace tivrano
