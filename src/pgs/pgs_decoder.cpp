/*
 * Expands run-length coded objects into palette indices and places their shown parts in pictures.
 * DecodePgsObject reads the code across its fragments through CodeReader into a buffer of the
 * object's full size; the two composition functions then copy the cropped rows out of it. One
 * merges a subtitle's objects into a single picture, the other keeps them apart. The row copies do
 * no bounds checks, so sizes, crops and places must already agree.
 */
#include "pgs/pgs_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tivrano {

namespace {

// The bytes of an object's fragments read as one code.
class CodeReader {
 public:
  // Keeps a reference to ranges, so the list must outlive the reader.
  CodeReader(ByteSpan image, const std::vector<ImageRange>& ranges)
      : image_(image), ranges_(ranges) {
    Enter();
  }
  bool AtEnd() const { return range_ >= ranges_.size(); }
  // Returns 0 past the end, so an escape cut after its 00 reads as an end of row.
  uint8_t Next() {
    if (AtEnd()) return 0;
    const uint8_t b = image_.data[at_++];
    // Moving on at once, not on the next call, makes AtEnd true as soon as the last byte is taken.
    if (at_ >= end_) {
      ++range_;
      Enter();
    }
    return b;
  }

 private:
  void Enter() {
    for (; range_ < ranges_.size(); ++range_) {
      const ImageRange& r = ranges_[range_];
      // Ranges come from the reader, inside the image; a bad one is skipped, not read.
      if (r.offset < 0 || r.size <= 0 || static_cast<size_t>(r.offset + r.size) > image_.size)
        continue;
      at_ = static_cast<size_t>(r.offset);
      end_ = static_cast<size_t>(r.offset + r.size);
      return;
    }
  }

  ByteSpan image_;
  const std::vector<ImageRange>& ranges_;
  size_t range_ = 0;
  size_t at_ = 0, end_ = 0;
};

// The index drawn between objects: an entry already transparent, else one no pixel uses,
// made transparent in out's palette; else the least opaque.
uint8_t GapIndex(const std::array<bool, 256>& used, std::vector<ArgbWord>& palette) {
  for (int i = 255; i >= 0; --i)
    if (AlphaOf(palette[static_cast<size_t>(i)]) == 0) return static_cast<uint8_t>(i);
  for (int i = 255; i >= 0; --i)
    if (!used[static_cast<size_t>(i)]) {
      palette[static_cast<size_t>(i)] = 0;
      return static_cast<uint8_t>(i);
    }
  // All 256 entries are in use, so none can be changed without altering an object; ties go to the
  // lower index.
  int best = 0;
  for (int i = 1; i < 256; ++i)
    if (AlphaOf(palette[static_cast<size_t>(i)]) < AlphaOf(palette[static_cast<size_t>(best)]))
      best = i;
  return static_cast<uint8_t>(best);
}

}  // namespace

bool DecodePgsObject(ByteSpan image, const ShownObject& object, uint8_t fill,
                     std::vector<uint8_t>& out) {
  const int w = object.width, h = object.height;
  out.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
  CodeReader code(image, object.coded);
  int row = 0, col = 0;
  while (row < h && !code.AtEnd()) {
    uint8_t color = code.Next();
    int run = 1;
    if (color == 0) {
      const uint8_t flags = code.Next();
      run = flags & 0x3F;
      // A long run takes its high six bits from flags: 00 45 10 gives 5 << 8 | 0x10, or 1,296
      // pixels of index 0.
      if (flags & 0x40) run = run << 8 | code.Next();
      color = (flags & 0x80) ? code.Next() : 0;
      if (run == 0) {  // end of the row
        ++row;
        col = 0;
        continue;
      }
    }
    // In a full row n is 0 and further runs are dropped; the row advances at its end mark alone.
    const int n = std::min(run, w - col);
    if (n > 0) {
      std::memset(out.data() + static_cast<size_t>(row) * w + col, color, static_cast<size_t>(n));
      col += n;
    }
  }
  return row >= h;
}

bool DecodeComposition(const SubtitleStore& store, int32_t i, Picture& out) {
  out = Picture();
  const Composition* c = store.CompositionOf(i);
  if (c == nullptr || c->objects.empty()) return false;
  // x2 and y2 lie one past the last pixel: objects at x 100, 50 wide, and x 200, 30 wide, span 100
  // to 230, a width of 130.
  int x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
  for (const ShownObject& o : c->objects) {
    x1 = std::min(x1, o.x);
    y1 = std::min(y1, o.y);
    x2 = std::max(x2, o.x + o.ShownWidth());
    y2 = std::max(y2, o.y + o.ShownHeight());
  }
  if (x2 <= x1 || y2 <= y1) return false;

  std::vector<std::vector<uint8_t>> decoded(c->objects.size());
  std::array<bool, 256> used{};
  for (size_t k = 0; k < c->objects.size(); ++k) {
    // A short code is accepted: its missing pixels hold 0xFF, which the next loop marks as used.
    DecodePgsObject(store.bytes, c->objects[k], 0xFF, decoded[k]);
    for (uint8_t v : decoded[k]) used[v] = true;
  }
  out.x = x1;
  out.y = y1;
  out.width = x2 - x1;
  out.height = y2 - y1;
  out.palette.assign(c->palette.begin(), c->palette.end());
  // A lone object covers its whole box, so the gap value gets overwritten. GapIndex may change an
  // entry, hence the palette copy before it.
  const uint8_t gap = c->objects.size() == 1 ? 0 : GapIndex(used, out.palette);
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), gap);
  for (size_t k = 0; k < c->objects.size(); ++k) {
    const ShownObject& o = c->objects[k];
    for (int r = 0; r < o.ShownHeight(); ++r) {
      // Rows in the buffer lie the full object width apart, not the shown width.
      const uint8_t* from =
          decoded[k].data() + static_cast<size_t>(o.ShownY() + r) * o.width + o.ShownX();
      std::memcpy(out.Row(o.y - y1 + r) + (o.x - x1), from, static_cast<size_t>(o.ShownWidth()));
    }
  }
  return true;
}

bool DecodeCompositionObjects(const SubtitleStore& store, int32_t i, std::vector<Picture>& out) {
  out.clear();
  const Composition* c = store.CompositionOf(i);
  if (c == nullptr || c->objects.empty()) return false;
  std::vector<uint8_t> decoded;
  for (const ShownObject& o : c->objects) {
    DecodePgsObject(store.bytes, o, 0xFF, decoded);
    Picture p;
    p.x = o.x;
    p.y = o.y;
    p.width = o.ShownWidth();
    p.height = o.ShownHeight();
    p.palette.assign(c->palette.begin(), c->palette.end());
    p.pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    for (int r = 0; r < p.height; ++r) {
      const uint8_t* from =
          decoded.data() + static_cast<size_t>(o.ShownY() + r) * o.width + o.ShownX();
      std::memcpy(p.Row(r), from, static_cast<size_t>(p.width));
    }
    out.push_back(std::move(p));
  }
  return true;
}

}  // namespace tivrano
