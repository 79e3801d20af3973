#include "rle/rle_encoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "stream/sup_format.h"

namespace tivrano {

int PixelValueOf(uint32_t colour, const EncoderColors& colors) {
  for (int v = 0; v < 4; ++v) {
    if (colour == colors.SlotARGB[v]) return v;
  }
  const int32_t k = GetNearARGBColor(colour, colors.SlotComponents);
  return k >= 0 ? k : (colors.FallbackPixel & 3);
}

void PutRun(uint32_t colour, int n, const EncoderColors& colors, FieldBuffer& field) {
  PutRunValue(PixelValueOf(colour, colors), n, field);
}

namespace {

// Run 0 of a four-nibble code: the rest of the row.
void PutEndOfLine(int v, FieldBuffer& f) {
  f.PutNibble(0);
  f.PutNibble(0);
  f.PutNibble(0);
  f.PutNibble(v & 3);
}

}  // namespace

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
    const int v = valueOf(colour);
    int n = e - s;
    for (; n > 255; n -= 255) PutRunValue(v, 255, field);
    PutRunValue(v, n, field);
    s = e;
  }
  PutEndOfLine(valueOf(trailing), field);
  field.AlignToByte();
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

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

constexpr int kBlankRowBytes = 2;  // an end-of-line code on a byte boundary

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

// The packet around the fields; codeRow(field, y) appends frame row y.
template <typename CodeRow>
EncodeResult EncodePacket(int64_t startTicks, const PacketControls& controls, int fallbackPixel,
                          int width, int height, const CodeRow& codeRow,
                          std::vector<uint8_t>& out) {
  EncodeResult r;
  // Rows 2 .. H - 2, even ones into the top field, odd ones into the bottom field. They are
  // coded in display order so that, should the packet outgrow its 16-bit size, the cut
  // falls at the same height in both fields.
  FieldBuffer fields[2];  // [0] top, [1] bottom
  for (auto& f : fields) f.bytes.reserve(static_cast<size_t>(width) * 8);
  const int lastRow = height - 2;
  bool blanking = false;
  for (int y = 2; y <= lastRow; ++y) {
    FieldBuffer& f = fields[y & 1];
    const int rowsAfter = lastRow - y;
    if (!blanking) {
      const int32_t before = f.pos;
      codeRow(f, y);
      const int64_t total = static_cast<int64_t>(fields[0].pos) + fields[1].pos +
                            static_cast<int64_t>(rowsAfter) * kBlankRowBytes;
      if (total <= kMaxFieldBytes) continue;
      f.bytes.resize(static_cast<size_t>(before));
      f.pos = before;
      blanking = true;
    }
    // Coded as one transparent run, the decoder still finds every row in its place.
    PutEndOfLine(fallbackPixel, f);
    ++r.rowsBlanked;
  }

  const int32_t t = fields[0].Length();
  const int32_t b = fields[1].Length();
  const uint32_t fieldBytes = static_cast<uint32_t>(t + b);
  const uint32_t secondSeq = fieldBytes + 30;  // SPU offset of the stop sequence
  const int x2 = width - 1;
  const int y1 = 2, y2 = lastRow;

  out.reserve(out.size() + fieldBytes + kPacketFixedBytes);
  out.push_back('S');
  out.push_back('P');
  const size_t at = out.size();
  out.resize(at + 8);
  WriteLE64(out.data() + at, startTicks);
  Put16(out, fieldBytes + kSpuFixedBytes);  // SPU size
  Put16(out, fieldBytes + 6);               // control offset
  out.insert(out.end(), fields[0].bytes.begin(), fields[0].bytes.end());
  out.insert(out.end(), fields[1].bytes.begin(), fields[1].bytes.end());
  out.push_back(0);
  out.push_back(0);

  // First sequence: shown at the time stamp.
  Put16(out, 0);
  Put16(out, secondSeq);
  out.push_back(static_cast<uint8_t>(controls.Forced ? SpuCommand::FSTA_DSP : SpuCommand::STA_DSP));
  out.insert(out.end(),
             {static_cast<uint8_t>(SpuCommand::SET_COLOR), controls.Color[0], controls.Color[1]});
  out.insert(out.end(),
             {static_cast<uint8_t>(SpuCommand::SET_CONTR), controls.Contr[0], controls.Contr[1]});
  out.push_back(static_cast<uint8_t>(SpuCommand::SET_DSPXA));
  Put16(out, 4);                             // top field
  Put16(out, static_cast<uint32_t>(t) + 4);  // bottom field
  out.insert(
      out.end(),
      {static_cast<uint8_t>(SpuCommand::SET_DAREA), 0, static_cast<uint8_t>(x2 >> 8),
       static_cast<uint8_t>(x2 & 0xFF), static_cast<uint8_t>(y1 >> 4),
       static_cast<uint8_t>(((y1 & 0xF) << 4) | (y2 >> 8)), static_cast<uint8_t>(y2 & 0xFF)});
  out.push_back(static_cast<uint8_t>(SpuCommand::CMD_END));
  // Second sequence: hidden after the stop delay; it points to itself as the last one.
  Put16(out, static_cast<uint16_t>(controls.StopDelay));
  Put16(out, secondSeq);
  out.push_back(static_cast<uint8_t>(SpuCommand::STP_DSP));
  out.push_back(static_cast<uint8_t>(SpuCommand::CMD_END));
  out.push_back(0xFF);  // filler after the last sequence, harmless to readers

  r.ok = true;
  r.topBytes = t;
  r.bottomBytes = b;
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
      PutEndOfLine(values[0], f);  // a row of index 0 alone, without looking at it
      f.AlignToByte();
    } else {
      EncodeRow(f, picture.Row(y), width, valueOf, lo, hi);
    }
  };
  return EncodePacket(startTicks, controls, colors.FallbackPixel, width, height, codeRow, out);
}

}  // namespace tivrano
