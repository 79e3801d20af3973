#include "platform/file_helpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace tivrano {

namespace {
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty() || !IsRegularFile(path)) return false;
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
  if (!IsRegularFile(path) || count < 0) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string buffer(static_cast<size_t>(count), '\0');
  // From the end, the offset counts back: 2 starts two bytes before the end.
  if (fromEnd) {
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
  if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), end)) return std::nullopt;
  return data;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(path, EISDIR);

  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string tmpl = (slash == std::string::npos ? std::string("./") : folder) + ".tivrano-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return fail(path, errno);
  const std::string tmp(name.data());

  const auto* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(path, err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(path, err);
  }
  // Keep the usual permissions of a new file (mkstemp creates it 0600).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(tmp.c_str(), (S_ISREG(st.st_mode) ? st.st_mode : 0666) & ~mask & 07777);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(path, err);
  }
  return true;
}

}  // namespace tivrano
