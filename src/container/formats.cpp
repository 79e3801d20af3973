#include "container/formats.h"

#include "container/format_drivers.h"
#include "container/matroska.h"

namespace tivrano {

namespace {

// Asked in order; SUP, which claims every name, comes last.
const SubtitleFormatDriver* const kFormats[] = {&kMatroskaFormat, &kVobSubFormat, &kSupFormat};

}  // namespace

const SubtitleFormatDriver& FormatOf(const std::string& name) {
  const std::string path = SplitTrackSuffix(name).path;
  for (const SubtitleFormatDriver* f : kFormats) {
    if (f->claims(path)) return *f;
  }
  return kSupFormat;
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
