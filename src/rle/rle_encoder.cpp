#include "rle/rle_encoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "rle/spu_packet.h"

namespace tivrano {

int PixelValueOf(uint32_t colour, const EncoderColors& colors) {
  for (int v = 0; v < 4; ++v) {
    if (colour == colors.SlotARGB[v]) return v;
  }
  const int32_t k = GetNearARGBColor(colour, colors.SlotComponents);
  return k >= 0 ? k : (colors.FallbackPixel & 3);
}

namespace {

// Where the run of pixel c that goes on at e ends, at end at the latest; and where the run of
// c that ends just before end begins. Rows of small indices are looked at eight at a time.
template <typename Pixel>
int RunEnd(const Pixel* row, int e, int end, Pixel c) {
  while (e < end && row[e] == c) ++e;
  return e;
}
template <typename Pixel>
int RunStart(const Pixel* row, int end, Pixel c) {
  while (end > 0 && row[end - 1] == c) --end;
  return end;
}
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Eight indices at once: the lowest differing byte of a word is the first differing index,
// the highest the last one.
int RunEnd(const uint8_t* row, int e, int end, uint8_t c) {
  const uint64_t all = 0x0101010101010101ull * c;
  for (uint64_t w; e + 8 <= end; e += 8) {
    std::memcpy(&w, row + e, 8);
    if (const uint64_t x = w ^ all; x != 0) return e + (__builtin_ctzll(x) >> 3);
  }
  while (e < end && row[e] == c) ++e;
  return e;
}
int RunStart(const uint8_t* row, int end, uint8_t c) {
  const uint64_t all = 0x0101010101010101ull * c;
  for (uint64_t w; end >= 8; end -= 8) {
    std::memcpy(&w, row + end - 8, 8);
    if (const uint64_t x = w ^ all; x != 0) return end - 8 + ((63 - __builtin_clzll(x)) >> 3) + 1;
  }
  while (end > 0 && row[end - 1] == c) --end;
  return end;
}
#endif

// One row of any pixel type whose equal values are equal colours: runs end where the pixel
// changes, the trailing run is the end-of-line code. The caller may know that the pixels
// before column lo and from column hi on are all equal to pixel 0 (lo >= 1) or to the
// trailing one (hi < width); the scans then jump over them, with the same codes.
template <typename Pixel, typename ValueOf>
void EncodeRow(FieldBuffer& field, const Pixel* row, int width, const ValueOf& valueOf, int lo = 0,
               int hi = INT32_MAX) {
  const Pixel trailing = row[width - 1];
  // The trailing run covers end .. width - 1.
  const int end = RunStart(row, std::min(width - 1, hi), trailing);
  int s = 0;
  while (s < end) {
    const Pixel colour = row[s];
    const int e = RunEnd(row, s == 0 ? std::max(1, std::min(lo, end)) : s + 1, end, colour);
    // Runs end where the word changes, so one lookup per run is enough.
    PutLongRun(field, e - s, valueOf(colour));
    s = e;
  }
  PutEndOfLine(field, valueOf(trailing));
}

}  // namespace

void EncodeValueRow(FieldBuffer& field, const uint8_t* values, int width) {
  EncodeRow(field, values, width, [](uint8_t v) { return v; });
}

void EncodeRleLine(FieldBuffer& field, const uint32_t* pixels, int y, int width,
                   const EncoderColors& colors) {
  const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
  EncodeRow(field, row, width, [&colors](uint32_t c) { return PixelValueOf(c, colors); });
}

namespace {

bool Codable(int width, int height) {
  return width >= 1 && width <= kMaxPictureWidth && height >= kMinPictureHeight &&
         height - 2 <= 0xFFF;
}

EncodeResult Refused(int width, int height) {
  EncodeResult r;
  r.error = "picture of " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels cannot be coded";
  return r;
}

// The packet of frame rows 2 .. H - 2; codeRow(field, y) appends frame row y.
template <typename CodeRow>
EncodeResult EncodePacket(int64_t startTicks, const PacketControls& controls, int fallbackPixel,
                          int width, int height, const CodeRow& codeRow,
                          std::vector<uint8_t>& out) {
  SpuPacketControls c;
  c.stamp = startTicks;
  c.forced = controls.Forced;
  c.color = controls.Color;
  c.contr = controls.Contr;
  c.x1 = 0;
  c.x2 = width - 1;
  c.y1 = 2;
  c.y2 = height - 2;
  c.stopDelay = static_cast<uint16_t>(controls.StopDelay);
  c.layout = SpuLayout::Padded;
  c.cutRowValue = fallbackPixel;
  const WrittenPacket w = WriteSpuPacket(
      c, [&](FieldBuffer& f, int row) { codeRow(f, row + 2); }, out);
  EncodeResult r;
  r.ok = true;
  r.rowsBlanked = w.rowsCut;
  r.topBytes = w.topBytes;
  r.bottomBytes = w.bottomBytes;
  return r;
}

}  // namespace

EncodeResult EncodeSubtitlePacket(int64_t startTicks, const PacketControls& controls,
                                  const EncoderColors& colors, const uint32_t* pixels, int width,
                                  int height, std::vector<uint8_t>& out) {
  if (pixels == nullptr || !Codable(width, height)) return Refused(width, height);
  const auto codeRow = [&](FieldBuffer& f, int y) { EncodeRleLine(f, pixels, y, width, colors); };
  return EncodePacket(startTicks, controls, colors.FallbackPixel, width, height, codeRow, out);
}

EncodeResult EncodeSubtitlePacket(int64_t startTicks, const PacketControls& controls,
                                  const EncoderColors& colors, const IndexedPicture& picture,
                                  std::vector<uint8_t>& out) {
  const int width = picture.width, height = picture.height;
  if (!Codable(width, height) || picture.words.empty() || picture.words.size() > 256 ||
      picture.index.size() < static_cast<size_t>(width) * static_cast<size_t>(height - 3)) {
    return Refused(width, height);
  }
  // Each index's pixel value once; an index without a word codes as FallbackPixel.
  std::array<uint8_t, 256> values;
  values.fill(static_cast<uint8_t>(colors.FallbackPixel & 3));
  for (size_t n = 0; n < picture.words.size(); ++n) {
    values[n] = static_cast<uint8_t>(PixelValueOf(picture.words[n], colors));
  }
  const auto valueOf = [&values](uint8_t c) { return static_cast<int>(values[c]); };
  const bool spans = picture.from.size() == static_cast<size_t>(height - 3) &&
                     picture.to.size() == picture.from.size();
  const auto codeRow = [&](FieldBuffer& f, int y) {
    if (!spans) return EncodeRow(f, picture.Row(y), width, valueOf);
    const int lo = std::max(0, picture.from[static_cast<size_t>(y - 2)]);
    const int hi = std::min(width, picture.to[static_cast<size_t>(y - 2)]);
    if (lo >= hi) {
      PutEndOfLine(f, values[0]);  // a row of index 0 alone, without looking at it
    } else {
      EncodeRow(f, picture.Row(y), width, valueOf, lo, hi);
    }
  };
  return EncodePacket(startTicks, controls, colors.FallbackPixel, width, height, codeRow, out);
}

}  // namespace tivrano
