#include "rle/spu_packet.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tivrano {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::ostringstream s;
  for (uint8_t b : bytes) s << std::hex << (b < 16 ? "0" : "") << int(b) << ' ';
  return s.str();
}

// Two rows, each the end-of-line code of value 1, in the layout the exact merge writes.
std::string CompactPacket(std::optional<uint16_t> stopDelay) {
  SpuPacketControls c;
  c.stamp = 0x10;
  c.forced = true;
  c.color = {0x12, 0x34};
  c.contr = {0xFF, 0x00};
  c.x1 = 100;
  c.x2 = 299;
  c.y1 = 400;
  c.y2 = 401;
  c.stopDelay = stopDelay;
  c.layout = SpuLayout::Compact;
  std::vector<uint8_t> out;
  const WrittenPacket w = WriteSpuPacket(
      c, [](FieldBuffer& f, int) { PutEndOfLine(f, 1); }, out);
  EXPECT_EQ(w.rowsCut, 0);
  EXPECT_EQ(w.topBytes, 2);
  EXPECT_EQ(w.bottomBytes, 2);
  return Hex(out);
}

TEST(SpuPacket, CompactLayoutWithAndWithoutStop) {
  EXPECT_EQ(CompactPacket(50),
            "53 50 10 00 00 00 00 00 00 00 00 26 00 08 "  // size 38, control at 8
            "00 01 00 01 "                                // top field, bottom field
            "00 00 00 20 00 03 12 34 04 ff 00 "           // forced, next at 32
            "05 06 41 2b 19 01 91 06 00 04 00 06 ff "     // x 100..299, y 400..401
            "00 32 00 20 02 ff ");                        // hidden after 50, itself at 32
  EXPECT_EQ(CompactPacket(std::nullopt),
            "53 50 10 00 00 00 00 00 00 00 00 20 00 08 "
            "00 01 00 01 "
            "00 00 00 08 00 03 12 34 04 ff 00 "  // the one sequence points to itself
            "05 06 41 2b 19 01 91 06 00 04 00 06 ff ");
}

// A packet whose SPU would be one byte larger than the size field holds loses its rows from
// the first that does not fit on: each becomes the end-of-line code of cutRowValue.
TEST(SpuPacket, RowCutAtTheSizeFieldsLastByte) {
  struct Case {
    int topRowBytes;  // row 0; row 1 is 2 bytes, the rest of the SPU 28
    int rowsCut;
    int spuSize;
  };
  for (const Case& k : {Case{65505, 0, 0xFFFF}, Case{65506, 2, 32}}) {
    SCOPED_TRACE(k.topRowBytes);
    SpuPacketControls c;
    c.x2 = 9;
    c.y2 = 1;
    c.cutRowValue = 3;
    const auto codeRow = [&](FieldBuffer& f, int row) {
      if (row == 0) {
        for (int i = 0; i < 2 * (k.topRowBytes - 2); ++i) f.PutNibble(5);
      }
      PutEndOfLine(f, 1);
    };
    std::vector<uint8_t> out;
    const WrittenPacket w = WriteSpuPacket(c, codeRow, out);
    EXPECT_EQ(w.rowsCut, k.rowsCut);
    ASSERT_GE(out.size(), 14u);
    EXPECT_EQ((out[10] << 8) | out[11], k.spuSize);
    EXPECT_EQ(out.size(), 10u + static_cast<size_t>(k.spuSize));
    if (k.rowsCut > 0) {
      EXPECT_EQ(Hex({out.begin() + 14, out.begin() + 18}), "00 03 00 03 ");
    }
  }
}

}  // namespace
}  // namespace tivrano
