#include "rle/spu_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "rle/rle_decoder.h"

namespace tivrano {
namespace {

// A 4 x 3 area whose bottom field (row 1) comes first in the body and whose top field (rows 0
// and 2) runs past it after one line, so that row 2 is never reached:
//   row 0: 0x5A 0xF0  -> 1 px value 1, 2 px value 2, value 3 cut at the edge
//   row 1: 0x00 0x02  -> value 2 to the end of the line
const std::vector<uint8_t> kBody = {0x00, 0x02, 0x5A, 0xF0};

ControlInfo Area() {
  ControlInfo info;
  info.X1 = 10;
  info.X2 = 13;
  info.Y1 = 20;
  info.Y2 = 22;
  info.BottomFieldOffset = 4;  // SPU offsets: the body starts at 4
  info.TopFieldOffset = 6;
  info.Colors = {0, 1, 2, 3};
  info.Alphas = {0, 15, 8, 15};
  info.Accepted = true;
  return info;
}

TEST(SpuPicture, ValuesIndexTheSetColorEntriesAtTheirOpacities) {
  const Picture pic = DecodeSpuPicture(kBody, Area(), Palette::Startup());
  EXPECT_EQ(pic.x, 10);
  EXPECT_EQ(pic.y, 20);
  ASSERT_EQ(pic.width, 4);
  ASSERT_EQ(pic.height, 3);
  // The start-up palette's entries 0..3 as the view draws them (opacity 8: alpha 0x88).
  EXPECT_EQ(pic.palette,
            (std::vector<ArgbWord>{0x00000000u, 0xFF03FDFBu, 0x88FFFFFFu, 0xFF02FC02u}));
  constexpr uint8_t u = kUnsetPixel;
  EXPECT_EQ(pic.pixels, (std::vector<uint8_t>{1, 2, 2, 3, 2, 2, 2, 2, u, u, u, u}));
  EXPECT_EQ(pic.WordAt(0, 2), 0u);  // unset: transparent, not entry 0
}

TEST(SpuPicture, WordsAreThoseOfTheArgbDecoder) {
  const ControlInfo info = Area();
  const Picture pic = DecodeSpuPicture(kBody, info, Palette::Startup());
  ColorTable table{};
  std::copy(pic.palette.begin(), pic.palette.end(), table.begin());
  const SpuBitmap argb = DecodeSpuBitmap(kBody, info.X1, info.X2, info.Y1, info.Y2,
                                         info.TopFieldOffset, info.BottomFieldOffset, table);
  ASSERT_EQ(argb.pixels.size(), pic.pixels.size());
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      EXPECT_EQ(pic.WordAt(x, y), argb.pixels[static_cast<size_t>(y) * 4 + x]) << x << "," << y;
}

TEST(SpuPicture, AreaWithoutPixelsIsEmpty) {
  ControlInfo info = Area();
  info.X2 = 9;
  Picture pic = DecodeSpuPicture(kBody, info, Palette::Startup());
  EXPECT_TRUE(pic.Empty());
  EXPECT_TRUE(pic.pixels.empty());

  // A reused picture is emptied too.
  pic = DecodeSpuPicture(kBody, Area(), Palette::Startup());
  EXPECT_FALSE(DecodeSpuPicture(kBody, 10, 13, 22, 20, 6, 4, {}, pic));
  EXPECT_TRUE(pic.Empty());
  EXPECT_TRUE(pic.pixels.empty());
}

// The 2-bit form holds the same values with the same words; a picture whose codes leave rows
// unset, or whose area has no pixels, is refused (it needs the unset entry of the bytes).
TEST(SpuPicture, TwoBitFormHoldsTheValuesOrRefuses) {
  ControlInfo info = Area();
  info.Y2 = 21;  // rows 0 and 1 only: both are reached
  const std::array<ArgbWord, 4> words = SpuPaletteWords(info, Palette::Startup());
  TwoBitPicture two;
  two.rows.assign(64, 0xFF);  // a reused buffer
  ASSERT_TRUE(DecodeSpuTwoBit(kBody, info, words, two));
  const Picture pic = DecodeSpuPicture(kBody, info, Palette::Startup());
  EXPECT_EQ(two.x, 10);
  EXPECT_EQ(two.y, 20);
  ASSERT_EQ(two.width, pic.width);
  ASSERT_EQ(two.height, pic.height);
  EXPECT_EQ(two.stride, 1u);
  EXPECT_EQ(std::vector<ArgbWord>(two.words.begin(), two.words.end()), pic.palette);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      EXPECT_EQ(two.ValueAt(x, y), pic.Row(y)[x]) << x << "," << y;

  EXPECT_FALSE(DecodeSpuTwoBit(kBody, Area(), words, two));  // row 2 is never reached
  info.X2 = 9;
  EXPECT_FALSE(DecodeSpuTwoBit(kBody, info, words, two));
  EXPECT_TRUE(two.Empty());
}

}  // namespace
}  // namespace tivrano
