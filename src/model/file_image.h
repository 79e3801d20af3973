#pragma once
// The bytes of a loaded subtitle file, held once in memory of its own (read, never mapped: a
// file that another program cuts short must not take pages from under the image), patched in
// place by re-assignment, written whole by Save SUP. The subtitles of the store refer into it
// by 64-bit file offset, so no SPU body is copied.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "model/byte_span.h"

namespace tivrano {

// Large images live in an anonymous mapping with huge pages where the system offers them: a
// fault per 2 MiB instead of per 4 KiB is most of the cost of reading a file into it.
struct ImageRelease {
  size_t mapped = 0;  // bytes mapped; 0 for a new[] buffer
  void operator()(uint8_t* p) const;
};

class FileImage {
 public:
  // Zero bytes that follow the image in memory: a packet cut short by the end of the file
  // reads its missing bytes as zero without a copy. Never part of size(), never saved.
  // The largest SPU (65535 bytes) and its 14-byte packet header, and one byte more.
  static constexpr size_t kZeroTail = 65536 + 14;

  FileImage() = default;
  FileImage(std::vector<uint8_t> bytes);  // NOLINT: takes over bytes the caller built
  FileImage(std::initializer_list<uint8_t> bytes) : FileImage(std::vector<uint8_t>(bytes)) {}
  FileImage(const FileImage& other);
  FileImage& operator=(const FileImage& other);
  FileImage(FileImage&& other) noexcept = default;
  FileImage& operator=(FileImage&& other) noexcept = default;

  const uint8_t* data() const { return data_ ? data_.get() : kZeros; }
  uint8_t* data() { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t operator[](size_t i) const { return data()[i]; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  void clear();

  // count bytes from offset, reading zero past the end of the image (at most kZeroTail of
  // them); an empty span when offset lies beyond that.
  ByteSpan Span(int64_t offset, size_t count) const;

  std::vector<uint8_t> ToVector() const { return {begin(), end()}; }
  operator ByteSpan() const { return {data(), size_}; }  // NOLINT: the whole image
  bool operator==(const FileImage& o) const;
  bool operator!=(const FileImage& o) const { return !(*this == o); }
  bool operator==(const std::vector<uint8_t>& v) const;
  bool operator!=(const std::vector<uint8_t>& v) const { return !(*this == v); }

  // An uninitialised image of size bytes (and its zero tail); false when memory runs out.
  // A reader fills it through data().
  bool Allocate(size_t size);

 private:
  static const uint8_t kZeros[kZeroTail];
  std::unique_ptr<uint8_t[], ImageRelease> data_;
  size_t size_ = 0;
};

inline bool operator==(const std::vector<uint8_t>& v, const FileImage& f) { return f == v; }
inline bool operator!=(const std::vector<uint8_t>& v, const FileImage& f) { return f != v; }

}  // namespace tivrano
