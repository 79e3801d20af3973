#include "platform/file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace tivrano {

namespace {

std::string ErrorText(int err) {
  char buffer[256];
  // The GNU strerror_r: thread-safe, returns the text (not always in buffer).
  return ::strerror_r(err, buffer, sizeof buffer);
}

// Up to and including the last "/", or "" for a name in the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file a write must replace (which need not exist yet).
bool FollowLinks(std::string& path, int& err) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
      err = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    std::string link(buffer, static_cast<size_t>(n));
    path = link[0] == '/' ? link : FolderOf(path) + link;
  }
  err = ELOOP;
  return false;
}

// A name for a temporary file beside the target: hidden, and unique enough for an
// exclusive create or link to succeed within a few tries.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const unsigned long long salt = static_cast<unsigned long long>(now) * 2654435761ull +
                                  counter.fetch_add(1) * 40503ull +
                                  static_cast<unsigned long long>(::getpid());
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (unsigned long long v = salt; suffix.size() < 8; v /= 36) suffix += kDigits[v % 36];
  return FolderOf(target) + "." + NameOf(target) + ".tivrano-" + suffix;
}

void SyncFolder(const std::string& target) {
  const std::string folder = FolderOf(target);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

FileWriter::FileWriter(const std::string& path, WriteOptions options)
    : target_(path), options_(options) {
  if (path.empty()) {
    Fail(ENOENT);
    return;
  }
  int err = 0;
  if (options_.followLinks && !FollowLinks(target_, err)) {
    Fail(err);
    return;
  }
  mode_t mode = 0666;  // less the umask, applied by the kernel
  bool keepMode = false;
  struct stat st {};
  // Not followed, a link is replaced as a new file would be: the rename puts the file in its
  // place, and what it points to is neither checked nor touched.
  const int found =
      options_.followLinks ? ::stat(target_.c_str(), &st) : ::lstat(target_.c_str(), &st);
  if (found != 0 && errno != ENOENT) {
    Fail(errno);
    return;
  }
  if (found == 0 && !S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      Fail(EISDIR);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      Fail("Not a regular file (a device, a pipe or a socket); it was left alone");
      return;
    }
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      Fail(errno);
      return;
    }
    mode = st.st_mode & 07777;
    keepMode = true;
  }

  const std::string folder = FolderOf(target_);
  if (options_.unnamed)
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd_ >= 0) {
    anonymous_ = true;
  } else if (!options_.unnamed || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    // No unnamed files here: a named one, removed on an interrupt.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      named_ = TemporaryName(target_);
      listing_ = InterruptCleanup::RemoveFile(named_);
      fd_ = ::open(named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ < 0) {
        const int openErr = errno;
        listing_.Release();
        named_.clear();
        if (openErr != EEXIST) {
          Fail(openErr);
          return;
        }
      }
    }
    if (fd_ < 0) {
      Fail(EEXIST);
      return;
    }
  } else {
    Fail(errno);
    return;
  }
  // The umask must not narrow the bits of the file being replaced.
  if (keepMode) ::fchmod(fd_, mode);
}

FileWriter::~FileWriter() { Discard(); }

FileWriter::ChildTarget FileWriter::ForChild() const {
  if (!ok()) return {};
  if (anonymous_) return {"/proc/self/fd/" + std::to_string(fd_), fd_};
  return {named_, -1};
}

