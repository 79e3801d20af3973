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
  if (!written && reason) *reason = written.reason;
  return written.ok;
}

SaveResult SaveSupFile(const SubtitleStore& store, const std::string& sourceName,
                       const std::string& programFolder, Interaction& ui) {
  SaveResult result;
  if (const std::string refusal = SaveSupRefusal(store); !refusal.empty()) {
    result.outcome = SaveOutcome::Refused;
    result.message = refusal;
    return result;
  }
  const OutputProposal p = ProposeOutputName(sourceName, programFolder);
  result.path = ui.ShowSaveDialog(p.folder, p.proposal, kSupFilterDescription, kSupFilterPattern);
  if (result.path.empty()) return result;
  SupFileSink file(result.path);
  return SaveSupFile(store, file, result.path);
}

std::string SaveSupRefusal(const SubtitleStore& store) {
  return store.Count() < 1 ? kMsgNoPrimary : "";
}

SaveResult SaveSupFile(const SubtitleStore& store, PacketSink& out, const std::string& path) {
  SaveResult result;
  result.path = path;
  out.Write(store.bytes.data(), store.bytes.size());
  if (const WriteOutcome written = out.Commit(); written) {
    result.outcome = SaveOutcome::Saved;
  } else {
    result.outcome = SaveOutcome::Failed;
    result.message = CannotWriteMessage(path, written.reason);
  }
  return result;
}

}  // namespace tivrano
