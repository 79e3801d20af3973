/*
 * Keeps a fixed table of files, folders and child processes and clears them away when a signal
 * ends the run. Each InterruptCleanup object holds a slot number: List fills the slot, Release
 * frees it, and OnInterrupt walks the same table from the signal handler. The atomic state of a
 * slot is what orders the two sides, since a handler must not wait for a lock that the interrupted
 * thread may hold.
 */
#include "platform/interrupt_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tivrano {

namespace {

enum class Kind { File, Folder, Child };

constexpr int kSlots = 64;
struct Slot {
  // The other fields count only at 2. A signal that lands while List is still filling the slot
  // finds 1 and passes over it, so a half-copied path is never unlinked.
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 listed
  Kind kind = Kind::File;
  pid_t pid = 0;
  char path[PATH_MAX];
};
Slot g_slots[kSlots];
std::once_flag g_handlersOnce;

void ForEachListed(Kind kind, void (*action)(Slot&)) {
  for (Slot& s : g_slots)
    if (s.state.load() == 2 && s.kind == kind) action(s);
}

// Removes the files of a folder and the folder, with async-signal-safe calls only. Other
// threads may still be adding files: a few passes.
void RemoveFolderInHandler(const char* path) {
  for (int pass = 0; pass < 8; ++pass) {
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char buffer[4096];
    long n = 0;
    while ((n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
      for (long at = 0; at < n;) {
        const char* entry = buffer + at;
        unsigned short length = 0;
        std::memcpy(&length, entry + 16, sizeof length);  // d_reclen, after d_ino and d_off
        const char* name = entry + 19;                    // d_name, after d_type
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(dir, name, 0);
        at += length;
      }
    }
    ::close(dir);
    // A file added after the listing makes rmdir fail, and the next pass lists the folder afresh.
    // unlinkat without AT_REMOVEDIR leaves subfolders, so a folder that has one stays after the
    // eighth pass.
    if (::rmdir(path) == 0 || errno == ENOENT) return;
  }
}

void OnInterrupt(int sig) {
  const int savedErrno = errno;
  // Children first: a tool still running would write its files again.
  ForEachListed(Kind::Child, [](Slot& s) { ::kill(s.pid, SIGKILL); });
  ForEachListed(Kind::Child, [](Slot& s) {
    while (::waitpid(s.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
  ForEachListed(Kind::File, [](Slot& s) { ::unlink(s.path); });
  ForEachListed(Kind::Folder, [](Slot& s) { RemoveFolderInHandler(s.path); });
  errno = savedErrno;
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered once the handler returns
}

void InstallHandlers() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A signal set to be ignored, as SIGHUP is under nohup, is not at SIG_DFL either and stays
    // ignored.
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

int List(Kind kind, const std::string& path, pid_t pid) {
  if (path.size() >= PATH_MAX) return -1;
  std::call_once(g_handlersOnce, InstallHandlers);
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    // The exchange from 0 to 1 claims the slot, so two threads listing at once cannot fill the
    // same one.
    if (!g_slots[i].state.compare_exchange_strong(expected, 1)) continue;
    g_slots[i].kind = kind;
    g_slots[i].pid = pid;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(2);
    return i;
  }
  return -1;  // more entries at once than slots
}

}  // namespace

InterruptCleanup InterruptCleanup::RemoveFile(const std::string& path) {
  return InterruptCleanup(List(Kind::File, path, 0));
}

InterruptCleanup InterruptCleanup::RemoveFolder(const std::string& path) {
  return InterruptCleanup(List(Kind::Folder, path, 0));
}

InterruptCleanup InterruptCleanup::StopChild(pid_t pid) {
  // kill() takes 0 and negative numbers as process groups or every process, so only a positive pid
  // may reach the table.
  return InterruptCleanup(pid > 0 ? List(Kind::Child, {}, pid) : -1);
}

InterruptCleanup& InterruptCleanup::operator=(InterruptCleanup&& other) noexcept {
  if (this != &other) {
    // The entry held so far must come off first, or no object would be left to free its slot.
    Release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void InterruptCleanup::Release() {
  if (slot_ >= 0) g_slots[slot_].state.store(0);
  slot_ = -1;
}

}  // namespace tivrano
