#include "hddvd/hddvd_decoder.h"

#include <algorithm>
#include <cstring>

#include "hddvd/hddvd_format.h"

namespace tivrano {

namespace {

// One field's code, read bit by bit; past its end it reads zeros and says so.
class FieldBits {
 public:
  FieldBits(ByteSpan image, const ImageRange& range) {
    // Ranges come from the reader, inside the image; a bad one reads as empty.
    if (range.offset >= 0 && range.size > 0 &&
        static_cast<size_t>(range.offset + range.size) <= image.size) {
      at_ = image.data + range.offset;
      end_ = at_ + range.size;
    }
  }
  bool Exhausted() const { return at_ >= end_; }
  bool Overrun() const { return overrun_; }
  uint32_t Take(int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) {
      if (at_ >= end_) {
        overrun_ = true;
        v <<= 1;
        continue;
      }
      v = (v << 1) | ((*at_ >> (7 - bit_)) & 1u);
      if (++bit_ == 8) {
        bit_ = 0;
        ++at_;
      }
    }
    return v;
  }
  void AlignToByte() {
    if (bit_ != 0) {
      bit_ = 0;
      ++at_;
    }
  }

 private:
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  int bit_ = 0;
  bool overrun_ = false;
};

// Decodes one line of width pixels into row. False when the field's code ran out.
bool DecodeLine(FieldBits& bits, uint8_t* row, int width) {
  int col = 0;
  while (col < width) {
    if (bits.Exhausted()) return false;
    const bool run = bits.Take(1) != 0;
    const bool wide = bits.Take(1) != 0;
    const auto color = static_cast<uint8_t>(bits.Take(wide ? 8 : 2));
    int length = 1;
    if (run) {
      if (bits.Take(1) == 0) {
        length = static_cast<int>(bits.Take(3)) + 2;
      } else {
        const auto n = static_cast<int>(bits.Take(7));
        length = n == 0 ? width - col : n + 9;
      }
    }
    if (bits.Overrun()) return false;
    const int n = std::min(length, width - col);  // a run past the line is cut there
    std::memset(row + col, color, static_cast<size_t>(n));
    col += n;
  }
  bits.AlignToByte();
  return true;
}

// An entry no pixel of a short picture should show: the first transparent one, else 0.
uint8_t TransparentIndex(const std::array<ArgbWord, 256>& palette) {
  for (size_t i = 0; i < palette.size(); ++i)
    if (AlphaOf(palette[i]) == 0) return static_cast<uint8_t>(i);
  return 0;
}

}  // namespace

bool DecodeHdDvdSubtitle(const SubtitleStore& store, int32_t i, Picture& out) {
  out = Picture();
  const Composition* c = store.CompositionOf(i);
  if (c == nullptr || c->objects.size() != 1 || c->objects[0].coded.size() != 2) return false;
  const ShownObject& o = c->objects[0];
  if (o.width <= 0 || o.height <= 0) return false;
  out.x = o.x;
  out.y = o.y;
  out.width = o.width;
  out.height = o.height;
  out.palette.assign(c->palette.begin(), c->palette.end());
  out.pixels.assign(static_cast<size_t>(o.width) * static_cast<size_t>(o.height),
                    TransparentIndex(c->palette));
  FieldBits fields[2] = {FieldBits(store.bytes, o.coded[0]), FieldBits(store.bytes, o.coded[1])};
  bool whole = true;
  for (int y = 0; y < o.height; ++y) {
    // A line cut short keeps the runs it decoded; the lines after it in its field have none.
    if (!DecodeLine(fields[y & 1], out.Row(y), o.width)) whole = false;
  }
  return whole;
}

}  // namespace tivrano
