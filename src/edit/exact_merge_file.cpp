/*
 * Runs the exact merge into a packet sink and lets its outcome decide what becomes of the target.
 * The caller's hooks are copied with write replaced, ExactMerge feeds the sink through it, and the
 * sink is then committed or discarded.
 */
#include "edit/exact_merge_file.h"

#include "edit/merged_writer.h"
#include "edit/sup_writer.h"

namespace tivrano {

ExactMergeResult WriteExactMergedFile(const std::string& path, const SubtitleStore& primary,
                                      const SubtitleStore& secondary,
                                      const ExactMergeOptions& options,
                                      const ExactMergeHooks& hooks) {
  SupFileSink file(path);
  return WriteExactMerged(file, path, primary, secondary, options, hooks);
}

ExactMergeResult WriteExactMerged(PacketSink& out, const std::string& path,
                                  const SubtitleStore& primary, const SubtitleStore& secondary,
                                  const ExactMergeOptions& options, const ExactMergeHooks& hooks) {
  ExactMergeResult failed;
  failed.outcome = ExactMergeOutcome::Failed;
  if (!out.ok()) {
    failed.message = CannotWriteMessage(path, out.reason());
    return failed;
  }
  ExactMergeHooks toFile = hooks;
  // A refused packet ends the run, and the sink's reason travels back through message into the
  // result.
  toFile.write = [&](const std::vector<uint8_t>& packet, std::string& message) {
    if (out.Write(packet)) return true;
    message = CannotWriteMessage(path, out.reason());
    return false;
  };
  ExactMergeResult r = ExactMerge(primary, secondary, options, toFile);
  // Only a cancelled run gets its message here; a refused or failed one keeps what ExactMerge
  // reported.
  if (r.outcome != ExactMergeOutcome::Written) {
    out.Discard();
    if (r.outcome == ExactMergeOutcome::Cancelled)
      r.message = "Writing the merged stream was cancelled; " + path + " was not changed.";
    return r;
  }
  // Commit can still fail after every packet was accepted, so Written becomes Failed here while
  // the counts stay.
  if (const WriteOutcome written = out.Commit(); !written) {
    r.outcome = ExactMergeOutcome::Failed;
    r.message = CannotWriteMessage(path, written.reason);
  }
  return r;
}

std::string ExactSecondaryRefusal(const SubtitleStore& primary) {
  return primary.Count() < 1 ? kMsgNoPrimary : "";
}

}  // namespace tivrano
