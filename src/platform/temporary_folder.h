#pragma once
// A folder for the files a child tool is handed or writes (the pair mkvmerge muxes, the pair
// mkvextract extracts): made as PREFIX-XXXXXX in TMPDIR (else /tmp), removed with what it
// holds when the object goes, and with its listed files on SIGINT, SIGTERM and SIGHUP
// (interrupt_cleanup.h). No Qt, no messages.

#include <string>
#include <vector>

#include "platform/interrupt_cleanup.h"

namespace tivrano {

class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  // Why the folder could not be made, in the system's words.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // The folder it is made in: TMPDIR, or /tmp.
  const std::string& parent() const { return parent_; }

  // path()/name, listed for removal on an interrupt (a tool's file of that name included).
  std::string File(const std::string& name);

  // True when the disk that holds the folder has no room left (blocks or inodes).
  bool Full() const;

 private:
  std::string parent_, path_, error_;
  InterruptCleanup folderListing_;
  std::vector<InterruptCleanup> fileListings_;
};

}  // namespace tivrano
