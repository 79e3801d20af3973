/*
 * Assembles a PGS stream in memory, segment by segment. Each public step builds a payload and
 * hands it to Segment, which puts the header before it and appends both to the shared byte buffer,
 * so the order of the calls is the order in the stream. Show and Clear chain the steps into whole
 * display sets, from Composition to End. The steps return the builder for chaining and check
 * nothing, so a test can also lay out unusual sets by hand.
 */
#include "pgs_builder.h"

#include <algorithm>
#include <random>

namespace tivrano::testing {

namespace {

// High byte first, as in all multi-byte fields here: 1920 becomes 07 80. Bits above the lowest 16
// are dropped.
void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

}  // namespace

PgsPlacement PgsPlace(uint16_t object, uint8_t window, int x, int y, bool forced,
                      std::optional<PgsCrop> crop) {
  PgsPlacement p;
  p.object = object;
  p.window = window;
  p.x = x;
  p.y = y;
  p.forced = forced;
  p.crop = crop;
  return p;
}

const std::vector<PgsEntry>& SamplePgsPalette() {
  // The fields are index, Y, Cr, Cb, alpha. As a local static the list is built on first use, so
  // other files may bind a reference to it during their own start-up.
  static const std::vector<PgsEntry> palette = {
      {1, 235, 128, 128, 255}, {2, 16, 128, 128, 255}, {3, 81, 90, 240, 200},
      {4, 145, 54, 34, 255},   {5, 41, 110, 240, 64},  {255, 16, 128, 128, 0},
  };
  return palette;
}

PgsBitmap BandedBitmap(int w, int h, unsigned seed, int bandWidth, int bandHeight) {
  // The standard fixes the sequence of this generator, so a seed gives the same picture on every
  // platform.
  std::mt19937 rng(seed);
  PgsBitmap b{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 255)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With bands of 9 x 4, pixel (20, 5) is in band 2 + 1 = 3 and gets index 3. Band 0 becomes
      // the transparent 255, and band 5 draws a random index from 1 to 5 for each pixel, which
      // makes the short runs. Both band sizes must be above zero.
      const int band = (x / bandWidth + y / bandHeight) % 6;
      b.pixels[static_cast<size_t>(y) * w + x] =
          band == 0 ? 255 : static_cast<uint8_t>(band == 5 ? 1 + rng() % 5 : band);
    }
  return b;
}

