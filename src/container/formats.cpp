#include "container/formats.h"

#include "container/format_drivers.h"
#include "container/matroska.h"

namespace tivrano {

namespace {

// In the order the file dialogs list them.
const SubtitleFormatDriver* const kFormats[] = {&kSupFormat, &kVobSubFormat, &kMatroskaFormat};

void AddFilter(DialogFilters& to, const char* description, const std::string& patterns) {
  const char* bar = to.descriptions.empty() ? "" : "|";
  to.descriptions += bar + std::string(description);
  to.patterns += bar + patterns;
}

}  // namespace

const SubtitleFormatDriver& FormatOf(const std::string& name) {
  const std::string path = SplitTrackSuffix(name).path;
  for (const SubtitleFormatDriver* f : kFormats) {
    if (f->claims(path)) return *f;
  }
  return kSupFormat;
}

DialogFilters OpenDialogFilters() {
  std::string all;
  for (const SubtitleFormatDriver* f : kFormats)
    all += (all.empty() ? "" : ";") + std::string(f->openPatterns);
  DialogFilters filters;
  AddFilter(filters, ("Subtitle Files (" + all + ")").c_str(), all);
  for (const SubtitleFormatDriver* f : kFormats) AddFilter(filters, f->openFilter, f->openPatterns);
  return filters;
}

DialogFilters SaveDialogFilters() {
  DialogFilters filters;
  for (const SubtitleFormatDriver* f : kFormats) {
    if (f->saveFilter) AddFilter(filters, f->saveFilter, f->savePatterns);
  }
  return filters;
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
