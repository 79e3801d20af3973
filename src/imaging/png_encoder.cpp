#include "imaging/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace tivrano {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// The distinct words of a picture, translucent ones first (so that tRNS covers a prefix of
// the palette), and each pixel's index. False when there are more than 256.
bool BuildPalette(const uint32_t* argb, int width, int height, int stride,
                  std::vector<uint32_t>& colors, std::vector<uint8_t>& indices) {
  colors.clear();
  indices.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  uint32_t lastWord = 0;
  uint8_t lastIndex = 0;
  bool haveLast = false;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = argb + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* out = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const uint32_t w = row[x];
      if (!haveLast || w != lastWord) {
        const auto it = std::find(colors.begin(), colors.end(), w);
        if (it == colors.end()) {
          if (colors.size() == 256) return false;
          colors.push_back(w);
          lastIndex = static_cast<uint8_t>(colors.size() - 1);
        } else {
          lastIndex = static_cast<uint8_t>(it - colors.begin());
        }
        lastWord = w;
        haveLast = true;
      }
      out[x] = lastIndex;
    }
  }
  // Translucent entries first, each group in order of first appearance.
  std::vector<uint8_t> order(colors.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint8_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) {
    return (colors[a] >> 24) != 0xFF && (colors[b] >> 24) == 0xFF;
  });
  std::vector<uint8_t> remap(colors.size());
  std::vector<uint32_t> sorted(colors.size());
  for (size_t i = 0; i < order.size(); ++i) {
    remap[order[i]] = static_cast<uint8_t>(i);
    sorted[i] = colors[order[i]];
  }
  colors.swap(sorted);
  for (uint8_t& v : indices) v = remap[v];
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
  if (!trns.empty())
    png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_set_rows(png, info, rows.pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint32_t* argb, int width, int height, int stride,
                               const PngSettings& settings) {
  std::vector<uint8_t> out;
  if (argb == nullptr || width <= 0 || height <= 0) return out;
  if (stride == 0) stride = width;

  std::vector<uint32_t> colors;
  std::vector<uint8_t> indices;
  std::vector<png_color> plte;
  std::vector<png_byte> trns;
  Rows rows;
  int colorType = PNG_COLOR_TYPE_PALETTE;
  int bitDepth = 8;
  if (BuildPalette(argb, width, height, stride, colors, indices)) {
    bitDepth = colors.size() <= 4 ? 2 : 8;
    for (const uint32_t c : colors) {
      plte.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                               static_cast<png_byte>(c)});
      if ((c >> 24) != 0xFF) trns.push_back(static_cast<png_byte>(c >> 24));
    }
    const size_t rowBytes = bitDepth == 2 ? (static_cast<size_t>(width) + 3) / 4 : width;
    rows.bytes.assign(rowBytes * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      uint8_t* row = rows.bytes.data() + rowBytes * static_cast<size_t>(y);
      if (bitDepth == 8) {
        std::memcpy(row, in, static_cast<size_t>(width));
      } else {
        for (int x = 0; x < width; ++x)
          row[x >> 2] |= static_cast<uint8_t>(in[x] << (6 - 2 * (x & 3)));
      }
    }
    rows.Point(rowBytes, height);
  } else {
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    rows.bytes.resize(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      const uint32_t* in = argb + static_cast<ptrdiff_t>(y) * stride;
      uint8_t* row = rows.bytes.data() + rowBytes * static_cast<size_t>(y);
      for (int x = 0; x < width; ++x) {
        row[4 * x] = static_cast<uint8_t>(in[x] >> 16);
        row[4 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
        row[4 * x + 2] = static_cast<uint8_t>(in[x]);
        row[4 * x + 3] = static_cast<uint8_t>(in[x] >> 24);
      }
    }
    rows.Point(rowBytes, height);
  }
  out.reserve(rows.bytes.size() / 4 + 256);
  if (!Write(out, width, height, colorType, bitDepth, plte, trns, rows, settings)) out.clear();
  return out;
}

}  // namespace tivrano
