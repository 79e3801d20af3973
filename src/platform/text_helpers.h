#pragma once
// Small rules every layer shares, written once: hexadecimal digits, UTF-8 length, ASCII case
// and floor division. No Qt, no locale: a byte outside ASCII is never changed or counted as a
// letter, so UTF-8 names pass through unchanged.

#include <cstddef>
#include <string>
#include <string_view>

namespace tivrano {

// The upper-case hexadecimal digit of v's low four bits.
constexpr char HexDigitChar(int v) { return "0123456789ABCDEF"[v & 0xF]; }

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A byte that continues a UTF-8 sequence (10xxxxxx).
constexpr bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters (code points), not bytes: a short non-ASCII name is still short.
inline size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (const char c : s) n += IsUtf8Continuation(c) ? 0 : 1;
  return n;
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline std::string AsciiLower(std::string s) {
  for (char& c : s) c = AsciiLower(c);
  return s;
}
inline std::string AsciiUpper(std::string s) {
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

// Division rounding towards minus infinity (C++ truncates towards zero); d is not 0.
template <typename T>
constexpr T FloorDiv(T n, T d) {
  const T q = n / d;
  return (n % d != 0 && (n < 0) != (d < 0)) ? q - 1 : q;
}

}  // namespace tivrano
