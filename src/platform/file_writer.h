#pragma once
// The one way Tivrano writes a file. Every save (SUP, merged SUP, PNG, export list, palette,
// the Matroska file mkvmerge writes) goes through here, so that all of them keep the same
// promises:
// - the bytes go to a temporary file in the target's folder, which replaces the target by a
//   rename only once everything was written: a failed or cancelled save leaves an existing
//   file as it was;
// - an existing target that is not a regular file (a device, a FIFO, a socket, a folder) is
//   refused and left alone, and so is one the user may not write;
// - a symbolic link is written through: the file it points to is replaced, the link stays
//   (unless the caller made the name up itself: WriteOptions::followLinks);
// - the replaced file keeps its permission bits; a new file gets 0666 less the umask;
// - an interrupted run leaves no temporary file behind: on Linux the temporary file has no
//   name until the commit (O_TMPFILE), so even SIGKILL leaves nothing; where the file system
//   cannot do that, a named temporary file is removed on SIGINT, SIGTERM and SIGHUP.
// No Qt, no messages: the reason of a failure comes back as text for the caller to show.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/interrupt_cleanup.h"

namespace tivrano {

struct WriteOptions {
  // Flush the data to the disk before the rename. Saves of the user's own work keep this; a
  // caller writing many files that can be made again (exported pictures) may leave it off.
  bool sync = true;
  // Use an unnamed temporary file where the file system has them. Off, the writer takes the
  // named one it otherwise falls back to (the tests reach that path this way).
  bool unnamed = true;
  // Write through a symbolic link at the path. Off, the link itself is replaced by the new
  // file and what it points to is left alone: for names the program makes up (an export's
  // pictures and list), where a link was planted by someone else, not chosen by the user.
  bool followLinks = true;
};

// What a write did. reason says why it failed, in the words of the system ("Permission
// denied") or of this writer ("Not a regular file"); it never repeats the path.
struct WriteOutcome {
  bool ok = false;
  std::string reason;
  int error = 0;  // the errno behind reason; 0 for this writer's own refusals
  explicit operator bool() const { return ok; }
};

// A file being written. Nothing is visible at the target until Commit() succeeds; a writer
// destroyed without a successful Commit() leaves the target as it was.
class FileWriter {
 public:
  explicit FileWriter(const std::string& path, WriteOptions options = {});
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // False once opening or a write failed; reason() then says why.
  bool ok() const { return fd_ >= 0 && reason_.empty(); }
  const std::string& reason() const { return reason_; }
  // The file a commit replaces: the path with its symbolic links followed.
  const std::string& target() const { return target_; }

  bool Write(const void* data, size_t size);
  bool Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }

  // For a file that a child process writes by name (mkvmerge's output) instead of Write():
  // the name it opens, and the descriptor the child must keep open for that name to mean the
  // file (-1 when it need not). An unnamed temporary file is reached as /proc/self/fd/N, so
  // that even a kill of both processes leaves nothing beside the target.
  struct ChildTarget {
    std::string name;
    int inheritedFd = -1;
  };
  ChildTarget ForChild() const;
  // While the child writes: what it wrote so far goes to the disk, so that the sync at the
  // commit waits for the tail only (a hint; the sync still reports any failure).
  void StartChildWriteback();

  // Puts the written bytes in place of the target. A writer that failed earlier commits
  // nothing and returns that failure.
  WriteOutcome Commit();
  // Gives up: the temporary file goes, the target stays as it was.
  void Discard();

 private:
  friend WriteOutcome CommitPair(FileWriter& first, FileWriter& second);
  // Commit in two steps: the bytes made durable under a hidden name beside the target, then
  // that name renamed over the target. A failed step discards the file.
  WriteOutcome Stage();
  // syncFolder off: the caller syncs the folder itself, once for a pair.
  WriteOutcome Place(bool syncFolder = true);
  bool Flush();
  void StartWriteback();
  bool Fail(int err);
  bool Fail(const std::string& reason, int err = 0);

  std::string target_;  // the file replaced: the path with its symbolic links followed
  std::string named_;   // the temporary file's name, when it has one
  WriteOptions options_;
  int fd_ = -1;
  bool anonymous_ = false;    // O_TMPFILE: no name until the commit
  InterruptCleanup listing_;  // the named temporary file, removed on an interrupt
  std::string reason_;
  int error_ = 0;
  std::vector<char> buffer_;  // small writes gather here (the merged stream writes packets)
  int64_t size_ = 0;          // bytes handed to the file so far
  int64_t started_ = 0;       // bytes whose write-back has been started
};

// Puts two files in place as one, for a pair that a reader opens by the second (a VobSub
// .sub, then the .idx that points into it): both are written out and synced under hidden
// names first, then renamed over their targets one right after the other, with SIGINT,
// SIGTERM and SIGHUP held off in between; their folder is synced once, after both renames.
// Should the second rename fail, the first target gets its old file back (or, where it had
// none, is removed again). On failure the writer that failed has the reason; neither target
// has changed.
WriteOutcome CommitPair(FileWriter& first, FileWriter& second);

// A folder being written: it is made under a hidden temporary name beside the target, private
// to this user, filled with new files, and put in place of the target as a whole by Commit().
// An existing folder at the target (or a symbolic link there, which is replaced, not followed)
// is removed only once the new one is in place; a failed or cancelled build removes the
// temporary folder and leaves the target as it was. SIGINT, SIGTERM and SIGHUP remove the
// temporary folder too. A target that is another kind of file is refused.
class FolderWriter {
 public:
  explicit FolderWriter(const std::string& path);
  ~FolderWriter();
  FolderWriter(const FolderWriter&) = delete;
  FolderWriter& operator=(const FolderWriter&) = delete;

  // False when the temporary folder could not be made; reason() then says why.
  bool ok() const { return dir_ >= 0; }
  const std::string& reason() const { return reason_; }

  // Writes a new file called name (no "/") into the folder, straight: nobody else can have
  // put anything there, so no temporary file is needed. Safe from several threads at once;
  // a failed write leaves no part of the file.
  WriteOutcome WriteNewFile(const std::string& name, const void* data, size_t size) const;
  WriteOutcome WriteNewFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return WriteNewFile(name, bytes.data(), bytes.size());
  }
  WriteOutcome WriteNewFile(const std::string& name, const std::string& text) const {
    return WriteNewFile(name, text.data(), text.size());
  }

  // Puts the folder in place of the target (with the old folder's permission bits, a new one
  // with 0777 less the umask), then removes the old one. Nothing is synced: a caller writes
  // such folders of files that can be made again.
  WriteOutcome Commit();
  // Gives up: the temporary folder and all in it go, the target stays as it was.
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
  int dir_ = -1;
  InterruptCleanup listing_;  // the folder being filled, removed on an interrupt
  std::string reason_;
};

// Writes size bytes to path as one FileWriter.
WriteOutcome WriteFile(const std::string& path, const void* data, size_t size,
                       WriteOptions options = {});
inline WriteOutcome WriteFile(const std::string& path, const std::vector<uint8_t>& bytes,
                              WriteOptions options = {}) {
  return WriteFile(path, bytes.data(), bytes.size(), options);
}
inline WriteOutcome WriteFile(const std::string& path, const std::string& text,
                              WriteOptions options = {}) {
  return WriteFile(path, text.data(), text.size(), options);
}

}  // namespace tivrano
