#include "edit/merged_writer.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include "edit/partner.h"
#include "edit/sup_writer.h"

namespace tivrano {

std::string MergedProgressCaption(const std::string& caption, int32_t i) {
  return caption + "  working on subtitle # " + std::to_string(i);
}

namespace {

std::string Reason(const QSaveFile& file) {
  const std::string s = file.errorString().toStdString();
  return s.empty() ? "unknown error" : s;
}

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
  const QString target = QString::fromStdString(result.path);
  if (QFileInfo(target).isDir()) return fail(CannotWriteMessage(result.path, "Is a directory"));
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) return fail(CannotWriteMessage(result.path, Reason(file)));

  BusyScope busy(ui);
  std::vector<uint8_t> packet;
  for (int32_t i = 0; i < primary.SubCount && primary.HasEntry(i); ++i) {
    if (hooks.cancelled && hooks.cancelled()) {
      file.cancelWriting();
      ui.Message("Writing the merged stream was cancelled; " + result.path + " was not changed.");
      result.outcome = MergedWriteOutcome::Cancelled;
      return result;
    }
    if (hooks.progress) hooks.progress(i);
    const int32_t k = FindSecondaryPartner(i, primary, secondary);
    if (k < 0) continue;
    packet.clear();
    if (!hooks.writeMerged || !hooks.writeMerged(i, k, packet)) {
      file.cancelWriting();
      result.failedAt = i;
      return fail("Error: Subtitle " + std::to_string(i + 1) + " could not be merged with secondary subtitle " +
                  std::to_string(k + 1) + "\r\n" + result.path + " was not written.");
    }
    const auto size = static_cast<qint64>(packet.size());
    if (file.write(reinterpret_cast<const char*>(packet.data()), size) != size) {
      const std::string reason = Reason(file);
      file.cancelWriting();
      return fail(CannotWriteMessage(result.path, reason));
    }
    ++result.packets;
  }
  // QSaveFile::commit() still renames a file whose last buffered bytes could not be written
  // (disk full, size limit): flush first and give up on a failure.
  if (!file.flush()) {
    const std::string reason = Reason(file);
    file.cancelWriting();
    return fail(CannotWriteMessage(result.path, reason));
  }
  if (!file.commit()) return fail(CannotWriteMessage(result.path, Reason(file)));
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
