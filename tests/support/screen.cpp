/*
 * Cuts a SUP stream into packets, decodes the one showing at a given tick into a frame of pairs,
 * and lays such frames over each other or compares them. StreamTimes and ScreenAt both go through
 * Packets and WalkControlSequence, so they agree on when a packet ends. The field writers work in
 * the other direction: they turn rows of runs into nibble codes through Nibbles.
 */
#include "support/screen.h"

#include <random>

#include "rle/rle_decoder.h"
#include "stream/control_parser.h"

namespace tivrano::testing {

namespace {

// ctrl counts from the start of the SPU, but body begins after its 4 header bytes, so the control
// sequence sits at body[ctrl - 4].
struct Packet {
  int64_t pts;
  std::vector<uint8_t> body;
  int32_t ctrl;
};

std::vector<Packet> Packets(const std::vector<uint8_t>& sup) {
  std::vector<Packet> out;
  size_t pos = 0;
  while (pos + 14 <= sup.size()) {
    const int32_t size = ReadBE16(&sup[pos + 10]);
    // The size includes the 4 header bytes. A smaller one, or one that passes the end of the data,
    // ends the walk and keeps the packets found so far.
    if (size < 4 || pos + 10 + size > sup.size()) break;
    out.push_back({ReadLE64(&sup[pos + 2]),
                   std::vector<uint8_t>(sup.begin() + pos + 14, sup.begin() + pos + 10 + size),
                   ReadBE16(&sup[pos + 12])});
    pos += 10 + static_cast<size_t>(size);
  }
  return out;
}

}  // namespace

std::vector<PacketTimes> StreamTimes(const std::vector<uint8_t>& sup) {
  std::vector<PacketTimes> out;
  for (const Packet& p : Packets(sup)) {
    const ControlInfo info = WalkControlSequence(p.body, p.ctrl);
    PacketTimes t;
    t.start = p.pts;
    // end is filled in even without a stop, so check hasEnd first.
    t.hasEnd = info.Delay != 0 && info.Delay != 0xFFFF;
    t.end = p.pts + int64_t{info.Delay} * 1000;
    out.push_back(t);
  }
  return out;
}

Screen ScreenAt(const std::vector<uint8_t>& sup, int64_t t, int width, int height, int dy,
                const std::array<uint8_t, 16>* map) {
  Screen s;
  s.width = width;
  s.height = height;
  s.pairs.assign(static_cast<size_t>(width) * height, 0);
  const std::vector<Packet> packets = Packets(sup);
  const Packet* on = nullptr;
  for (const Packet& p : packets)
    if (p.pts <= t) on = &p;  // streams are in time order
  if (!on) return s;
  const ControlInfo info = WalkControlSequence(on->body, on->ctrl);
  // The end is exclusive: a packet at 0 with delay 90 shows at 89999 and is gone at 90000. An
  // earlier packet does not come back.
  if (info.Delay != 0 && info.Delay != 0xFFFF && on->pts + int64_t{info.Delay} * 1000 <= t)
    return s;
  if (!info.Accepted || !info.HasArea()) return s;
  s.on = true;
  // Minus 4 for the header that body lacks, plus 4 to step over the delay and next offset to the
  // first command.
  s.forced = on->body[static_cast<size_t>(on->ctrl - 4 + 4)] == 0x00;
  ColorTable pairs{};
  for (int v = 0; v < 4; ++v) {
    const int entry = map ? (*map)[info.Colors[v] & 0xF] : (info.Colors[v] & 0xF);
    const int opacity = info.Alphas[v] & 0xF;
    // Zero opacity gives 0 whatever the entry, so invisible pixels compare equal; entry 3 with
    // opacity 15 gives 0x3F.
    pairs[v] = opacity == 0 ? 0u : static_cast<uint32_t>((entry << 4) | opacity);
  }
  const SpuBitmap bmp = DecodeSpuBitmap(on->body, info.X1, info.X2, info.Y1, info.Y2,
                                        info.TopFieldOffset, info.BottomFieldOffset, pairs);
  for (int r = 0; r < bmp.height; ++r) {
    const int y = info.Y1 + dy + r;
    if (y < 0 || y >= height) continue;
    for (int c = 0; c < bmp.width; ++c) {
      const int x = info.X1 + c;
      if (x < 0 || x >= width) continue;
      s.pairs[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(bmp.pixels[static_cast<size_t>(r) * bmp.width + c]);
    }
  }
  return s;
}

// Both screens must have the same size; on and forced stay those of lower.
Screen Over(const Screen& lower, const Screen& upper) {
  Screen s = lower;
  for (size_t i = 0; i < s.pairs.size(); ++i)
    if (upper.pairs[i] != 0) s.pairs[i] = upper.pairs[i];
  return s;
}

int Differences(const Screen& a, const Screen& b, int* x, int* y) {
  int n = 0;
  for (size_t i = 0; i < a.pairs.size() && i < b.pairs.size(); ++i) {
    if (a.pairs[i] == b.pairs[i]) continue;
    if (n++ == 0 && x && y) {
      *x = static_cast<int>(i % a.width);
      *y = static_cast<int>(i / a.width);
    }
  }
  return n;
}

namespace {

struct Nibbles {
  std::vector<uint8_t>& out;
  bool half = false;
  void Put(int x) {
    if (!half)
      out.push_back(static_cast<uint8_t>((x & 0xF) << 4));
    else
      out.back() = static_cast<uint8_t>(out.back() | (x & 0xF));
    half = !half;
  }
  void Run(int n, int v) {  // n 1..255
    // The code grows with the run: 1 nibble below 4 pixels, 2 below 16, 3 below 64, else 4, with
    // leading zeros marking the longer forms. For n = 20, v = 1, c is 0x51 and the nibbles are 0,
    // 5, 1.
    const int c = n * 4 + v;
    if (n >= 64) Put(0);
    if (n >= 16) Put(c >> 8);
    if (n >= 4) Put(c >> 4);
    Put(c);
  }
  void EndOfLine(int v) {
    Put(0);
    Put(0);
    Put(0);
    Put(v);
    // The next row starts on a fresh byte; an unused low nibble stays 0.
    half = false;
  }
};

}  // namespace

// values must not be empty, and maxRun must lie in 1..255, the range Run can code.
Fields RandomFields(unsigned seed, int width, int height, const std::vector<int>& values,
                    int maxRun) {
  Fields f;
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    Nibbles n{(y & 1) ? f.bottom : f.top};
    n.half = false;
    int x = 0;
    while (true) {
      const int len = std::uniform_int_distribution<int>(1, maxRun)(rng);
      const int v = values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
      // A run that reaches the right edge becomes the end-of-line code, so each row closes with
      // exactly one.
      if (x + len >= width) {
        n.EndOfLine(v);
        break;
      }
      n.Run(len, v);
      x += len;
    }
  }
  return f;
}

Fields FlatFields(int height, int value) {
  Fields f;
  for (int y = 0; y < height; ++y) {
    Nibbles n{(y & 1) ? f.bottom : f.top};
    n.EndOfLine(value);
  }
  return f;
}

}  // namespace tivrano::testing
