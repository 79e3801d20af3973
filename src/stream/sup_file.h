#pragma once
// Reading a SUP file into a file image.

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "model/file_image.h"

namespace tivrano {

// What reading a file into an image gave.
enum class ReadStatus {
  Read,         // the image holds the file (as far as asked for)
  NoSignature,  // at least one packet header long, and not starting with "SP": nothing read
  Failed,       // could not be opened, held in memory or read: reason says why
  Changed,      // cut short, grown or written by another program while it was being read
};

struct ReadResult {
  ReadStatus status = ReadStatus::Failed;
  std::string reason;     // for Failed: the system's words ("Cannot allocate memory")
  uint8_t head[16] = {};  // for NoSignature: the file's first bytes (what it is instead)
  size_t headSize = 0;
};

// A SUP file read into memory of its own a piece at a time, so that a loader parses (and
// shows) the first packets while the rest is still on its way, each piece while it is still in
// the cache. A change to the file while it is read shows as a read that comes up short, or at
// the end as a size or modification time that is not the one seen at opening; once it is
// read, nothing done to the file reaches the image.
class SupFileReader {
 public:
  SupFileReader() = default;
  explicit SupFileReader(FileImage image);  // an image already in memory: all of it is read
  ~SupFileReader();
  SupFileReader(const SupFileReader&) = delete;
  SupFileReader& operator=(const SupFileReader&) = delete;

  // Opens path, looks at the first packet's signature and takes memory for the whole file;
  // nothing of it is in the image yet. With window, a DVD SUP file larger than a window is
  // read through a window of its own that slides along it (Release), for a walk that keeps
  // nothing of the bytes: no memory for the whole file is taken or filled. Any other file
  // is read whole all the same.
  ReadResult Open(const std::string& path, bool window = false);

  // Reads on until the file's first end bytes have been read (all of it, when shorter); false
  // when the file changed or could not be read: result() says which. A window keeps the
  // bytes from the last Release on; end lies at most a packet (kMaxPacketBytes) past it.
  bool ReadTo(int64_t end) { return end <= read_ || ReadMore(end); }
  // The bytes from file offset at on, read already; bytes past the end of the file read as
  // zero (at most FileImage::kZeroTail of them).
  const uint8_t* At(int64_t at) const { return image_.data() + (at - base_); }
  ByteSpan Span(int64_t offset, size_t count) const { return image_.Span(offset - base_, count); }
  // The bytes before file offset at are no longer needed: a window may let them go.
  void Release(int64_t at) { kept_ = std::max(kept_, at); }
  // Reads the rest (a window only checks that the file is still as it was); false when the
  // file changed while it was read, or could not be read.
  bool Finish();

  // The file's first bytes (up to 16), for what it is; the whole image for one from memory.
  ByteSpan Head() const;
  bool Windowed() const { return window_; }
  // The whole file; an empty image after a windowed read.
  FileImage TakeImage() { return window_ ? FileImage() : std::move(image_); }
  int64_t length() const { return length_; }
  const ReadResult& result() const { return result_; }

  // The most bytes one packet spans: its header and the largest SPU.
  static constexpr int64_t kMaxPacketBytes = 10 + 65535;

 private:
  bool ReadMore(int64_t end);
  bool ReadAt(uint8_t* to, size_t count, int64_t offset);
  bool Fail(ReadStatus status, std::string reason);
  void Slide();

  FileImage image_;
  ReadResult result_;
  int fd_ = -1;
  int64_t length_ = 0;
  int64_t read_ = 0;  // bytes of the file read, from the start
  int64_t base_ = 0;  // file offset of the image's first byte (0 unless windowed)
  int64_t kept_ = 0;  // file offset from which a window keeps the bytes
  timespec modified_{};
  bool inMemory_ = false;
  bool window_ = false;
};

}  // namespace tivrano
