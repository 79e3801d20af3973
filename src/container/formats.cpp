/*
 * Finds the driver for a file name and builds the file dialogs' filters, both by walking one table
 * of driver pointers. Table order matters twice: the first driver to claim a name wins, and a
 * filter's number in a dialog is its place among the entries that have such a filter. A null
 * member in a driver takes it out of the walk that needs it.
 */
#include "container/formats.h"

#include <algorithm>

#include "container/format_drivers.h"
#include "container/matroska.h"
#include "platform/text_helpers.h"

namespace tivrano {

namespace {

// In the order the file dialogs list them.
const SubtitleFormatDriver* const kFormats[] = {&kSupFormat, &kPgsFormat, &kVobSubFormat,
                                                &kMatroskaFormat, &kBdnFormat};

void AddFilter(DialogFilters& to, const char* description, const std::string& patterns) {
  // Decided before either string grows, so both get the same separators and the nth description
  // keeps the nth patterns.
  const char* bar = to.descriptions.empty() ? "" : "|";
  to.descriptions += bar + std::string(description);
  to.patterns += bar + patterns;
}

}  // namespace

// The "#N" suffix goes first, so "film.mkv#2" is claimed as "film.mkv".
const SubtitleFormatDriver& FormatOf(const std::string& name) {
  const std::string path = SplitTrackSuffix(name).path;
  for (const SubtitleFormatDriver* f : kFormats) {
    if (f->claims && f->claims(path)) return *f;
  }
  return kSupFormat;
}

const SubtitleFormatDriver& OutputFormatOf(const std::string& path, const OutputOptions& options) {
  const SubtitleFormatDriver& named = FormatOf(path);
  return options.pgs && named.packetStream ? kPgsFormat : named;
}

DialogFilters OpenDialogFilters() {
  std::string all;
  for (const SubtitleFormatDriver* f : kFormats) {
    if (f->openPatterns) all += (all.empty() ? "" : ";") + std::string(f->openPatterns);
  }
  DialogFilters filters;
  AddFilter(filters, ("Subtitle Files (" + all + ")").c_str(), all);
  for (const SubtitleFormatDriver* f : kFormats) {
    if (f->openFilter) AddFilter(filters, f->openFilter, f->openPatterns);
  }
  return filters;
}

DialogFilters SaveDialogFilters() {
  DialogFilters filters;
  for (const SubtitleFormatDriver* f : kFormats) {
    if (f->saveFilter) AddFilter(filters, f->saveFilter, f->savePatterns);
  }
  return filters;
}

DialogFilters ConversionSaveFilters(bool pgs) {
  DialogFilters filters;
  for (const SubtitleFormatDriver* f : kFormats) {
    // With pgs set only the PGS entry passes; without it, the others that can be saved.
    if (f->saveFilter && (f == &kPgsFormat) == pgs)
      AddFilter(filters, f->saveFilter, f->savePatterns);
  }
  return filters;
}

void ApplySaveDialogFilter(int filter, OutputOptions& options) {
  int at = 0;
  for (const SubtitleFormatDriver* f : kFormats) {
    // Skips what SaveDialogFilters skips, or the numbers would drift apart. With filter -1 nothing
    // matches and options stay as they were.
    if (!f->saveFilter) continue;
    if (at++ == filter) options.pgs = f == &kPgsFormat;
  }
}

bool OpenDialogLists(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, as in "/a.b/film".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string pattern = "*." + AsciiLower(path.substr(dot + 1));
  for (const SubtitleFormatDriver* f : kFormats) {
    if (!f->openPatterns) continue;
    const std::string patterns = AsciiLower(f->openPatterns);
    for (size_t from = 0; from <= patterns.size();) {
      // Whole patterns are compared: "Film.SUB" becomes "*.sub" and matches the second piece of
      // "*.idx;*.sub". The last piece ends at the string's size, so from then passes it and the
      // loop stops.
      const size_t end = std::min(patterns.find(';', from), patterns.size());
      if (patterns.compare(from, end - from, pattern) == 0) return true;
      from = end + 1;
    }
  }
  return false;
}

LoadResult CannotReadInput(const std::string& message) {
  LoadResult r{LoadOutcome::CannotRead, {}, {}};
  r.messages.push_back(message);
  return r;
}

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : "\r\n") + l;
  return s;
}

}  // namespace tivrano
