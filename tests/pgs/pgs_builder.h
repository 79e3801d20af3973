#pragma once
// PGS streams made in the tests from known pictures, segment by segment as the Blu-ray layout
// has them, with a run-length coder of its own: the reader under test never builds them.

#include <cstdint>
#include <optional>
#include <vector>

namespace tivrano::testing {

struct PgsCrop {
  int x, y, width, height;
};

struct PgsPlacement {
  uint16_t object = 0;
  uint8_t window = 0;
  int x = 0, y = 0;
  bool forced = false;
  std::optional<PgsCrop> crop;
};

struct PgsWindow {
  uint8_t id;
  int x, y, width, height;
};

struct PgsEntry {
  uint8_t index, y, cr, cb, a;
};

// An object's picture: width x height palette indices.
struct PgsBitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// A placement of object at (x, y) in window.
PgsPlacement PgsPlace(uint16_t object, uint8_t window, int x, int y, bool forced = false,
                      std::optional<PgsCrop> crop = std::nullopt);

// Six entries the tests draw with: white, black, a translucent blue, an orange, a faint blue
// (1 to 5) and a transparent 255.
const std::vector<PgsEntry>& SamplePgsPalette();

// Diagonal bands of the sample palette's entries (255 between them) with speckles of every
// entry: runs of each length and colour for the coder, seeded.
PgsBitmap BandedBitmap(int w, int h, unsigned seed, int bandWidth = 9, int bandHeight = 4);

class PgsStreamBuilder {
 public:
  explicit PgsStreamBuilder(int width = 1920, int height = 1080) : width_(width), height_(height) {}

  PgsStreamBuilder& Composition(uint32_t pts, uint8_t state, std::vector<PgsPlacement> objects,
                                uint8_t paletteId = 0, bool paletteOnly = false);
  PgsStreamBuilder& Windows(uint32_t pts, std::vector<PgsWindow> windows);
  PgsStreamBuilder& Palette(uint32_t pts, uint8_t id, uint8_t version,
                            std::vector<PgsEntry> entries);
  // The object in fragments of at most maxFragment payload bytes.
  PgsStreamBuilder& Object(uint32_t pts, uint16_t id, uint8_t version, const PgsBitmap& bitmap,
                           size_t maxFragment = 65535);
  PgsStreamBuilder& End(uint32_t pts);

  // A whole display set that shows the objects (state epoch start by default), with one
  // window per object around it.
  PgsStreamBuilder& Show(uint32_t pts,
                         const std::vector<std::pair<PgsPlacement, PgsBitmap>>& objects,
                         const std::vector<PgsEntry>& palette, uint8_t state = 0x80);
  // A display set that clears the screen.
  PgsStreamBuilder& Clear(uint32_t pts);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  static std::vector<uint8_t> Code(const PgsBitmap& bitmap);

 private:
  void Segment(uint32_t pts, uint8_t type, const std::vector<uint8_t>& payload);

  int width_, height_;
  uint16_t number_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace tivrano::testing