// The header is 13 bytes: two letters, four of time, four zeros, the type and two of size. A
// payload may therefore hold at most 65535 bytes; a longer one would have its size cut and readers
// would lose the next segment.
void PgsStreamBuilder::Segment(uint32_t pts, uint8_t type, const std::vector<uint8_t>& payload) {
  bytes_.push_back('P');
  bytes_.push_back('G');
  for (int s = 24; s >= 0; s -= 8) bytes_.push_back(static_cast<uint8_t>(pts >> s));
  for (int i = 0; i < 4; ++i) bytes_.push_back(0);
  bytes_.push_back(type);
  Put16(bytes_, static_cast<int>(payload.size()));
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

PgsStreamBuilder& PgsStreamBuilder::Composition(uint32_t pts, uint8_t state,
                                                std::vector<PgsPlacement> objects,
                                                uint8_t paletteId, bool paletteOnly) {
  std::vector<uint8_t> p;
  Put16(p, width_);
  Put16(p, height_);
  p.push_back(0x10);
  // Counts up with each composition of this builder, those of Clear included, starting at 0.
  Put16(p, number_++);
  p.push_back(state);
  p.push_back(paletteOnly ? 0x80 : 0x00);
  p.push_back(paletteId);
  p.push_back(static_cast<uint8_t>(objects.size()));
  // The fixed part is 11 bytes, and each object adds 8, or 16 with a crop. The 0x80 flag must
  // agree with the crop fields that follow, or a reader would take them for the next object. A
  // cropped and forced object has 0xC0.
  for (const PgsPlacement& o : objects) {
    Put16(p, o.object);
    p.push_back(o.window);
    p.push_back(static_cast<uint8_t>((o.crop ? 0x80 : 0) | (o.forced ? 0x40 : 0)));
    Put16(p, o.x);
    Put16(p, o.y);
    if (o.crop) {
      Put16(p, o.crop->x);
      Put16(p, o.crop->y);
      Put16(p, o.crop->width);
      Put16(p, o.crop->height);
    }
  }
  Segment(pts, 0x16, p);
  return *this;
}

PgsStreamBuilder& PgsStreamBuilder::Windows(uint32_t pts, std::vector<PgsWindow> windows) {
  // The count comes first, then nine bytes a window; an empty list leaves the single byte 0.
  std::vector<uint8_t> p{static_cast<uint8_t>(windows.size())};
  for (const PgsWindow& w : windows) {
    p.push_back(w.id);
    Put16(p, w.x);
    Put16(p, w.y);
    Put16(p, w.width);
    Put16(p, w.height);
  }
  Segment(pts, 0x17, p);
  return *this;
}

PgsStreamBuilder& PgsStreamBuilder::Palette(uint32_t pts, uint8_t id, uint8_t version,
                                            std::vector<PgsEntry> entries) {
  std::vector<uint8_t> p{id, version};
  // Five bytes an entry, with Cr before Cb.
  for (const PgsEntry& e : entries) p.insert(p.end(), {e.index, e.y, e.cr, e.cb, e.a});
  Segment(pts, 0x14, p);
  return *this;
}

std::vector<uint8_t> PgsStreamBuilder::Code(const PgsBitmap& bitmap) {
  std::vector<uint8_t> out;
  for (int r = 0; r < bitmap.height; ++r) {
    const uint8_t* row = bitmap.pixels.data() + static_cast<size_t>(r) * bitmap.width;
    for (int c = 0; c < bitmap.width;) {
      const uint8_t v = row[c];
      // A run ends at the row's end or at 16383 pixels, the most that 14 bits of length can hold;
      // a longer one goes on as a new run.
      int n = 1;
      while (c + n < bitmap.width && row[c + n] == v && n < 16383) ++n;
      // One or two pixels of a colour are shorter written plainly. Index 0 can't be, because a 0
      // byte introduces a coded run.
      if (v != 0 && n <= 2) {
        out.insert(out.end(), static_cast<size_t>(n), v);
      } else {
        out.push_back(0);
        // Five pixels of index 3 become 00 85 03. From 64 on the length takes a second byte: 300
        // pixels (0x12C) of index 3 become 00 C1 2C 03, and of index 0 only 00 41 2C, without a
        // colour byte.
        const uint8_t colour = v != 0 ? 0x80 : 0;
        if (n < 64) {
          out.push_back(static_cast<uint8_t>(colour | n));
        } else {
          out.push_back(static_cast<uint8_t>(colour | 0x40 | (n >> 8)));
          out.push_back(static_cast<uint8_t>(n));
        }
        if (v != 0) out.push_back(v);
      }
      c += n;
    }
    // Two zeros end the row. No run can look like this, since its length is at least 1.
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

PgsStreamBuilder& PgsStreamBuilder::Object(uint32_t pts, uint16_t id, uint8_t version,
                                           const PgsBitmap& bitmap, size_t maxFragment) {
  const std::vector<uint8_t> code = Code(bitmap);
  // Each fragment starts with 4 bytes (id, version, flags), and the first has 7 more for the
  // length and the size. maxFragment must be at least 11, because the subtraction is unsigned.
  const size_t firstRoom = maxFragment - 11, laterRoom = maxFragment - 4;
  size_t at = 0;
  bool first = true;
  // 20000 bytes of code with maxFragment 9000 go out as 8989, 8996 and 2015 bytes, flagged 0x80, 0
  // and 0x40. A single fragment has both flags, 0xC0, and the loop runs once even for empty code.
  do {
    std::vector<uint8_t> p;
    Put16(p, id);
    p.push_back(version);
    const size_t room = first ? firstRoom : laterRoom;
    const size_t n = std::min(room, code.size() - at);
    const bool last = at + n == code.size();
    p.push_back(static_cast<uint8_t>((first ? 0x80 : 0) | (last ? 0x40 : 0)));
    if (first) {
      // The length covers the whole object, not this fragment, and includes the four bytes of
      // width and height: 20004 for 20000 bytes of code.
      const size_t length = code.size() + 4;
      p.push_back(static_cast<uint8_t>(length >> 16));
      p.push_back(static_cast<uint8_t>(length >> 8));
      p.push_back(static_cast<uint8_t>(length));
      Put16(p, bitmap.width);
      Put16(p, bitmap.height);
    }
    p.insert(p.end(), code.begin() + static_cast<ptrdiff_t>(at),
             code.begin() + static_cast<ptrdiff_t>(at + n));
    Segment(pts, 0x15, p);
    at += n;
    first = false;
  } while (at < code.size());
  return *this;
}

PgsStreamBuilder& PgsStreamBuilder::End(uint32_t pts) {
  // The payload is empty, so this segment is the 13 header bytes alone.
  Segment(pts, 0x80, {});
  return *this;
}

PgsStreamBuilder& PgsStreamBuilder::Show(
    uint32_t pts, const std::vector<std::pair<PgsPlacement, PgsBitmap>>& objects,
    const std::vector<PgsEntry>& palette, uint8_t state) {
  std::vector<PgsPlacement> placements;
  std::vector<PgsWindow> windows;
  for (const auto& [place, bitmap] : objects) {
    placements.push_back(place);
    // The window takes the size that is drawn, so a crop's size goes before the bitmap's.
    const int w = place.crop ? place.crop->width : bitmap.width;
    const int h = place.crop ? place.crop->height : bitmap.height;
    windows.push_back({place.window, place.x, place.y, w, h});
  }
  Composition(pts, state, placements);
  Windows(pts, windows);
  // Palette 0 is the one that the composition above names by default, so the two must change
  // together.
  Palette(pts, 0, 0, palette);
  for (const auto& [place, bitmap] : objects) Object(pts, place.object, 0, bitmap);
  return End(pts);
}

PgsStreamBuilder& PgsStreamBuilder::Clear(uint32_t pts) {
  // A composition without objects is what empties the screen; no palette or object segment is
  // needed.
  Composition(pts, 0x00, {});
  Windows(pts, {});
  return End(pts);
}

}  // namespace tivrano::testing
