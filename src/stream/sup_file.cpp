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

// A piece is a huge page of the image: large enough that a read costs little more than its
// copy, small enough to stay in the cache for the parse and to show the first subtitle at once.
constexpr int64_t kPieceSize = int64_t{1} << 21;

// A window holds a piece and the rest of the packet that straddles its end.
constexpr int64_t kWindowSize = kPieceSize + SupFileReader::kMaxPacketBytes;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

SupFileReader::SupFileReader(FileImage image)
    : image_(std::move(image)),
      length_(static_cast<int64_t>(image_.size())),
      read_(length_),
      inMemory_(true) {
  result_.status = ReadStatus::Read;
}

ByteSpan SupFileReader::Head() const {
  return inMemory_ ? ByteSpan(image_) : ByteSpan(result_.head, result_.headSize);
}

SupFileReader::~SupFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool SupFileReader::Fail(ReadStatus status, std::string reason) {
  result_.status = status;
  result_.reason = std::move(reason);
  return false;
}

ReadResult SupFileReader::Open(const std::string& path, bool window) {
  auto failed = [this](int err) {
    Fail(ReadStatus::Failed, std::strerror(err));
    return result_;
  };
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one; a regular file
  // ignores it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return failed(errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) {
    Fail(ReadStatus::Failed, NotRegularFileReason(st.st_mode));
    return result_;
  }
  modified_ = st.st_mtim;
  const auto size = static_cast<uint64_t>(st.st_size);

  // A file of at least one packet header must start with "SP" (or be a PGS stream): anything
  // else is refused before the rest is read or memory is taken for it. An HD-DVD SUP stream
  // starts "SP" too; the loader reads or refuses it.
  if (size >= static_cast<uint64_t>(kBodyFileOffset)) {
    result_.headSize = std::min<size_t>(sizeof result_.head, size);
    if (!ReadAt(result_.head, result_.headSize, 0)) return result_;
    const uint8_t* head = result_.head;
    const bool dvd = head[0] == 'S' && head[1] == 'P';
    if (!dvd && !LooksLikePgs(head, result_.headSize)) {
      result_.status = ReadStatus::NoSignature;
      return result_;
    }
    // The PGS and HD-DVD readers take the image whole.
    window_ = window && dvd && !IsHdDvdSupHead(head, result_.headSize) &&
              size > static_cast<uint64_t>(kWindowSize);
  }
  if (size > SIZE_MAX / 2) return failed(ENOMEM);
  length_ = static_cast<int64_t>(size);
  const uint64_t held = window_ ? static_cast<uint64_t>(kWindowSize) : size;
  if (held > 0 && !image_.Allocate(static_cast<size_t>(held))) return failed(ENOMEM);
  result_.status = ReadStatus::Read;
  return result_;
}

bool SupFileReader::ReadAt(uint8_t* to, size_t count, int64_t offset) {
  while (count > 0) {
    const ssize_t got = ::pread(fd_, to, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(ReadStatus::Failed, std::strerror(errno));
    if (got == 0) return Fail(ReadStatus::Changed, {});  // cut short since it was opened
    to += got;
    offset += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

// The bytes kept move to the window's start; the window then begins at them.
void SupFileReader::Slide() {
  const int64_t from = std::min(kept_, read_);
  std::memmove(image_.data(), image_.data() + (from - base_), static_cast<size_t>(read_ - from));
  base_ = from;
}

bool SupFileReader::ReadMore(int64_t end) {
  int64_t to = 0;
  if (window_) {
    if (end - base_ > kWindowSize) Slide();
    // As much as the window holds: a read of one large piece costs little more than its copy.
    to = std::min(length_, base_ + kWindowSize);
  } else {
    // Whole pieces, up to the one that holds end.
    to = std::min(length_, (end + kPieceSize - 1) / kPieceSize * kPieceSize);
  }
  if (to <= read_) return true;
  if (!ReadAt(image_.data() + (read_ - base_), static_cast<size_t>(to - read_), read_))
    return false;
  read_ = to;
  // Past the file's end a packet cut short reads zeros, as from an image's zero tail; in a
  // window that slid, what lies there is left from before.
  if (window_ && read_ == length_)
    std::memset(image_.data() + (read_ - base_), 0,
                static_cast<size_t>(kWindowSize - (read_ - base_)));
  return true;
}

bool SupFileReader::Finish() {
  // A window needs none of the rest: only that the file is still the one it read.
  if (!window_ && !ReadTo(length())) return false;
  if (fd_ < 0) return true;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail(ReadStatus::Failed, std::strerror(errno));
  ::close(fd_);
  fd_ = -1;
  // Grown, or written where it had been read already.
  if (st.st_size != length() || !SameTime(st.st_mtim, modified_))
    return Fail(ReadStatus::Changed, {});
  return true;
}

}  // namespace tivrano
