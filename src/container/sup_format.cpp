// SP-SUP: the file is the stream of packets itself, read by the stream loader and written as
// the store's file image.

#include "container/format_drivers.h"
#include "container/matroska.h"
#include "edit/sup_writer.h"
#include "platform/text_helpers.h"

namespace tivrano {

namespace {

bool ClaimsSup(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return AsciiLower(path.substr(dot + 1)) == "sup";
}

LoadResult ReadSup(const InputRequest& request, const StoreLoader& load) {
  InputInfo info;
  info.format = &kSupFormat;
  info.path = SplitTrackSuffix(request.name).path;
  if (request.opened) request.opened(info);
  return load.file(info.path);
}

// The file image whole, as Save SUP writes it.
OutputResult WriteSup(const SubtitleStore& store, const OutputTarget& target) {
  OutputResult r;
  std::string reason;
  r.ok = WriteSupImage(target.path, store.bytes, &reason);
  if (!r.ok) r.error = CannotWriteMessage(target.path, reason);
  return r;
}

}  // namespace

const SubtitleFormatDriver kSupFormat = [] {
  SubtitleFormatDriver d{};
  d.name = "SUP";
  d.claims = ClaimsSup;
  d.openFilter = d.saveFilter = "SUP Files (*.SUP)";
  d.openPatterns = d.savePatterns = "*.SUP";
  d.read = ReadSup;
  d.write = WriteSup;
  d.packetStream = true;
  return d;
}();

}  // namespace tivrano
