/*
 * Proposes a name for a new SUP file and writes a store's bytes to it unchanged. A save first asks
 * whether the store holds a subtitle, then passes the whole image to a sink in one write and
 * commits it. The commit's outcome decides between saved and failed.
 */
#include "edit/sup_writer.h"

#include "edit/merged_writer.h"  // kMsgNoPrimary
#include "platform/file_writer.h"
#include "platform/text_helpers.h"

namespace tivrano {

OutputProposal ProposeOutputName(const std::string& source, const std::string& programFolder) {
  std::string s = source;
  if (Utf8Length(s) < 4) s = programFolder + "/test.sup";
  const size_t slash = s.find_last_of('/');
  const size_t dot = s.find_last_of('.');
  // A dot before the last slash belongs to a folder, and cutting there would lose the file name.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  OutputProposal p;
  p.proposal = (hasExtension ? s.substr(0, dot) : s) + "_new.sup";
  const size_t cut = p.proposal.find_last_of('/');
  if (cut != std::string::npos) p.folder = p.proposal.substr(0, cut + 1);
  return p;
}

std::string CannotWriteMessage(const std::string& path, const std::string& reason) {
  return "Error: Cannot write " + path + "\r\n" + reason;
}

bool WriteSupImage(const std::string& path, ByteSpan data, std::string* reason) {
  const WriteOutcome written = WriteFile(path, data.data, data.size);
  // reason may be null, and is left untouched on success.
  if (!written && reason) *reason = written.reason;
  return written.ok;
}

std::string SaveSupRefusal(const SubtitleStore& store) {
  return store.Count() < 1 ? kMsgNoPrimary : "";
}

SaveResult SaveSupFile(const SubtitleStore& store, const std::string& path) {
  // Refused before the target is opened.
  if (std::string refusal = SaveSupRefusal(store); !refusal.empty())
    return {SaveOutcome::Refused, {}, std::move(refusal)};
  SupFileSink file(path);
  return SaveSupFile(store, file, path);
}

SaveResult SaveSupFile(const SubtitleStore& store, PacketSink& out, const std::string& path) {
  // Checked here as well for callers that bring their own sink; it is discarded, and the result's
  // path stays empty.
  if (std::string refusal = SaveSupRefusal(store); !refusal.empty()) {
    out.Discard();
    return {SaveOutcome::Refused, {}, std::move(refusal)};
  }
  SaveResult result;
  result.path = path;
  out.Write(store.bytes.data(), store.bytes.size());
  // Write's own result is not looked at, so success is known only from Commit.
  if (const WriteOutcome written = out.Commit(); written) {
    result.outcome = SaveOutcome::Saved;
  } else {
    result.outcome = SaveOutcome::Failed;
    result.message = CannotWriteMessage(path, written.reason);
  }
  return result;
}

}  // namespace tivrano
