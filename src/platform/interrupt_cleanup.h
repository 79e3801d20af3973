#pragma once
// What an interrupted run leaves behind: nothing listed here. SIGINT, SIGTERM and SIGHUP first
// stop the listed child processes (SIGKILL, then waited for, so that none writes on), then
// remove the listed files, then the listed folders with the files in them, and end the
// program by the signal's default action. The handler reads a fixed table and makes only
// system calls that are safe in a signal handler (kill, waitpid, unlink, getdents, rmdir). It
// is installed, at the first listing, only for the signals the program does not handle itself.
// No Qt.

#include <sys/types.h>

#include <string>

namespace tivrano {

// One entry of the table, listed while the object lives (moved, the entry goes with it).
class InterruptCleanup {
 public:
  static InterruptCleanup RemoveFile(const std::string& path);
  // The folder goes with the files in it (not its subfolders), after every listed file.
  static InterruptCleanup RemoveFolder(const std::string& path);
  static InterruptCleanup StopChild(pid_t pid);

  InterruptCleanup() = default;
  ~InterruptCleanup() { Release(); }
  InterruptCleanup(InterruptCleanup&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  InterruptCleanup& operator=(InterruptCleanup&& other) noexcept;
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // False when the table was full or the path too long: that entry goes unlisted.
  bool listed() const { return slot_ >= 0; }
  // Takes the entry off the table (the file was renamed away, the child has ended).
  void Release();

 private:
  explicit InterruptCleanup(int slot) : slot_(slot) {}
  int slot_ = -1;
};

}  // namespace tivrano
