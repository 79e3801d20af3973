// The PNG encoder: whatever form it picks, a decoder gives back exactly the words it was
// given, and subtitle pictures take the small palette forms.

#include "imaging/png_encoder.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace tivrano {
namespace {

struct Form {
  const char* name;
  int width, height;
  int colors;     // distinct words drawn from
  int bitDepth;   // IHDR byte 24
  int colorType;  // IHDR byte 25: 3 palette, 6 RGBA
};

// colors distinct words, every one used; translucent and fully transparent words with colour
// bits set among them, since those must survive too.
std::vector<uint32_t> Words(const Form& p, int stride) {
  std::mt19937 rng(static_cast<unsigned>(p.width * 7919 + p.colors));
  std::vector<uint32_t> palette;
  for (int i = 0; i < p.colors; ++i) {
    const uint32_t alpha = i % 3 == 0 ? 0u : i % 3 == 1 ? 0x88u : 0xFFu;
    palette.push_back((alpha << 24) |
                      (static_cast<uint32_t>(i) * 0x010307u + 0x123456u) % 0x1000000u);
  }
  std::vector<uint32_t> words(static_cast<size_t>(stride) * static_cast<size_t>(p.height),
                              0xDEADBEEFu);
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x, ++n)
      words[static_cast<size_t>(y) * stride + x] =
          n < p.colors ? palette[n]
                       : palette[std::uniform_int_distribution<int>(0, p.colors - 1)(rng)];
  return words;
}

class PngEncoder : public ::testing::TestWithParam<Form> {};

TEST_P(PngEncoder, DecodesToTheSameWords) {
  const Form& p = GetParam();
  for (const int extra : {0, 3}) {  // rows packed, and rows with words between them
    const int stride = p.width + extra;
    const std::vector<uint32_t> words = Words(p, stride);
    for (const PngSettings settings : {PngSettings{}, PngSettings{9, true}}) {
      const std::vector<uint8_t> png = EncodePng(words.data(), p.width, p.height, stride, settings);
      ASSERT_GT(png.size(), 33u);
      EXPECT_EQ(png[24], p.bitDepth);
      EXPECT_EQ(png[25], p.colorType);
      QImage img;
      ASSERT_TRUE(img.loadFromData(
          QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())),
          "PNG"));
      img = img.convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(img.width(), p.width);
      ASSERT_EQ(img.height(), p.height);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          ASSERT_EQ(reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x],
                    words[static_cast<size_t>(y) * stride + x])
              << "at " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, PngEncoder,
                         ::testing::Values(Form{"OnePixel", 1, 1, 1, 2, 3},
                                           Form{"FourColoursOddWidth", 37, 9, 4, 2, 3},
                                           Form{"FourColoursWidthOfFour", 720, 4, 4, 2, 3},
                                           Form{"FiveColours", 13, 11, 5, 8, 3},
                                           Form{"TwoHundredFiftySix", 64, 16, 256, 8, 3},
                                           Form{"MoreThanAPalette", 40, 20, 257, 8, 6}),
                         [](const auto& row) { return std::string(row.param.name); });

// An indexed picture gives the file its words give, byte for byte: indices that share a word,
// an index past the palette (transparent) and a run split between two such indices included.
TEST(PngEncoderInput, PictureAsItsWords) {
  std::mt19937 rng(7);
  for (const int entries : {2, 4, 6}) {
    tivrano::Picture pic;
    pic.width = 45;
    pic.height = 7;
    pic.palette = {0x00000000u, 0xFF102030u, 0xFF102030u, 0x88FFFFFFu, 0x00FF0000u, 0xFF0000FFu};
    pic.palette.resize(static_cast<size_t>(entries));
    pic.pixels.resize(45 * 7);
    for (uint8_t& px : pic.pixels)
      px = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, entries)(rng));
    std::vector<uint32_t> words(pic.pixels.size());
    for (size_t n = 0; n < words.size(); ++n)
      words[n] = pic.pixels[n] < pic.palette.size() ? pic.palette[pic.pixels[n]] : 0u;
    EXPECT_EQ(EncodePng(pic), EncodePng(words.data(), pic.width, pic.height)) << entries;
  }
  EXPECT_TRUE(EncodePng(tivrano::Picture{}).empty());
}

// A 2-bit picture gives the file of the same values as bytes, byte for byte, whatever words
// its values have: four apart, two values of one word, translucent words after opaque ones
// (the palette puts them first), values that never show; at widths that fill the last byte
// and widths that leave 1..3 pixels over, whose spare bits the palette order moves too. A
// decoder reads back the words.
TEST(PngEncoderInput, TwoBitValuesAsTheirBytes) {
  const std::vector<std::array<uint32_t, 4>> wordSets = {
      {0x00000000u, 0xFF03FDFBu, 0x88FFFFFFu, 0xFF02FC02u},
      {0xFF102030u, 0xFF102030u, 0x00000000u, 0x88FFFFFFu},
      {0xFFFFFFFFu, 0xFF000000u, 0x40808080u, 0x00123456u},
      {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu},
  };
  std::mt19937 rng(9);
  for (const int width : {1, 2, 3, 4, 5, 7, 8, 9, 13, 720}) {
    for (size_t set = 0; set < wordSets.size(); ++set) {
      for (const int usedValues : {1, 2, 4}) {
        SCOPED_TRACE(::testing::Message()
                     << "width " << width << ", words " << set << ", " << usedValues << " values");
        TwoBitPicture two;
        two.width = width;
        two.height = 5;
        two.stride = (static_cast<size_t>(width) + 3) / 4;
        two.rows.assign(two.stride * 5, 0);
        two.words = wordSets[set];
        Picture bytes;
        bytes.width = width;
        bytes.height = 5;
        bytes.palette.assign(two.words.begin(), two.words.end());
        bytes.pixels.resize(static_cast<size_t>(width) * 5);
        // The highest value first, so that the order of appearance is not the values' own.
        for (int y = 0; y < 5; ++y) {
          for (int x = 0; x < width; ++x) {
            const int v = x + y == 0 ? usedValues - 1
                                     : std::uniform_int_distribution<int>(0, usedValues - 1)(rng);
            bytes.Row(y)[x] = static_cast<uint8_t>(v);
            two.rows[two.stride * static_cast<size_t>(y) + static_cast<size_t>(x >> 2)] |=
                static_cast<uint8_t>(v << (6 - 2 * (x & 3)));
          }
        }
        const std::vector<uint8_t> png = EncodePng(two);
        ASSERT_EQ(png, EncodePng(bytes));
        QImage img;
        ASSERT_TRUE(img.loadFromData(QByteArray(reinterpret_cast<const char*>(png.data()),
                                                static_cast<qsizetype>(png.size())),
                                     "PNG"));
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < width; ++x)
            ASSERT_EQ(reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x],
                      bytes.WordAt(x, y))
                << "at " << x << "," << y;
      }
    }
  }
  TwoBitPicture cut;
  cut.width = 9;
  cut.height = 2;
  cut.stride = 3;
  cut.rows.resize(5);  // a row short
  EXPECT_TRUE(EncodePng(cut).empty());
  EXPECT_TRUE(EncodePng(TwoBitPicture{}).empty());
}

TEST(PngEncoderInput, NothingToEncode) {
  const uint32_t word = 0;
  EXPECT_TRUE(EncodePng(nullptr, 1, 1).empty());
  EXPECT_TRUE(EncodePng(&word, 0, 1).empty());
  EXPECT_TRUE(EncodePng(&word, 1, -1).empty());
}

}  // namespace
}  // namespace tivrano
