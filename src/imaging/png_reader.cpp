/*
 * Decodes a PNG file into ARGB words in steps that can each end the read: open, signature, header,
 * pixel limit, decoding to RGBA bytes, repacking. The caller's image is assigned only after the
 * last step, and the file and libpng's state are released by their owners on every return.
 */
#include "imaging/png_reader.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tivrano {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's simplified reader: it reports damage in image.message instead of jumping out.
struct PngImage {
  png_image image{};
  // libpng refuses an image whose version is not set before the read begins.
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

PngRead Failed(std::string why) {
  PngRead r;
  r.error = std::move(why);
  return r;
}

}  // namespace

PngRead ReadPngFile(const std::string& path, ArgbImage& out, int64_t maxPixels) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Failed(std::strerror(errno));
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0)
    return Failed("not a PNG file");
  // The signature check consumed eight bytes that libpng expects to read itself.
  std::rewind(file.get());
  PngImage png;
  if (!png_image_begin_read_from_stdio(&png.image, file.get())) return Failed(png.image.message);
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
  const int64_t pixels = int64_t{png.image.width} * png.image.height;
  if (pixels > maxPixels) {
    return Failed(std::to_string(png.image.width) + "x" + std::to_string(png.image.height) +
                  " pixels, more than a subtitle picture holds");
  }
  // 8-bit RGBA comes out straight, not premultiplied.
  png.image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, rgba.data(), 0, nullptr))
    return Failed(png.image.message);
  ArgbImage image(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
  for (size_t i = 0; i < image.words.size(); ++i) {
    const uint8_t* p = rgba.data() + 4 * i;
    // Bytes 11 22 33 80 (hex; R, G, B, A) become 0x80112233.
    image.words[i] = ArgbWord{p[3]} << 24 | ArgbWord{p[0]} << 16 | ArgbWord{p[1]} << 8 | p[2];
  }
  out = std::move(image);
  PngRead r;
  r.ok = true;
  return r;
}

}  // namespace tivrano
