/*
 * Run-length codes a picture line by line, gathers even and odd rows into two separate fields, and
 * wraps them with a control sequence carrying times, palette, opacity and area. Offsets inside the
 * SPU count from its own start, so those pointing forward are written as placeholders and patched
 * once their target is laid down. The positions handed back to the tests are shifted to count from
 * the packet's start instead.
 */
#include "hddvd_builder.h"

namespace tivrano::testing {

namespace {

// Packs bits from the highest down. A new zeroed byte opens only when a bit needs it, so Take()
// gives whole bytes with the unused low bits 0.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int k = bits - 1; k >= 0; --k) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> k) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// Entries 0 to 3 take a 0 bit and 2 bits, the others a 1 bit and 8 bits: 3 becomes 0 11, 200
// becomes 1 11001000.
void PutColour(BitWriter& w, uint8_t c) {
  if (c < 4) {
    w.Put(0, 1);
    w.Put(c, 2);
  } else {
    w.Put(1, 1);
    w.Put(c, 8);
  }
}

void Be16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void Be32(std::vector<uint8_t>& out, uint32_t v) {
  Be16(out, v >> 16);
  Be16(out, v & 0xFFFF);
}

void SetBe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

}  // namespace

std::vector<uint8_t> EncodeHdDvdLine(const uint8_t* pixels, int width, bool endOfLineRuns) {
  BitWriter w;
  int x = 0;
  while (x < width) {
    const uint8_t c = pixels[x];
    int n = 1;
    while (x + n < width && pixels[x + n] == c) ++n;
    // Length 0 in the 7-bit form means "to the end of the line". A last run of one pixel keeps its
    // shorter single-pixel code.
    if (endOfLineRuns && x + n == width && n > 1) {
      w.Put(1, 1);
      PutColour(w, c);
      w.Put(1, 1);
      w.Put(0, 7);
      break;
    }
    x += n;
    while (n > 0) {
      if (n == 1) {
        w.Put(0, 1);
        PutColour(w, c);
        n = 0;
      } else if (n <= 9) {
        w.Put(1, 1);
        PutColour(w, c);
        w.Put(0, 1);
        w.Put(static_cast<uint32_t>(n - 2), 3);
        n = 0;
      } else {
        // Seven bits hold at most 127, so one code covers 9 + 127 = 136 pixels: 300 is split into
        // 136, 136 and 28. A chunk here is at least 10, so the stored length never becomes the 0
        // that ends a line.
        const int chunk = n > 136 ? 136 : n;
        w.Put(1, 1);
        PutColour(w, c);
        w.Put(1, 1);
        w.Put(static_cast<uint32_t>(chunk - 9), 7);
        n -= chunk;
      }
    }
  }
  return w.Take();
}

HdDvdPacket BuildHdDvdPacket(const HdDvdSubtitle& subtitle) {
  std::vector<uint8_t> fields[2];
  for (int row = 0; row < subtitle.height; ++row) {
    const std::vector<uint8_t> line =
        EncodeHdDvdLine(subtitle.pixels.data() + static_cast<size_t>(row) * subtitle.width,
                        subtitle.width, subtitle.endOfLineRuns);
    fields[row % 2].insert(fields[row % 2].end(), line.begin(), line.end());
  }
  // The SPU, offsets counted from its start.
  std::vector<uint8_t> spu = {0, 0};
  Be32(spu, 0);  // size, set below
  Be32(spu, 0);  // control offset, set below
  const auto even = static_cast<uint32_t>(spu.size());
  spu.insert(spu.end(), fields[0].begin(), fields[0].end());
  const auto odd = static_cast<uint32_t>(spu.size());
  spu.insert(spu.end(), fields[1].begin(), fields[1].end());
  const auto control = static_cast<uint32_t>(spu.size());
  SetBe32(spu, 6, control);

  Be16(spu, subtitle.startDelay);
  const size_t nextAt = spu.size();
  // The sequence names itself as the next one, which marks it as the last; a stop sequence, if
  // there is one, replaces this offset.
  Be32(spu, control);
  spu.push_back(subtitle.forced ? 0x00 : 0x01);
  spu.push_back(0x83);
  for (const HdDvdColour& c : subtitle.palette) {
    spu.push_back(c.y);
    spu.push_back(c.cr);
    spu.push_back(c.cb);
  }
  spu.push_back(0x84);
  for (uint8_t a : subtitle.opacity) spu.push_back(static_cast<uint8_t>(255 - a));
  spu.push_back(0x85);
  const size_t area = spu.size();
  // Both ends are inclusive and take 12 bits each, so a pair fills three bytes: x 100 to 399
  // (0x064, 0x18F) gives 06 41 8F.
  const int x2 = subtitle.x + subtitle.width - 1, y2 = subtitle.y + subtitle.height - 1;
  spu.push_back(static_cast<uint8_t>(subtitle.x >> 4));
  spu.push_back(static_cast<uint8_t>(((subtitle.x & 0xF) << 4) | ((x2 >> 8) & 0xF)));
  spu.push_back(static_cast<uint8_t>(x2));
  spu.push_back(static_cast<uint8_t>(subtitle.y >> 4));
  spu.push_back(static_cast<uint8_t>(((subtitle.y & 0xF) << 4) | ((y2 >> 8) & 0xF)));
  spu.push_back(static_cast<uint8_t>(y2));
  spu.push_back(0x86);
  Be32(spu, even);
  Be32(spu, odd);
  spu.push_back(0xFF);
  if (subtitle.stopDelay) {
    const auto second = static_cast<uint32_t>(spu.size());
    SetBe32(spu, nextAt, second);
    Be16(spu, *subtitle.stopDelay);
    Be32(spu, second);
    spu.push_back(0x02);
    spu.push_back(0xFF);
  }
  SetBe32(spu, 2, static_cast<uint32_t>(spu.size()));

  HdDvdPacket p;
  p.bytes = {'S', 'P'};
  // The time is stored low byte first, unlike the big-endian numbers in the SPU.
  for (int k = 0; k < 8; ++k)
    p.bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(subtitle.pts) >> (8 * k)));
  p.bytes.insert(p.bytes.end(), spu.begin(), spu.end());
  // 10 is the "SP" mark and the 8 bytes of time before the SPU.
  p.even = 10 + even;
  p.odd = 10 + odd;
  p.control = 10 + control;
  p.area = 10 + area;
  return p;
}

}  // namespace tivrano::testing
