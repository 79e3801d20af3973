#include "rle/rle_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "rle/rle_decoder.h"
#include "run_codes.h"
#include "stream/control_parser.h"

namespace tivrano {
namespace {

// Slot 0 transparent, 1 opaque white, 2 opaque black, 3 half grey.
EncoderColors Colors(int fallback = 0) {
  // Both tables describe the same four slots and have to stay in step: 0x88808080 is {136, 128,
  // 128, 128}, alpha first.
  EncoderColors c;
  c.SlotARGB = {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0x88808080u};
  c.SlotComponents = {{{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 0}, {136, 128, 128, 128}}};
  c.FallbackPixel = fallback;
  return c;
}

std::vector<uint32_t> Runs(std::initializer_list<std::pair<int, uint32_t>> runs) {
  std::vector<uint32_t> row;
  for (auto [n, word] : runs) row.insert(row.end(), static_cast<size_t>(n), word);
  return row;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::ostringstream s;
  for (uint8_t b : bytes) s << std::hex << (b < 16 ? "0" : "") << int(b) << ' ';
  return s.str();
}

// The field as written: its first Length() bytes.
std::vector<uint8_t> Written(const FieldBuffer& f) {
  return {f.bytes.begin(), f.bytes.begin() + f.Length()};
}

struct LineCase {
  const char* name;
  std::vector<uint32_t> row;
  std::vector<uint8_t> bytes;
};

class EncodeLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(EncodeLine, ShortestCodesTrailingRunAsEndOfLine) {
  const LineCase& c = GetParam();
  FieldBuffer f;
  EncodeRleLine(f, c.row.data(), 0, static_cast<int>(c.row.size()), Colors());
  EXPECT_EQ(Hex(Written(f)), Hex(c.bytes));
  EXPECT_TRUE(f.Aligned());
}

const uint32_t k0 = 0x00000000u, k1 = 0xFFFFFFFFu, k2 = 0xFF000000u, k3 = 0x88808080u;

// A code is length * 4 + value, written in one to four nibbles by size. Runs above 255 are split:
// 300 pixels of value 1 become 255 (1021 = 0x3FD, four nibbles) and 45 (181 = 0xB5, three nibbles
// with a leading zero). The last run is coded with length 0, the rest of the line, even when it is
// one pixel. In the two-word case each pair gives 2 * 4 + 1 = 9; a joined run of 4 would give
// 0x11.
INSTANTIATE_TEST_SUITE_P(
    Rows, EncodeLine,
    ::testing::Values(
        LineCase{"OneColour", Runs({{720, k0}}), {0x00, 0x00}},
        LineCase{"TwoNibbleCodeThenEndOfLine", Runs({{10, k1}, {710, k0}}), {0x29, 0x00, 0x00}},
        LineCase{"EndOfLineStartsInTheLowNibble", Runs({{3, k2}, {717, k0}}), {0xE0, 0x00, 0x00}},
        LineCase{"ThreeNibbleCode", Runs({{16, k3}, {704, k0}}), {0x04, 0x30, 0x00, 0x00}},
        LineCase{
            "Run300In255And45", Runs({{300, k1}, {420, k0}}), {0x03, 0xFD, 0x0B, 0x50, 0x00, 0x00}},
        LineCase{"Run600In255And255And90",
                 Runs({{600, k1}, {120, k0}}),
                 {0x03, 0xFD, 0x03, 0xFD, 0x01, 0x69, 0x00, 0x00}},
        LineCase{"LastSinglePixelByEndOfLine",
                 Runs({{719, k0}, {1, k1}}),
                 {0x03, 0xFC, 0x03, 0xFC, 0x03, 0x44, 0x00, 0x01}},
        LineCase{"OnePixelWide", Runs({{1, k3}}), {0x00, 0x03}},
        // Two words of one pixel value are two runs: runs end where the word changes.
        LineCase{"RunsEndAtWordChanges",
                 Runs({{2, k1}, {2, 0xFEFEFEFEu}, {716, k0}}),
                 {0x99, 0x00, 0x00}}),
    [](const auto& row) { return std::string(row.param.name); });

// Each code length at both of its edges, and run 0 as the end of a line.
class EncodeRun : public ::testing::TestWithParam<testing::RunCode> {};

TEST_P(EncodeRun, ShortestCode) {
  const testing::RunCode& c = GetParam();
  FieldBuffer f;
  PutRun(f, c.run, c.value);
  f.AlignToByte();
  EXPECT_EQ(Hex(Written(f)), Hex(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(Runs, EncodeRun, ::testing::ValuesIn(testing::RunCodes()),
                         [](const auto& c) { return std::string(c.param.name); });

// A field is coded over memory that earlier fields filled: after Clear, and after CutTo at a
// row, it holds only what was written since, as a new buffer written the same way would.
TEST(RleEncoder, ReusedFieldHoldsOnlyWhatWasWrittenSince) {
  std::mt19937 random(5);
  FieldBuffer used;
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE(trial);
    for (int i = 0; i < 301; ++i) used.PutNibble(0xF);  // every byte 0xFF, one nibble free
    used.Clear();
    FieldBuffer fresh;
    for (int row = 0; row < 6; ++row) {
      for (FieldBuffer* f : {&fresh, &used}) {
        std::mt19937 same(static_cast<unsigned>(trial * 10 + row));
        for (int runs = static_cast<int>(same() % 40); runs > 0; --runs)
          PutLongRun(*f, 1 + static_cast<int>(same() % 600), static_cast<int>(same() % 4));
        PutEndOfLine(*f, row & 3);
      }
      if (random() % 3 == 0) {  // a row dropped again
        const int32_t at = fresh.Length() - 2;
        fresh.CutTo(at);
        used.CutTo(at);
      }
    }
    ASSERT_EQ(Hex(Written(used)), Hex(Written(fresh)));
  }
}

TEST(RleEncoder, PixelValueOfExactNearAndFallback) {
  const EncoderColors c = Colors(3);
  EXPECT_EQ(PixelValueOf(k2, c), 2);
  EXPECT_EQ(PixelValueOf(0xFE010100u, c), 2);  // within one step of slot 2 only
  EXPECT_EQ(PixelValueOf(0xFFFDFFFFu, c), 3);  // red two steps from slot 1: fallback
  EXPECT_EQ(PixelValueOf(0x12345678u, c), 3);
  EncoderColors same = c;
  same.SlotARGB[1] = same.SlotARGB[2] = 0xFF000000u;
  EXPECT_EQ(PixelValueOf(0xFF000000u, same), 1);  // the first equal slot wins
}

// The control sequence and headers of a packet, read back.
struct Packet {
  std::vector<uint8_t> bytes;
  int spuSize() const { return ReadBE16(&bytes[10]); }
  int ctrl() const { return ReadBE16(&bytes[12]); }
  // SPU offsets count from the size field, behind 2 signature and 8 timestamp bytes. The body
  // starts 4 bytes later, so SPU offset n is body index n - 4.
  const uint8_t* spu(int offset) const { return &bytes[10 + static_cast<size_t>(offset)]; }
  std::vector<uint8_t> body() const { return {bytes.begin() + 14, bytes.end()}; }
};

TEST(RleEncoder, PacketLayoutAroundTheFields) {
  // Top rows 2, 4, 6 and bottom rows 3, 5 of a 2000-wide picture sized to give T = 1000
  // and B = 900: a row of k single pixels and a trailing run codes as (k + 4) / 2 bytes.
  const int w = 2000, h = 8;
  std::vector<uint32_t> pic(static_cast<size_t>(w * h), k0);
  auto singles = [&](int y, int k) {
    // Alternating words make each pixel a run of its own, and k0 behind them makes the trailing
    // run start exactly at x = k.
    for (int x = 0; x < k; ++x) pic[static_cast<size_t>(y * w + x)] = (x & 1) ? k1 : k2;
  };
  singles(2, 1988);  // 996 bytes, + 2 + 2 for rows 4 and 6
  singles(3, 1792);  // 898 bytes, + 2 for row 5
  PacketControls pc;
  pc.StopDelay = 270;
  pc.Color = {0x43, 0x21};
  pc.Contr = {0xFF, 0xF0};
  Packet p;
  const EncodeResult r =
      EncodeSubtitlePacket(0x0102030405060708LL, pc, Colors(), pic.data(), w, h, p.bytes);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.topBytes, 1000);
  EXPECT_EQ(r.bottomBytes, 900);
  EXPECT_EQ(p.bytes.size(), 1947u);
  EXPECT_EQ(Hex({p.bytes.begin(), p.bytes.begin() + 10}), "53 50 08 07 06 05 04 03 02 01 ");
  // 4 header bytes, 1000 + 900 field bytes and 2 zero bytes put the control sequence at 1906. Its
  // first part takes 24 bytes and the second 7, hence 1930 as next offset and 1937 as size.
  EXPECT_EQ(p.spuSize(), 1937);
  EXPECT_EQ(p.ctrl(), 1906);
  EXPECT_EQ(Hex({p.spu(1904), p.spu(1906)}), "00 00 ");
  EXPECT_EQ(Hex({p.spu(1906), p.spu(1937)}),
            "00 00 07 8a 01 03 43 21 04 ff f0 06 00 04 03 ec "  // 1930, top 4, bottom 1004
            "05 00 07 cf 00 20 06 ff "                          // x 0..1999, y 2..6
            "01 0e 07 8a 02 ff ff ");                           // delay 270, itself at 1930
  const ControlInfo info = WalkControlSequence(p.body(), p.ctrl());
  EXPECT_TRUE(info.Accepted);
  EXPECT_EQ(info.Delay, 270);
  EXPECT_EQ(info.BottomFieldOffset, 1004);
}

TEST(RleEncoder, FrameAreaFor576And480Lines) {
  for (const auto& [h, area] : {std::pair<int, const char*>{576, "05 00 02 cf 00 22 3e "},
                                std::pair<int, const char*>{480, "05 00 02 cf 00 21 de "}}) {
    const std::vector<uint32_t> pic(static_cast<size_t>(720 * h), k0);
    Packet p;
    ASSERT_TRUE(EncodeSubtitlePacket(0, {}, Colors(), pic.data(), 720, h, p.bytes).ok);
    const int rows = h - 3;  // 2 .. H - 2, two bytes each
    // 37 is 4 header bytes, 2 zero bytes and 31 control bytes; the area command sits 16 bytes into
    // the latter. For 576 lines the last coded row is 574 = 0x23E, packed behind the 12-bit 0x002
    // as 00 22 3e.
    EXPECT_EQ(p.spuSize(), 2 * rows + 37);
    EXPECT_EQ(Hex({p.spu(p.ctrl() + 16), p.spu(p.ctrl() + 23)}), area) << h;
  }
}

// Decodes a written packet with the decoder and the same slot words.
SpuBitmap Decode(const Packet& p, const EncoderColors& c) {
  const std::vector<uint8_t> body = p.body();
  const ControlInfo info = WalkControlSequence(body, p.ctrl());
  EXPECT_TRUE(info.Accepted);
  return DecodeSpuBitmap(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                         info.BottomFieldOffset, c.SlotARGB);
}

TEST(RleEncoder, RandomPicturesRoundTrip) {
  std::mt19937 rng(20240611);
  const EncoderColors c = Colors(2);
  // After the four slot words come one near slot 1, one that matches no slot and takes fallback 2,
  // and one near slot 3. The fixed seed makes a failing round repeatable.
  const uint32_t words[] = {k0, k1, k2, k3, 0xFEFFFFFFu, 0x12345678u, 0x89818080u};
  for (int round = 0; round < 40; ++round) {
    const int w = round < 8 ? 720 : 1 + static_cast<int>(rng() % 720);
    const int h = round < 8 ? (round & 1 ? 480 : 576) : 4 + static_cast<int>(rng() % 60);
    std::vector<uint32_t> pic(static_cast<size_t>(w * h));
    for (size_t at = 0; at < pic.size();) {
      const size_t n = std::min<size_t>(pic.size() - at, 1 + rng() % (rng() % 4 ? 8 : 900));
      std::fill_n(pic.begin() + static_cast<long>(at), n, words[rng() % 7]);
      at += n;
    }
    Packet p;
    const EncodeResult r = EncodeSubtitlePacket(0, {}, c, pic.data(), w, h, p.bytes);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rowsBlanked, 0);
    ASSERT_EQ(p.spuSize() + 10, static_cast<int>(p.bytes.size()));
    const SpuBitmap got = Decode(p, c);
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h - 3);
    for (int y = 2; y <= h - 2; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t want = c.SlotARGB[PixelValueOf(pic[static_cast<size_t>(y * w + x)], c)];
        ASSERT_EQ(got.pixels[static_cast<size_t>((y - 2) * w + x)], want)
            << "round " << round << " " << w << "x" << h << " at " << x << "," << y;
      }
    }
  }
}

