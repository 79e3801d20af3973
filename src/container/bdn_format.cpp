// BDN XML with its PNG pictures: written from the decoded pictures of any kind of stream.

#include "container/bdn_writer.h"
#include "container/format_drivers.h"
#include "container/matroska.h"
#include "platform/text_helpers.h"

namespace tivrano {

namespace {

bool ClaimsBdn(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return AsciiLower(path.substr(dot + 1)) == "xml";
}

LoadResult ReadBdn(const InputRequest& request, const StoreLoader&) {
  return CannotReadInput("Error: " + SplitTrackSuffix(request.name).path +
                         " is BDN XML, which can be written but not yet read");
}

}  // namespace

const SubtitleFormatDriver kBdnFormat = [] {
  SubtitleFormatDriver d{};
  d.name = "BDN XML";
  d.claims = ClaimsBdn;
  d.read = ReadBdn;
  d.write = WriteBdnXml;
  d.drawsAnyKind = true;
  return d;
}();

}  // namespace tivrano
