#include "stream/sup_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pgs/pgs_format.h"
#include "platform/file_helpers.h"
#include "stream/sup_format.h"

namespace tivrano {

namespace {

static_assert(FileImage::kZeroTail >= 65535 + kBodyFileOffset,
              "a cut packet reads its whole SPU from the zero tail");

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

ReadResult Fail(std::string reason) {
  ReadResult r;
  r.status = ReadStatus::Failed;
  r.reason = std::move(reason);
  return r;
}

ReadResult Fail(int err) { return Fail(std::strerror(err)); }

}  // namespace

ReadResult ReadSupFile(const std::string& path, FileImage& image) {
  Fd f;
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one; a regular file
  // ignores it.
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd < 0) return Fail(errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return Fail(NotRegularFileReason(st.st_mode));
  const auto length = static_cast<uint64_t>(st.st_size);

  // A file of at least one packet header must start with "SP" (or be a PGS stream): anything
  // else is refused
  // before the rest is read or memory is taken for it.
  if (length >= static_cast<uint64_t>(kBodyFileOffset)) {
    ReadResult head;
    head.headSize = std::min<size_t>(sizeof head.head, length);
    if (!ReadFileAt(f.fd, head.head, head.headSize, 0)) return Fail(errno);
    const bool dvd = head.head[0] == 'S' && head.head[1] == 'P';
    if ((!dvd && !LooksLikePgs(head.head, head.headSize)) ||
        IsHdDvdSupHead(head.head, head.headSize)) {
      head.status = ReadStatus::NoSignature;
      return head;
    }
  }

  FileImage read;
  if (length > SIZE_MAX / 2) return Fail(ENOMEM);
  if (length > 0) {
    errno = 0;
    if (!read.MapFile(f.fd, static_cast<size_t>(length))) return Fail(errno ? errno : ENOMEM);
  }
  image = std::move(read);
  ReadResult r;
  r.status = ReadStatus::Read;
  return r;
}

}  // namespace tivrano