TEST(RleEncoder, PictureTooBusyForTheSizeFieldKeepsItsUpperRows) {
  // Every pixel differs from its neighbour: about 360 bytes a row, 200 KB for the frame.
  const int w = 720, h = 576;
  std::vector<uint32_t> pic(static_cast<size_t>(w * h));
  // Adding the row number makes a checkerboard. A row is 719 one-nibble codes and a four-nibble
  // end, 723 nibbles or 362 bytes, and 573 such rows far exceed the 16-bit size.
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = (i + i / w) & 1 ? k1 : k2;
  const EncoderColors c = Colors(0);
  Packet p;
  const EncodeResult r = EncodeSubtitlePacket(0, {}, c, pic.data(), w, h, p.bytes);
  ASSERT_TRUE(r.ok);
  EXPECT_GT(r.rowsBlanked, 0);
  EXPECT_LE(p.spuSize(), 0xFFFF);
  EXPECT_EQ(static_cast<size_t>(p.spuSize() + 10), p.bytes.size())
      << "the size field does not wrap";
  const SpuBitmap got = Decode(p, c);
  ASSERT_EQ(got.width, w);
  ASSERT_EQ(got.height, h - 3);
  // Rows are given up from the bottom: if 400 were blanked, with 574 the last coded row, the first
  // blank one would be 175.
  const int firstBlank = h - 2 - r.rowsBlanked + 1;
  for (int y = 2; y <= h - 2; ++y) {
    for (int x = 0; x < w; x += 7) {
      const uint32_t want = y < firstBlank ? pic[static_cast<size_t>(y * w + x)] : c.SlotARGB[0];
      ASSERT_EQ(got.pixels[static_cast<size_t>((y - 2) * w + x)], want) << x << "," << y;
    }
  }
}

TEST(RleEncoder, RefusesPicturesWithoutCodedRows) {
  const std::vector<uint32_t> pic(720 * 3, k0);
  std::vector<uint8_t> out = {1, 2, 3};
  // Height 3 leaves no row between 2 and H - 2. Width 5000 has last column 4999, too large for a
  // 12-bit area field, and has to be refused before pixels are read, since pic holds just 2160 of
  // them.
  EXPECT_FALSE(EncodeSubtitlePacket(0, {}, Colors(), pic.data(), 720, 3, out).ok);
  EXPECT_FALSE(EncodeSubtitlePacket(0, {}, Colors(), pic.data(), 0, 3, out).ok);
  EXPECT_FALSE(EncodeSubtitlePacket(0, {}, Colors(), pic.data(), 5000, 4, out).ok);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace tivrano
