#include "model/file_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace tivrano {

namespace {

constexpr size_t kMapFrom = size_t{1} << 20;  // smaller copies come from the heap

size_t PageSize() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundToPages(size_t n) { return (n + PageSize() - 1) / PageSize() * PageSize(); }

}  // namespace

const uint8_t FileImage::kZeros[FileImage::kZeroTail] = {};

void ImageRelease::operator()(uint8_t* p) const {
  if (mapped != 0) {
    ::munmap(p, mapped);
  } else {
    delete[] p;
  }
}

FileImage::FileImage(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return;
  if (!Allocate(bytes.size())) throw std::bad_alloc();
  std::memcpy(data_.get(), bytes.data(), bytes.size());
}

FileImage::FileImage(const FileImage& other) { *this = other; }

FileImage& FileImage::operator=(const FileImage& other) {
  if (this == &other) return *this;
  if (other.empty()) {
    clear();
    return *this;
  }
  FileImage copy;
  if (!copy.Allocate(other.size_)) throw std::bad_alloc();
  std::memcpy(copy.data_.get(), other.data_.get(), other.size_);
  return *this = std::move(copy);
}

void FileImage::clear() {
  data_.reset();
  size_ = 0;
}

bool FileImage::Allocate(size_t size) {
  if (size > SIZE_MAX / 2) return false;
  const size_t total = size + kZeroTail;
  std::unique_ptr<uint8_t[], ImageRelease> buffer;
  if (total >= kMapFrom) {
    const size_t mapped = RoundToPages(total);
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    buffer =
        std::unique_ptr<uint8_t[], ImageRelease>(static_cast<uint8_t*>(p), ImageRelease{mapped});
    ::madvise(p, mapped, MADV_HUGEPAGE);  // a hint: without it the image takes small pages
    // A fresh anonymous mapping reads zero, the tail included.
  } else {
    // new[] of a scalar type without an initialiser leaves the bytes as they are: they are
    // copied over at once, so zeroing them first would only cost time.
    buffer =
        std::unique_ptr<uint8_t[], ImageRelease>(new (std::nothrow) uint8_t[total], ImageRelease{});
    if (!buffer) return false;
    std::memset(buffer.get() + size, 0, kZeroTail);
  }
  data_ = std::move(buffer);
  size_ = size;
  return true;
}

ByteSpan FileImage::Span(int64_t offset, size_t count) const {
  if (offset < 0 || count > kZeroTail) return {};
  const auto from = static_cast<uint64_t>(offset);
  if (from >= size_) {
    // Wholly past the end: zeros, as a cut packet reads.
    return from - size_ + count <= kZeroTail ? ByteSpan(kZeros, count) : ByteSpan();
  }
  return ByteSpan(data() + from, count);  // the zero tail covers any part past the end
}

bool FileImage::operator==(const FileImage& o) const {
  return size_ == o.size_ && (size_ == 0 || std::memcmp(data(), o.data(), size_) == 0);
}

bool FileImage::operator==(const std::vector<uint8_t>& v) const {
  return size_ == v.size() && (size_ == 0 || std::memcmp(data(), v.data(), size_) == 0);
}

}  // namespace tivrano