void FileWriter::StartChildWriteback() {
#if defined(__linux__)
  if (ok() && options_.sync) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool FileWriter::Fail(int err) { return Fail(ErrorText(err), err); }

bool FileWriter::Fail(const std::string& reason, int err) {
  if (!reason_.empty()) return false;
  reason_ = reason.empty() ? "unknown error" : reason;
  error_ = err;
  return false;
}

namespace {

constexpr size_t kGather = 64 * 1024;

// 0, or the errno of the write that failed.
int WriteAll(int fd, const char* p, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

bool FileWriter::Write(const void* data, size_t size) {
  if (!ok()) return false;
  const auto* p = static_cast<const char*>(data);
  if (buffer_.size() + size > kGather && !Flush()) return false;
  if (size > kGather) {
    const int err = WriteAll(fd_, p, size);
    if (err != 0) return Fail(err);
    size_ += static_cast<int64_t>(size);
    StartWriteback();
    return true;
  }
  buffer_.insert(buffer_.end(), p, p + size);
  return true;
}

bool FileWriter::Flush() {
  const int err = WriteAll(fd_, buffer_.data(), buffer_.size());
  size_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  if (err != 0) return Fail(err);
  StartWriteback();
  return true;
}

// A file that will be synced has its pages sent to the disk while the rest is still being
// made, so that the sync at the commit waits for the tail only. A hint: the sync still
// reports any failure.
void FileWriter::StartWriteback() {
#if defined(__linux__)
  constexpr int64_t kStep = 1 << 20;
  if (!options_.sync || size_ - started_ < kStep) return;
  ::sync_file_range(fd_, started_, size_ - started_, SYNC_FILE_RANGE_WRITE);
  started_ = size_;
#endif
}

WriteOutcome FileWriter::Stage() {
  auto failed = [this](int err) {
    Fail(err);
    Discard();
    return WriteOutcome{false, reason_, error_};
  };
  if (!ok() || !Flush()) {
    Discard();
    return WriteOutcome{false, reason_, error_};
  }
  if (options_.sync && ::fsync(fd_) != 0) return failed(errno);
  if (anonymous_) {
    // Give the unnamed file a hidden name beside the target, to be renamed over it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      named_ = TemporaryName(target_);
      listing_ = InterruptCleanup::RemoveFile(named_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      const int err = errno;
      listing_.Release();
      named_.clear();
      if (err != EEXIST) return failed(err);
    }
    if (named_.empty()) return failed(EEXIST);
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return failed(errno);
  return WriteOutcome{true, {}, 0};
}

WriteOutcome FileWriter::Place(bool syncFolder) {
  if (::rename(named_.c_str(), target_.c_str()) != 0) {
    Fail(errno);
    Discard();
    return WriteOutcome{false, reason_, error_};
  }
  named_.clear();
  listing_.Release();
  if (syncFolder && options_.sync) SyncFolder(target_);
  return WriteOutcome{true, {}, 0};
}

WriteOutcome FileWriter::Commit() {
  const WriteOutcome staged = Stage();
  return staged ? Place() : staged;
}

void FileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!named_.empty()) ::unlink(named_.c_str());
  named_.clear();
  listing_.Release();
}

namespace {

// SIGINT, SIGTERM and SIGHUP held off in this thread while it lives, so that an interrupt
// falls before or after the renames of a pair, not between them.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_{};
};

// A second name for the file at target, so that it can be put back; "" when it cannot have
// one (a file system without hard links: the pair is then replaced without a way back).
std::string KeepOldFile(const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string kept = TemporaryName(target);
    if (::link(target.c_str(), kept.c_str()) == 0) return kept;
    if (errno != EEXIST) return {};
  }
  return {};
}

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
      if (std::sscanf(line, "Umask: %o", &value) == 1) mask = static_cast<mode_t>(value & 0777);
    std::fclose(status);
  }
  return mask;
}

// Removes what folder dir holds, never following a symbolic link; best effort.
void RemoveEntries(int dir, int depth) {
  const int listing = ::dup(dir);
  DIR* d = listing < 0 ? nullptr : ::fdopendir(listing);
  if (d == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  while (const dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (::unlinkat(dir, name, 0) == 0 || depth >= 32) continue;
    const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    RemoveEntries(sub, depth + 1);
    ::close(sub);
    ::unlinkat(dir, name, AT_REMOVEDIR);
  }
  ::closedir(d);
}

// Removes path: a folder with all it holds, anything else (a link) as it is.
void RemoveTree(const std::string& path) {
  const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    ::unlink(path.c_str());
    return;
  }
  RemoveEntries(dir, 0);
  ::close(dir);
  ::rmdir(path.c_str());
}

// Swaps the two names; where the file system cannot (no RENAME_EXCHANGE), the old one is
// moved aside to a name returned in aside first, and moved back if the second rename fails.
int ExchangeFolders(const std::string& from, const std::string& to, std::string& aside) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    aside = from;
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  aside = TemporaryName(to);
  if (::rename(to.c_str(), aside.c_str()) != 0) return errno;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    ::rename(aside.c_str(), to.c_str());
    return err;
  }
  return 0;
}

// Renames from to a name that is free; 0 or the errno.
int MoveIntoPlace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

