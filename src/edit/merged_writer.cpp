#include "edit/merged_writer.h"

#include "edit/partner.h"
#include "edit/sup_writer.h"
#include "platform/file_writer.h"

namespace tivrano {

std::string MergedProgressCaption(const std::string& caption, int32_t i) {
  return caption + "  working on subtitle # " + std::to_string(i);
}

namespace {

// Ends the busy pointer however the run ends.
struct BusyScope {
  Interaction& ui;
  explicit BusyScope(Interaction& u) : ui(u) { ui.SetBusy(true); }
  ~BusyScope() { ui.SetBusy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace

MergedWriteResult WriteMergedStream(const SubtitleStore& primary, const SecondaryStore& secondary,
                                    const std::string& sourceName, const std::string& programFolder,
                                    Interaction& ui, const MergedWriteHooks& hooks) {
  MergedWriteResult result;
  if (primary.SubCount < 1) {
    ui.Message(kMsgNoPrimary);
    result.outcome = MergedWriteOutcome::Refused;
    return result;
  }
  if (secondary.SecCount() < 1) {
    ui.Message(kMsgNoSecondary);
    result.outcome = MergedWriteOutcome::Refused;
    return result;
  }
  const OutputProposal p = ProposeOutputName(sourceName, programFolder);
  result.path = ui.ShowSaveDialog(p.folder, p.proposal, kSupFilterDescription, kSupFilterPattern);
  if (result.path.empty()) return result;

  auto fail = [&](const std::string& message) {
    ui.Message(message);
    result.outcome = MergedWriteOutcome::Failed;
    return result;
  };

  // The packets go to a temporary file beside the target; the target is replaced by it only
  // at commit, so a run that stops early leaves an existing file as it was.
  FileWriter file(result.path);
  if (!file.ok()) return fail(CannotWriteMessage(result.path, file.reason()));

  BusyScope busy(ui);
  std::vector<uint8_t> packet;
  for (int32_t i = 0; i < primary.SubCount && primary.HasEntry(i); ++i) {
    if (hooks.cancelled && hooks.cancelled()) {
      file.Discard();
      ui.Message("Writing the merged stream was cancelled; " + result.path + " was not changed.");
      result.outcome = MergedWriteOutcome::Cancelled;
      return result;
    }
    if (hooks.progress) hooks.progress(i);
    const int32_t k = FindSecondaryPartner(i, primary, secondary);
    if (k < 0) continue;
    packet.clear();
    if (!hooks.writeMerged || !hooks.writeMerged(i, k, packet)) {
      file.Discard();
      result.failedAt = i;
      return fail("Error: Subtitle " + std::to_string(i + 1) + " could not be merged with secondary subtitle " +
                  std::to_string(k + 1) + "\r\n" + result.path + " was not written.");
    }
    if (!file.Write(packet)) return fail(CannotWriteMessage(result.path, file.reason()));
    ++result.packets;
  }
  if (const WriteOutcome written = file.Commit(); !written)
    return fail(CannotWriteMessage(result.path, written.reason));
  result.outcome = MergedWriteOutcome::Written;
  return result;
}

bool MayLoadSecondary(const SubtitleStore& primary, Interaction& ui) {
  if (primary.SubCount < 1) {
    ui.Message(kMsgNoPrimary);
    return false;
  }
  if (primary.Stats.MultiColors || primary.Stats.MultiAlphas) {
    ui.Message(kMsgPrimaryMulti);
    return false;
  }
  return true;
}

}  // namespace tivrano
