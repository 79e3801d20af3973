#include "rle/rle_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "run_codes.h"

namespace tivrano {
namespace {

const ColorTable kTable = {0x10000000u, 0x11111111u, 0x22222222u, 0x33333333u};

std::vector<uint32_t> Line(const std::vector<uint8_t>& bytes, int width,
                           int32_t* endPos = nullptr) {
  std::vector<uint32_t> row(static_cast<size_t>(width), 0);
  int32_t pos = -1;
  DecodeRleLine(bytes, row.data(), pos, 0, width, kTable);
  if (endPos) *endPos = pos;
  return row;
}

std::vector<uint32_t> Values(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint32_t> v;
  for (auto [n, value] : runs) v.insert(v.end(), static_cast<size_t>(n), kTable[value]);
  return v;
}

TEST(RleDecoder, CodeLengths) {
  EXPECT_EQ(Line({0x45}, 2), Values({{1, 0}, {1, 1}}));          // two one-nibble codes
  EXPECT_EQ(Line({0x00, 0x0E}, 3), Values({{3, 2}}));            // four nibbles: run 3
  EXPECT_EQ(Line({0x00, 0x02}, 7), Values({{7, 2}}));            // run 0: rest of line
  EXPECT_EQ(Line({0x29}, 10), Values({{10, 1}}));                // two nibbles: run 10
  EXPECT_EQ(Line({0x04, 0x34}, 17), Values({{16, 3}, {1, 0}}));  // three nibbles: run 16
}

// The table of codes (run_codes.h) read back: a line as wide as the run (five
// pixels for the end-of-line code) is the run, and it ends on the code's last byte.
class DecodeRun : public ::testing::TestWithParam<testing::RunCode> {};

TEST_P(DecodeRun, GivesTheRun) {
  const testing::RunCode& c = GetParam();
  const int width = c.run == 0 ? 5 : c.run;
  int32_t end = 0;
  EXPECT_EQ(Line(c.bytes, width, &end), Values({{width, c.value}}));
  EXPECT_EQ(end, static_cast<int32_t>(c.bytes.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, DecodeRun, ::testing::ValuesIn(testing::RunCodes()),
                         [](const auto& c) { return std::string(c.param.name); });

// One line read a nibble at a time through ReadNibble, as the code table in rle_decoder.h
// reads: what the line decoder, which reads each code whole, must give.
void LineByNibbles(ByteSpan body, std::vector<uint32_t>& row, int32_t& pos) {
  const int width = static_cast<int>(row.size());
  int16_t pending = -1;
  for (int x = 0; x < width;) {
    int c = ReadNibble(body, pending, pos);
    for (int lowest = 0x4; c < lowest && lowest <= 0x40; lowest <<= 2)
      c = (c << 4) | ReadNibble(body, pending, pos);
    const int run = c < 4 ? width : c >> 2;  // four nibbles of run 0: the rest of the line
    for (int n = 0; n < run && x < width; ++n) row[static_cast<size_t>(x++)] = kTable[c & 3];
    if (run == width) break;
  }
}

// Random bytes read as lines from every start near the body's ends (before it, on its last
// bytes, just past it and far past it) and inside it: the same pixels, and the same
// position left for the next line.
TEST(RleDecoder, WholeCodesReadAsNibblesDo) {
  std::mt19937 random(27);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<uint8_t> bytes(random() % 12);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 4 == 0 ? random() % 4 : random());
    const int size = static_cast<int>(bytes.size());
    for (int32_t start = -4; start <= size + 3; ++start) {
      const int width = 1 + static_cast<int>(random() % 300);
      SCOPED_TRACE(::testing::Message()
                   << "trial " << trial << ", start " << start << ", width " << width);
      std::vector<uint32_t> expected(static_cast<size_t>(width), 0), got(expected);
      int32_t expectedPos = start, gotPos = start;
      LineByNibbles(bytes, expected, expectedPos);
      DecodeRleLine(bytes, got.data(), gotPos, 0, width, kTable);
      ASSERT_EQ(got, expected);
      ASSERT_EQ(gotPos, expectedPos);
    }
  }
}

TEST(RleDecoder, LongRunIsCutAtTheEdgeAndTheNextLineStartsOnTheNextByte) {
  // Width 10: a two-nibble run of 12 (0x31), then the next line's four-nibble "rest of line".
  const std::vector<uint8_t> body = {0x31, 0x00, 0x00};
  std::vector<uint32_t> bmp(20, 0);
  int32_t pos = -1;
  DecodeRleLine(body, bmp.data(), pos, 0, 10, kTable);
  EXPECT_EQ(pos, 0);
  DecodeRleLine(body, bmp.data(), pos, 1, 10, kTable);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(bmp, Values({{10, 1}, {10, 0}}));
}

TEST(RleDecoder, LineEndingAfterAHighNibbleDropsTheLowNibble) {
  int32_t end = 0;
  Line({0x4F, 0xFF}, 1, &end);  // one pixel: nibble 4; 0xF is dropped
  EXPECT_EQ(end, 0);
}

TEST(RleDecoder, ZeroWidthLeavesThePosition) {
  int32_t pos = 3;
  int16_t pending = -1;
  DecodeRleLine(std::vector<uint8_t>{1, 2}, nullptr, pos, 0, 0, kTable);
  EXPECT_EQ(pos, 3);
  // Reading one past the last byte gives the last byte; further out gives zero.
  const std::vector<uint8_t> b = {0xAB};
  pos = 0;
  EXPECT_EQ(ReadNibble(b, pending, pos), 0xA);
  pending = -1;
  pos = 5;
  EXPECT_EQ(ReadNibble(b, pending, pos), 0);
}

TEST(RleDecoder, FieldsInterleaveAndOddHeights) {
  // Height 5, width 1: top field rows 0, 2, 4 take values 1, 2, 3; bottom rows 1, 3 take 0, 0.
  const std::vector<uint8_t> body = {0x50, 0x60, 0x70, 0x40, 0x40};  // top at SPU 4, bottom at 7
  const auto bmp = DecodeSpuBitmap(body, 0, 0, 0, 4, 4, 7, kTable);
  ASSERT_EQ(bmp.pixels.size(), 5u);
  EXPECT_EQ(bmp.pixels,
            (std::vector<uint32_t>{kTable[1], kTable[0], kTable[2], kTable[0], kTable[3]}));
  const auto one = DecodeSpuBitmap(body, 0, 0, 7, 7, 4, 7, kTable);
  EXPECT_EQ(one.pixels, std::vector<uint32_t>{kTable[1]});
}

TEST(RleDecoder, UnreachedPixelsStayTransparentAndGuardsStop) {
  // A top field pointing into the bottom field's data stops after the first pair of rows.
  const std::vector<uint8_t> body = {0x40, 0x50, 0x60};
  const auto bmp = DecodeSpuBitmap(body, 0, 0, 0, 5, 5, 5, kTable);
  ASSERT_EQ(bmp.pixels.size(), 6u);
  EXPECT_NE(bmp.pixels[0], 0u);
  EXPECT_NE(bmp.pixels[1], 0u);
  for (int r = 2; r < 6; ++r) EXPECT_EQ(bmp.pixels[r], 0u) << r;
}

TEST(RleDecoder, AreaWithoutPixelsAllocatesNothing) {
  EXPECT_TRUE(DecodeSpuBitmap({}, 10, 5, 0, 1, 4, 4, kTable).pixels.empty());
  EXPECT_TRUE(DecodeSpuBitmap({}, 0, 1, 9, 3, 4, 4, kTable).pixels.empty());
}

TEST(RleDecoder, HostileOffsetsStayInsideTheBody) {
  // Field offsets before, inside and far past a one-byte body. Every nibble read there is 0
  // (the byte itself, or 0 outside it), so each decoded row is the code "rest of the line in
  // value 0"; a read of memory outside the body would show as another value (and sanitizer
  // builds catch it). The first two rows are always decoded; later ones may stop early and
  // stay transparent.
  const std::vector<uint8_t> body = {0x00};
  for (int32_t top : {0, 1, 3, 4, 5, 60000}) {
    for (int32_t bottom : {0, 4, 65535}) {
      SCOPED_TRACE(::testing::Message() << "top " << top << ", bottom " << bottom);
      const auto bmp = DecodeSpuBitmap(body, 0, 719, 0, 575, top, bottom, kTable);
      ASSERT_EQ(bmp.width, 720);
      ASSERT_EQ(bmp.height, 576);
      ASSERT_EQ(bmp.pixels.size(), 720u * 576u);
      for (size_t i = 0; i < 2u * 720u; ++i) ASSERT_EQ(bmp.pixels[i], kTable[0]) << i;
      for (uint32_t p : bmp.pixels) ASSERT_TRUE(p == 0 || p == kTable[0]) << std::hex << p;
    }
  }
  const auto empty = DecodeSpuBitmap({}, 0, 15, 0, 3, 4, 4, kTable);
  ASSERT_EQ(empty.pixels.size(), 64u);
  EXPECT_EQ(empty.pixels[0], kTable[0]);
}

// The run decoder shows what the pixel decoder fills: the fields in row order, unreached rows
// as value 0, runs of one value joined.
TEST(RleDecoder, RunsMatchThePixels) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    int16_t x2, y2;
    int32_t top, bottom;
  };
  const std::vector<Case> cases = {
      {"fields interleave", {0x50, 0x60, 0x70, 0x40, 0x40}, 0, 4, 4, 7},
      {"guard stops early", {0x40, 0x50, 0x60}, 0, 5, 5, 5},
      {"runs of one value join", {0x44, 0x45, 0x00, 0x01, 0x00, 0x02}, 9, 1, 4, 6},
      {"hostile offsets", {0x00}, 719, 575, 60000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bmp = DecodeSpuBitmap(c.body, 0, c.x2, 0, c.y2, c.top, c.bottom, {0, 1, 2, 3});
    SpuRuns runs;
    DecodeSpuRuns(c.body, 0, c.x2, 0, c.y2, c.top, c.bottom, runs);
    ASSERT_EQ(runs.width, bmp.width);
    ASSERT_EQ(runs.height, bmp.height);
    ASSERT_EQ(runs.rowStart.size(), static_cast<size_t>(bmp.height) + 1);
    std::vector<uint32_t> pixels;
    for (int r = 0; r < runs.height; ++r) {
      for (uint32_t k = runs.rowStart[r]; k < runs.rowStart[r + 1]; ++k) {
        if (k > runs.rowStart[r]) {
          EXPECT_NE(runs.runs[k].value, runs.runs[k - 1].value);
        }
        pixels.insert(pixels.end(), runs.runs[k].length, runs.runs[k].value);
      }
      ASSERT_EQ(pixels.size(), static_cast<size_t>(r + 1) * runs.width) << "row " << r;
    }
    EXPECT_EQ(pixels, bmp.pixels);
  }
  SpuRuns none;
  DecodeSpuRuns({}, 10, 5, 0, 1, 4, 4, none);
  EXPECT_TRUE(none.width == 0 && none.runs.empty() && none.rowStart.empty());
}

// The packed 2-bit rows hold the values the byte decoder gives, on random bodies (any bytes
// are codes) of widths that fill a byte or leave 1..3 pixels over, hostile field offsets
// among them: every row decoded is written whole with its spare bits 0, the count of rows
// decoded is where the byte decoder stopped, and nothing past a row's bytes or below the
// decoded rows is touched.
TEST(RleDecoder, TwoBitRowsHoldTheValues) {
  std::mt19937 rng(27);
  constexpr uint8_t kUnset = 0xFF, kUntouched = 0xA5;
  for (int round = 0; round < 400; ++round) {
    const int width = round < 300 ? 1 + round % 13 : 1 + static_cast<int>(rng() % 720);
    const int height = 1 + static_cast<int>(rng() % 9);
    std::vector<uint8_t> body(1 + rng() % 64);
    for (uint8_t& b : body) b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
    const auto size = static_cast<int32_t>(body.size());
    const int32_t top = round % 7 == 0 ? 60000 : 4 + static_cast<int32_t>(rng() % size);
    const int32_t bottom = 4 + static_cast<int32_t>(rng() % (size + 2));
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << width << "x" << height
                                      << ", fields at " << top << " and " << bottom);
    const auto x2 = static_cast<int16_t>(width - 1), y2 = static_cast<int16_t>(height - 1);
    std::vector<uint8_t> values(static_cast<size_t>(width * height), kUnset);
    DecodeSpuValuesInto(body, 0, x2, 0, y2, top, bottom, {0, 1, 2, 3}, values.data(),
                        static_cast<size_t>(width));
    const size_t rowBytes = (static_cast<size_t>(width) + 3) / 4, stride = rowBytes + 1;
    std::vector<uint8_t> rows(stride * static_cast<size_t>(height), kUntouched);
    const int decoded = DecodeSpuTwoBitInto(body, 0, x2, 0, y2, top, bottom, rows.data(), stride);
    ASSERT_GE(decoded, std::min(height, 2));
    ASSERT_LE(decoded, height);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = rows.data() + stride * static_cast<size_t>(y);
      const uint8_t* want = values.data() + static_cast<size_t>(y) * width;
      if (y >= decoded) {
        ASSERT_EQ(want[0], kUnset) << "row " << y << " was decoded";
        for (size_t b = 0; b < stride; ++b) ASSERT_EQ(row[b], kUntouched) << "row " << y;
        continue;
      }
      for (int x = 0; x < 4 * static_cast<int>(rowBytes); ++x) {
        const int got = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        ASSERT_EQ(got, x < width ? want[x] : 0) << "at " << x << "," << y;
      }
      ASSERT_EQ(row[rowBytes], kUntouched) << "past row " << y;
    }
  }
  uint8_t none = kUntouched;
  EXPECT_EQ(DecodeSpuTwoBitInto({}, 10, 5, 0, 1, 4, 4, &none, 1), 0);
  EXPECT_EQ(none, kUntouched);
}

}  // namespace
}  // namespace tivrano
