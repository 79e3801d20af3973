/*
 * Pins down the edge cases of the hex digit, UTF-8 length, ASCII case and floor division helpers
 * with literal inputs and results; the tests share no state.
 */
#include "platform/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tivrano {
namespace {

TEST(TextHelpers, HexDigitsBothWays) {
  for (int v = 0; v < 16; ++v) EXPECT_EQ(HexDigitValue(HexDigitChar(v)), v) << v;
  EXPECT_EQ(HexDigitChar(0x1F), 'F');  // the low four bits only
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('f'), 15);
  // Mostly the direct neighbours of the valid ranges: '/' and ':' around the digits, '@' and 'G'
  // around 'A' to 'F', '`' and 'g' around 'a' to 'f'.
  for (char c : {'g', 'G', ' ', '/', ':', '@', '`', '\xC3'}) EXPECT_EQ(HexDigitValue(c), -1) << c;
}

TEST(TextHelpers, Utf8CountsCharactersAndCaseTouchesOnlyAscii) {
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("abc"), 3u);
  EXPECT_EQ(Utf8Length("\xC3\xA9t\xC3\xA9"), 3u);  // "été"
  EXPECT_EQ(Utf8Length("\xF0\x9F\x8E\xAC"), 1u);   // one four-byte character
  EXPECT_EQ(AsciiLower("Film \xC3\x89T\xC3\x89.SUP"), "film \xC3\x89t\xC3\x89.sup");
  EXPECT_EQ(AsciiUpper("idx \xC3\xA9"), "IDX \xC3\xA9");
  EXPECT_EQ(AsciiLower('@'), '@');
  EXPECT_EQ(AsciiUpper('['), '[');
}

TEST(TextHelpers, FloorDivRoundsDown) {
  EXPECT_EQ(FloorDiv<int64_t>(7, 2), 3);
  // The built-in division would truncate -3.5 to -3.
  EXPECT_EQ(FloorDiv<int64_t>(-7, 2), -4);
  EXPECT_EQ(FloorDiv<int64_t>(7, -2), -4);
  EXPECT_EQ(FloorDiv<int64_t>(-7, -2), 3);
  EXPECT_EQ(FloorDiv<int64_t>(-8, 2), -4);
  EXPECT_EQ(FloorDiv<int64_t>(0, -5), 0);
}

}  // namespace
}  // namespace tivrano
