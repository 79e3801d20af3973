#pragma once
// A read-only view of bytes; C++17 has no std::span.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tivrano {

struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;
  ByteSpan() = default;
  ByteSpan(const uint8_t* d, size_t n) : data(d), size(n) {}
  ByteSpan(const std::vector<uint8_t>& v) : data(v.data()), size(v.size()) {}  // NOLINT
  uint8_t operator[](size_t i) const { return data[i]; }
  const uint8_t* begin() const { return data; }
  const uint8_t* end() const { return data + size; }
  std::vector<uint8_t> ToVector() const { return {begin(), end()}; }
  // A copy where a caller wants one of its own (code written when bodies were copies).
  operator std::vector<uint8_t>() const { return ToVector(); }  // NOLINT
  // Same bytes (not the same place).
  bool operator==(const ByteSpan& o) const {
    return size == o.size && (size == 0 || std::equal(begin(), end(), o.begin()));
  }
  bool operator!=(const ByteSpan& o) const { return !(*this == o); }
};

}  // namespace tivrano
