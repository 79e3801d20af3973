#pragma once
// Reading a SUP file into a file image.

#include <sys/types.h>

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
  // nothing of it is in the image yet.
  ReadResult Open(const std::string& path);

  // Reads on until the image holds the file's first end bytes (or all of it, when shorter);
  // false when the file changed or could not be read: result() says which.
  bool ReadTo(int64_t end) { return end <= read_ || ReadMore(end); }
  // Reads the rest; false when the file changed while it was read, or could not be read.
  bool Finish();

  // The file's first bytes (up to 16), for what it is; the whole image for one from memory.
  ByteSpan Head() const;
  const FileImage& image() const { return image_; }
  FileImage TakeImage() { return std::move(image_); }
  int64_t length() const { return static_cast<int64_t>(image_.size()); }
  const ReadResult& result() const { return result_; }

 private:
  bool ReadMore(int64_t end);
  bool ReadAt(uint8_t* to, size_t count, int64_t offset);
  bool Fail(ReadStatus status, std::string reason);

  FileImage image_;
  ReadResult result_;
  int fd_ = -1;
  int64_t read_ = 0;  // bytes of the file in the image, from the start
  timespec modified_{};
  bool inMemory_ = false;
};

}  // namespace tivrano
