#include "edit/exact_merge_file.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include "edit/sup_writer.h"

namespace tivrano {

namespace {

std::string Reason(const QSaveFile& file) {
  const std::string s = file.errorString().toStdString();
  return s.empty() ? "unknown error" : s;
}

}  // namespace

ExactMergeResult WriteExactMergedFile(const std::string& path, const SubtitleStore& primary,
                                      const SubtitleStore& secondary, const ExactMergeOptions& options,
                                      const ExactMergeHooks& hooks) {
  ExactMergeResult failed;
  failed.outcome = ExactMergeOutcome::Failed;
  const QString target = QString::fromStdString(path);
  if (QFileInfo(target).isDir()) {
    failed.message = CannotWriteMessage(path, "Is a directory");
    return failed;
  }
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) {
    failed.message = CannotWriteMessage(path, Reason(file));
    return failed;
  }
  ExactMergeHooks toFile = hooks;
  toFile.write = [&](const std::vector<uint8_t>& packet, std::string& message) {
    const auto size = static_cast<qint64>(packet.size());
    if (file.write(reinterpret_cast<const char*>(packet.data()), size) == size) return true;
    message = CannotWriteMessage(path, Reason(file));
    return false;
  };
  ExactMergeResult r = ExactMerge(primary, secondary, options, toFile);
  if (r.outcome != ExactMergeOutcome::Written) {
    file.cancelWriting();
    if (r.outcome == ExactMergeOutcome::Cancelled)
      r.message = "Writing the merged stream was cancelled; " + path + " was not changed.";
    return r;
  }
  // commit() still renames a file whose last buffered bytes could not be written: flush first.
  if (!file.flush() || !file.commit()) {
    r.outcome = ExactMergeOutcome::Failed;
    r.message = CannotWriteMessage(path, Reason(file));
    file.cancelWriting();
  }
  return r;
}

}  // namespace tivrano
