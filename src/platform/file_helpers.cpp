/*
 * Answers questions about files by path, reads them whole or in part, and finds a name in a folder
 * regardless of case. The readers check the file type with stat before they open a stream, and
 * report failure through an empty or zero result instead of an exception of their own. Writing is
 * handed to WriteFile. No state is shared between calls, so a file may change between the check
 * and the open.
 */
#include "platform/file_helpers.h"

#include "platform/file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace tivrano {

namespace {
// stat follows symbolic links, so a link to a regular file passes. Callers ask this before
// opening, because opening a FIFO for reading can wait for a writer.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty() || !IsRegularFile(path)) return false;
  // The type alone does not show that the file may be read; opening it does.
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

int64_t GetFileLength(const std::string& path) {
  if (!IsRegularFile(path)) return 0;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return 0;
  const auto end = in.tellg();
  return end < 0 ? 0 : static_cast<int64_t>(end);
}

std::string ReadFileBytes(const std::string& path, int64_t count, int64_t offset, bool fromEnd) {
  // A negative count would become a huge size_t in the buffer's constructor.
  if (!IsRegularFile(path) || count < 0) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string buffer(static_cast<size_t>(count), '\0');
  // From the end, the offset counts back: 2 starts two bytes before the end.
  if (fromEnd) {
    // In a 10-byte file, offset 2 and count 4 start at byte 8: two bytes are read and two NULs
    // follow. An offset before the start fails the seek, and the buffer stays all NUL.
    in.seekg(-offset, std::ios::end);
  } else {
    in.seekg(offset, std::ios::beg);
  }
  if (in) in.read(buffer.data(), count);  // a short read leaves NULs behind
  return buffer;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  if (!IsRegularFile(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const auto end = in.tellg();
  if (end < 0) return std::nullopt;
  std::vector<uint8_t> data(static_cast<size_t>(end));
  in.seekg(0);
  // An empty file skips the read and returns an empty vector, distinct from nullopt. A file that
  // shrank since its size was taken fails here instead of coming back padded.
  if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), end)) return std::nullopt;
  return data;
}

std::string NotRegularFileReason(unsigned mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "Not a regular file (a FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Not a regular file (a device)";
  if (S_ISSOCK(mode)) return "Not a regular file (a socket)";
  return "Not a regular file";
}

std::string NotRegularFileReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return NotRegularFileReason(st.st_mode);
}

std::string WhyUnreadable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  // Opening a FIFO or a device to test it could block for ever: the type says it all.
  if (!S_ISREG(st.st_mode)) return NotRegularFileReason(st.st_mode);
  // Only a real open takes every permission rule into account; the descriptor is closed again at
  // once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "unknown error";
}

std::string LookupStoredName(const std::string& folder, const std::string& name) {
  if (name.empty()) return {};
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (entry == name) {
      found = name;
      break;
    }
    // Looking for "a.idx" among "a.IDX" and "A.idx" gives "A.idx", as capitals sort first
    // bytewise. The scan goes on after such a match, since an exact name later in the listing
    // still wins.
    if (::strcasecmp(entry.c_str(), name.c_str()) == 0 && (found.empty() || entry < found))
      found = entry;  // the same one whatever order the folder lists them in
  }
  ::closedir(dir);
  return found;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* error) {
  const WriteOutcome written = WriteFile(path, data, size);
  // error may be null, and is left untouched on success.
  if (!written && error) *error = path + ": " + written.reason;
  return written.ok;
}

}  // namespace tivrano
