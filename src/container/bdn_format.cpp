// BDN XML with its PNG pictures: written from the decoded pictures of any kind of stream, and
// read as a Blu-ray PGS stream made from its pictures.

#include "container/bdn_reader.h"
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

LoadResult ReadBdn(const InputRequest& request, const StoreLoader& load) {
  InputInfo info;
  info.format = &kBdnFormat;
  info.path = SplitTrackSuffix(request.name).path;
  BdnRead read = ReadBdnXml(info.path);
  if (!read.ok) return CannotReadInput(read.error);
  info.lang = read.lang;
  if (request.opened) request.opened(info);
  return load.built(std::move(read.store), info.path, "BDN XML");
}

}  // namespace

const SubtitleFormatDriver kBdnFormat = [] {
  SubtitleFormatDriver d{};
  d.name = "BDN XML";
  d.claims = ClaimsBdn;
  d.openFilter = "BDN XML (*.xml)";
  d.openPatterns = "*.xml";
  d.read = ReadBdn;
  d.write = WriteBdnXml;
  d.drawsAnyKind = true;
  return d;
}();

}  // namespace tivrano
