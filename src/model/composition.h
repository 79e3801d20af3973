#pragma once
// What a subtitle of a Blu-ray PGS stream shows: up to two bitmap objects over one palette of
// up to 256 entries. A display set may reuse objects and palettes that earlier sets of its
// epoch defined, so the reader resolves that at load: each subtitle's composition names the
// coded rows it shows (pieces of the file image, in order) and the palette as it stands then,
// and decoding a subtitle needs nothing but its own composition and the image.

#include <array>
#include <cstdint>
#include <vector>

#include "model/picture.h"

namespace tivrano {

// Bytes of the store's file image: an object's coded rows may span several segments.
struct ImageRange {
  int64_t offset = 0;
  int64_t size = 0;
};

struct ShownObject {
  uint16_t id = 0;
  uint8_t window = 0;
  std::vector<ImageRange> coded;  // the object's run-length code, fragment by fragment
  int width = 0;                  // the whole object's size
  int height = 0;
  int x = 0;  // where the shown part's top left corner is in the frame
  int y = 0;
  bool cropped = false;  // only the crop rectangle (object coordinates) shows
  int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  bool forced = false;

  // The part of the object that shows, in object coordinates.
  int ShownX() const { return cropped ? cropX : 0; }
  int ShownY() const { return cropped ? cropY : 0; }
  int ShownWidth() const { return cropped ? cropWidth : width; }
  int ShownHeight() const { return cropped ? cropHeight : height; }
};

struct Composition {
  std::vector<ShownObject> objects;     // 0, 1 or 2
  std::array<ArgbWord, 256> palette{};  // straight ARGB, converted at load
  // The same entries as the stream codes them (Y << 24 | Cr << 16 | Cb << 8 | A; 0 for one it
  // did not define), so that a writer can give them back unconverted.
  std::array<uint32_t, 256> coded{};
  uint8_t paletteId = 0;
  uint8_t paletteVersion = 0;
  bool paletteOnly = false;  // a palette update of the previous picture (a fade step)
  uint16_t number = 0;       // the composition number
  uint8_t state = 0;         // 0x00 normal, 0x40 acquisition point, 0x80 epoch start
};

}  // namespace tivrano
