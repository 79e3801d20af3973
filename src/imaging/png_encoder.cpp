#include "imaging/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

namespace tivrano {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Fills pixels [from, to) of a packed row with index (2 or 8 bits per pixel).
void FillRun(uint8_t* row, int from, int to, uint8_t index, int bitDepth) {
  if (bitDepth == 8) {
    std::memset(row + from, index, static_cast<size_t>(to - from));
    return;
  }
  int x = from;
  for (; x < to && (x & 3) != 0; ++x)
    row[x >> 2] |= static_cast<uint8_t>(index << (6 - 2 * (x & 3)));
  const int whole = (to - x) >> 2;
  if (whole > 0) {
    std::memset(row + (x >> 2), index * 0x55, static_cast<size_t>(whole));
    x += 4 * whole;
  }
  for (; x < to; ++x) row[x >> 2] |= static_cast<uint8_t>(index << (6 - 2 * (x & 3)));
}

// The picture as palette indices packed at bitDepth bits into out (rows of rowBytes), the
// palette in colors: translucent entries first (so that tRNS covers a prefix of it), each
// group in order of first appearance. False when there are more than 256 words. Subtitle
// rows are long runs of one word, so the work goes run by run; the indices are given in
// order of appearance and put in palette order afterwards, a whole packed byte at a time.
// The pixels come as rowOf(y), a pointer to row y's pixels, each pixel's word wordOf(pixel).
template <typename RowOf, typename WordOf>
bool PackPalette(RowOf rowOf, WordOf wordOf, int width, int height, std::vector<uint32_t>& colors,
                 int bitDepth, size_t rowBytes, std::vector<uint8_t>& out) {
  colors.clear();
  out.assign(rowBytes * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const auto* in = rowOf(y);
    uint8_t* row = out.data() + rowBytes * static_cast<size_t>(y);
    for (int x = 0; x < width;) {
      const auto pixel = in[x];
      const uint32_t w = wordOf(pixel);
      int end = x + 1;
      while (end < width && in[end] == pixel) ++end;
      auto it = std::find(colors.begin(), colors.end(), w);
      if (it == colors.end()) {
        if (colors.size() == (bitDepth == 2 ? 4u : 256u)) return false;
        colors.push_back(w);
        it = colors.end() - 1;
      }
      FillRun(row, x, end, static_cast<uint8_t>(it - colors.begin()), bitDepth);
      x = end;
    }
  }
  std::vector<uint8_t> order(colors.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint8_t>(i);
  std::stable_partition(order.begin(), order.end(),
                        [&](uint8_t i) { return (colors[i] >> 24) != 0xFF; });
  std::vector<uint32_t> sorted(colors.size());
  std::array<uint8_t, 256> remap{};
  bool identity = true;
  for (size_t i = 0; i < order.size(); ++i) {
    sorted[i] = colors[order[i]];
    remap[order[i]] = static_cast<uint8_t>(i);
    identity = identity && order[i] == i;
  }
  colors.swap(sorted);
  if (identity) return true;
  std::array<uint8_t, 256> byteMap{};  // a packed byte in appearance order -> palette order
  for (int v = 0; v < 256; ++v) {
    byteMap[v] = bitDepth == 8 ? remap[v]
                               : static_cast<uint8_t>((remap[(v >> 6) & 3] << 6) |
                                                      (remap[(v >> 4) & 3] << 4) |
                                                      (remap[(v >> 2) & 3] << 2) | remap[v & 3]);
  }
  for (uint8_t& b : out) b = byteMap[b];
  return true;
}

struct Rows {
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> pointers;
  void Point(size_t rowBytes, int height) {
    pointers.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) pointers[y] = bytes.data() + rowBytes * static_cast<size_t>(y);
  }
};

// Everything libpng needs is prepared before the setjmp, so that a longjmp out of libpng
// skips no constructor or destructor.
bool Write(std::vector<uint8_t>& out, int width, int height, int colorType, int bitDepth,
           const std::vector<png_color>& plte, const std::vector<png_byte>& trns, Rows& rows,
           const PngSettings& settings) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_compression_level(png, settings.zlibLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_set_rows(png, info, rows.pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The palette PNG of rows packed at bitDepth bits, indices into colors.
std::vector<uint8_t> EncodePalette(int width, int height, int bitDepth,
                                   const std::vector<uint32_t>& colors, Rows& rows,
                                   const PngSettings& settings) {
  std::vector<png_color> plte;
  std::vector<png_byte> trns;
  for (const uint32_t c : colors) {
    plte.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                             static_cast<png_byte>(c)});
    if ((c >> 24) != 0xFF) trns.push_back(static_cast<png_byte>(c >> 24));
  }
  std::vector<uint8_t> out;
  out.reserve(rows.bytes.size() / 4 + 256);
  if (!Write(out, width, height, PNG_COLOR_TYPE_PALETTE, bitDepth, plte, trns, rows, settings))
    out.clear();
  return out;
}

template <typename RowOf, typename WordOf>
std::vector<uint8_t> Encode(RowOf rowOf, WordOf wordOf, int width, int height,
                            const PngSettings& settings) {
  std::vector<uint32_t> colors;
  Rows rows;
  // Two bits per pixel for up to four words, else eight for up to 256.
  for (const int depth : {2, 8}) {
    const size_t rowBytes = depth == 2 ? (static_cast<size_t>(width) + 3) / 4 : width;
    if (!PackPalette(rowOf, wordOf, width, height, colors, depth, rowBytes, rows.bytes)) continue;
    rows.Point(rowBytes, height);
    return EncodePalette(width, height, depth, colors, rows, settings);
  }
  const size_t rowBytes = 4 * static_cast<size_t>(width);
  rows.bytes.resize(rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* in = rowOf(y);
    uint8_t* row = rows.bytes.data() + rowBytes * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t w = wordOf(in[x]);
      row[4 * x] = static_cast<uint8_t>(w >> 16);
      row[4 * x + 1] = static_cast<uint8_t>(w >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(w);
      row[4 * x + 3] = static_cast<uint8_t>(w >> 24);
    }
  }
  rows.Point(rowBytes, height);
  std::vector<uint8_t> out;
  out.reserve(rows.bytes.size() / 4 + 256);
  if (!Write(out, width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, {}, {}, rows, settings)) out.clear();
  return out;
}

// The values of a 2-bit picture in the order their first pixels come, each once.
std::vector<int> ValuesInOrder(const TwoBitPicture& picture) {
  std::vector<int> order;
  unsigned seen = 0;  // bit v: value v found
  auto see = [&](int v) {
    if ((seen & (1u << v)) != 0) return;
    seen |= 1u << v;
    order.push_back(v);
  };
  const size_t whole = static_cast<size_t>(picture.width) / 4;
  const int rest = picture.width & 3;
  for (int y = 0; y < picture.height && seen != 0xF; ++y) {
    const uint8_t* row = picture.Row(y);
    for (size_t b = 0; b < whole; ++b) {
      const uint8_t byte = row[b];
      // A byte of one value repeated, the usual case, is one test.
      if (byte == static_cast<uint8_t>((byte >> 6) * 0x55)) {
        see(byte >> 6);
        continue;
      }
      for (int k = 0; k < 4; ++k) see((byte >> (6 - 2 * k)) & 3);
    }
    for (int k = 0; k < rest; ++k) see((row[whole] >> (6 - 2 * k)) & 3);
  }
  return order;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint32_t* argb, int width, int height, int stride,
                               const PngSettings& settings) {
  if (argb == nullptr || width <= 0 || height <= 0) return {};
  if (stride == 0) stride = width;
  return Encode([&](int y) { return argb + static_cast<ptrdiff_t>(y) * stride; },
                [](uint32_t w) { return w; }, width, height, settings);
}

// The file the encoder above makes of the picture's words, byte for byte: the words in the
// order of their first pixels (values of one word merged), translucent ones first, and the
// bits past a row's last pixel set to the first word's index, as packing a row of indices
// into zeroed bytes and then putting them in palette order leaves them.
std::vector<uint8_t> EncodePng(const TwoBitPicture& picture, const PngSettings& settings) {
  const size_t rowBytes = (static_cast<size_t>(picture.width) + 3) / 4;
  if (picture.Empty() || picture.stride < rowBytes ||
      picture.rows.size() < picture.stride * static_cast<size_t>(picture.height))
    return {};
  std::vector<uint32_t> colors;
  std::array<uint8_t, 4> colorOf{};  // value -> index into colors, in order of appearance
  for (const int v : ValuesInOrder(picture)) {
    const uint32_t w = picture.words[v];
    auto it = std::find(colors.begin(), colors.end(), w);
    if (it == colors.end()) it = colors.insert(colors.end(), w);
    colorOf[v] = static_cast<uint8_t>(it - colors.begin());
  }
  std::vector<uint8_t> order(colors.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint8_t>(i);
  std::stable_partition(order.begin(), order.end(),
                        [&](uint8_t i) { return (colors[i] >> 24) != 0xFF; });
  std::array<uint8_t, 4> remap{};  // index of appearance -> palette index
  std::vector<uint32_t> sorted(colors.size());
  for (size_t i = 0; i < order.size(); ++i) {
    sorted[i] = colors[order[i]];
    remap[order[i]] = static_cast<uint8_t>(i);
  }
  std::array<uint8_t, 4> indexOf{};  // value -> palette index
  for (int v = 0; v < 4; ++v) indexOf[v] = remap[colorOf[v]];
  std::array<uint8_t, 256> byteMap{};
  for (int b = 0; b < 256; ++b)
    byteMap[b] = static_cast<uint8_t>((indexOf[(b >> 6) & 3] << 6) | (indexOf[(b >> 4) & 3] << 4) |
                                      (indexOf[(b >> 2) & 3] << 2) | indexOf[b & 3]);
  Rows rows;
  rows.bytes.resize(rowBytes * static_cast<size_t>(picture.height));
  const int rest = picture.width & 3;
  const auto kept = static_cast<uint8_t>(0xFF00 >> (2 * rest));  // the last byte's pixels
  const auto padding = static_cast<uint8_t>(remap[0] * 0x55);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* in = picture.Row(y);
    uint8_t* out = rows.bytes.data() + rowBytes * static_cast<size_t>(y);
    for (size_t b = 0; b < rowBytes; ++b) out[b] = byteMap[in[b]];
    if (rest != 0)
      out[rowBytes - 1] = static_cast<uint8_t>((out[rowBytes - 1] & kept) | (padding & ~kept));
  }
  rows.Point(rowBytes, picture.height);
  return EncodePalette(picture.width, picture.height, 2, sorted, rows, settings);
}

std::vector<uint8_t> EncodePng(const Picture& picture, const PngSettings& settings) {
  if (picture.Empty()) return {};
  std::array<uint32_t, 256> table{};
  std::copy_n(picture.palette.begin(), std::min<size_t>(picture.palette.size(), 256),
              table.begin());
  return Encode([&](int y) { return picture.Row(y); }, [&](uint8_t i) { return table[i]; },
                picture.width, picture.height, settings);
}

}  // namespace tivrano