WriteOutcome CommitPair(FileWriter& first, FileWriter& second) {
  WriteOutcome staged = first.Stage();
  if (staged) staged = second.Stage();
  if (!staged) {
    first.Discard();
    second.Discard();
    return staged;
  }
  const InterruptsHeld held;
  struct stat st {};
  const bool hadOld = ::lstat(first.target_.c_str(), &st) == 0;
  const std::string kept = hadOld ? KeepOldFile(first.target_) : std::string();
  WriteOutcome placed = first.Place(false);
  if (placed) {
    placed = second.Place(false);
    if (!placed) {
      if (!kept.empty()) {
        ::rename(kept.c_str(), first.target_.c_str());
      } else if (!hadOld) {
        ::unlink(first.target_.c_str());
      }
    }
  } else {
    second.Discard();
  }
  if (!kept.empty()) ::unlink(kept.c_str());
  // Both renames made durable by one sync of the folder they share (a pair is written beside
  // each other, so the second sync is only for an .idx linked into another folder).
  if (placed) {
    if (first.options_.sync || second.options_.sync) SyncFolder(first.target_);
    if (FolderOf(second.target_) != FolderOf(first.target_) && second.options_.sync)
      SyncFolder(second.target_);
  }
  return placed;
}

FolderWriter::FolderWriter(const std::string& path) : target_(path) {
  struct stat st {};
  if (path.empty()) {
    reason_ = ErrorText(ENOENT);
    return;
  }
  if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
    reason_ = ErrorText(ENOTDIR);
    return;
  }
  // 0700 while it is filled: nobody else can plant a link or a file in it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName(target_);
    listing_ = InterruptCleanup::RemoveFolder(temporary_);
    if (::mkdir(temporary_.c_str(), 0700) == 0) break;
    const int err = errno;
    listing_.Release();
    temporary_.clear();
    if (err != EEXIST) {
      reason_ = ErrorText(err);
      return;
    }
  }
  if (temporary_.empty()) {
    reason_ = ErrorText(EEXIST);
    return;
  }
  dir_ = ::open(temporary_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_ < 0) {
    reason_ = ErrorText(errno);
    Discard();
  }
}

FolderWriter::~FolderWriter() { Discard(); }

WriteOutcome FolderWriter::WriteNewFile(const std::string& name, const void* data,
                                        size_t size) const {
  if (!ok()) return WriteOutcome{false, reason_, 0};
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return WriteOutcome{false, ErrorText(EINVAL), EINVAL};
  const int fd =
      ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    return WriteOutcome{false, ErrorText(err), err};
  }
  int err = WriteAll(fd, static_cast<const char*>(data), size);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return WriteOutcome{true, {}, 0};
  ::unlinkat(dir_, name.c_str(), 0);
  return WriteOutcome{false, ErrorText(err), err};
}

WriteOutcome FolderWriter::Commit() {
  auto failed = [this](int err) {
    Discard();
    return WriteOutcome{false, ErrorText(err), err};
  };
  if (!ok()) {
    const WriteOutcome why{false, reason_, 0};
    Discard();
    return why;
  }
  struct stat st {};
  const bool replacing = ::lstat(target_.c_str(), &st) == 0;
  if (replacing && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return failed(ENOTDIR);
  const mode_t mode =
      replacing && S_ISDIR(st.st_mode) ? st.st_mode & 07777 : 0777 & ~CurrentUmask();
  if (::fchmod(dir_, mode) != 0) return failed(errno);
  ::close(dir_);
  dir_ = -1;
  std::string old;
  const int err =
      replacing ? ExchangeFolders(temporary_, target_, old) : MoveIntoPlace(temporary_, target_);
  if (err != 0) return failed(err);
  // The old set (or the link that stood there) goes only now that the new one is in place.
  if (!old.empty()) RemoveTree(old);
  temporary_.clear();
  listing_.Release();
  return WriteOutcome{true, {}, 0};
}

void FolderWriter::Discard() {
  if (dir_ >= 0) ::close(dir_);
  dir_ = -1;
  if (!temporary_.empty()) RemoveTree(temporary_);
  temporary_.clear();
  listing_.Release();
}

WriteOutcome WriteFile(const std::string& path, const void* data, size_t size,
                       WriteOptions options) {
  FileWriter writer(path, options);
  writer.Write(data, size);
  return writer.Commit();
}

}  // namespace tivrano
