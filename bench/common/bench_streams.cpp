/*
 * Draws text-like subtitle pictures, run-length encodes them into SPUs and joins these into a
 * timed stream. MakeStream fills a small pool through MakeSubtitle, which draws a picture and
 * encodes it, and then picks from the pool for each packet. All chance comes from the seeds, so
 * the same arguments give the same bytes with the same standard library; adding or reordering a
 * random draw changes the data behind the benchmarks.
 */
#include "common/bench_streams.h"

#include <algorithm>
#include <random>

namespace tivrano::bench {

namespace {

// Nibble writer for the RLE fields.
class NibbleWriter {
 public:
  explicit NibbleWriter(std::vector<uint8_t>& out) : out_(out) {}
  // The high half of a byte comes first. Bits above the nibble are dropped in both branches, so
  // callers may pass a shifted code unmasked.
  void Put(unsigned nibble) {
    if (high_) {
      out_.push_back(static_cast<uint8_t>(nibble << 4));
    } else {
      out_.back() = static_cast<uint8_t>(out_.back() | (nibble & 0xF));
    }
    high_ = !high_;
  }
  // After an odd number of nibbles the low half of the last byte stays 0, and the next Put opens a
  // new byte.
  void Align() { high_ = true; }  // lines start on a byte

 private:
  std::vector<uint8_t>& out_;
  bool high_ = true;
};

// One run: 1, 2, 3 or 4 nibbles by length; run 0 in four nibbles fills to the end of line.
void PutRun(NibbleWriter& w, int run, unsigned value) {
  // The value takes the low two bits and the run the bits above. Run 10 of value 1 is 0x29,
  // written as 2, 9; run 20 of value 3 is 0x53, written as 0, 5, 3; run 100 of value 2 is 0x192,
  // written as 0, 1, 9, 2. Runs must stay within 255, or the code outgrows the ten bits of the
  // longest form.
  const unsigned code = static_cast<unsigned>(run) << 2 | value;
  if (run >= 1 && run <= 3) {
    w.Put(code);
  } else if (run >= 4 && run <= 15) {
    w.Put(code >> 4);
    w.Put(code);
  } else if (run >= 16 && run <= 63) {
    w.Put(0);
    w.Put(code >> 4);
    w.Put(code);
  } else {
    w.Put(0);
    w.Put(code >> 8);
    w.Put(code >> 4);
    w.Put(code);
  }
}

// Encodes every second row from firstRow, so calls with 0 and 1 together cover the picture as two
// interlaced fields.
void EncodeField(const Picture& p, int firstRow, std::vector<uint8_t>& out) {
  NibbleWriter w(out);
  for (int y = firstRow; y < p.height; y += 2) {
    const uint8_t* row = &p.values[static_cast<size_t>(y) * p.width];
    for (int x = 0; x < p.width;) {
      int run = 1;
      while (x + run < p.width && row[x + run] == row[x]) ++run;
      // A tail of up to 3 pixels fits in one nibble, so the four-nibble fill is kept for longer
      // ones.
      if (x + run == p.width && run > 3) {
        PutRun(w, 0, row[x]);  // to the end of the line, as spumux does for long tails
      } else {
        // Splits a run at the format's limit: 600 pixels become 255, 255 and 90.
        for (int left = run; left > 0; left -= std::min(left, 255))
          PutRun(w, std::min(left, 255), row[x]);
      }
      x += run;
    }
    w.Align();
  }
}

// Writes high byte first over two bytes that must already exist; it does not grow the vector.
void Put16(std::vector<uint8_t>& v, size_t at, unsigned value) {
  v[at] = static_cast<uint8_t>(value >> 8);
  v[at + 1] = static_cast<uint8_t>(value);
}

}  // namespace

// The width must be at least 59, or the range for the text width below is empty.
Picture MakePicture(unsigned seed, int width) {
  std::mt19937 rng(seed);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Picture p;
  p.width = width;
  const int lines = rnd(1, 2);
  p.height = lines == 1 ? rnd(50, 60) : rnd(80, 100);
  std::vector<uint8_t> core(static_cast<size_t>(width) * p.height, 0);
  auto set = [&](int x, int y) {
    if (x >= 0 && x < width && y >= 0 && y < p.height) core[static_cast<size_t>(y) * width + x] = 1;
  };
  // Glyphs: vertical stems, bars and dots of 3-4 pixel strokes on a baseline, centred text.
  const int lineHeight = p.height / lines;
  for (int line = 0; line < lines; ++line) {
    // With two lines in 90 rows, the text spans rows 6 to 37 and 51 to 82, which leaves room for
    // the two rings.
    const int top = line * lineHeight + 6, bottom = (line + 1) * lineHeight - 8;
    const int textWidth = rnd(width / 3, width - 40);
    int x = (width - textWidth) / 2;
    // The last glyph may start just before the right edge of the text and run past it; set()
    // ignores pixels outside the picture.
    while (x < (width + textWidth) / 2) {
      if (rnd(0, 5) == 0) {  // word gap
        x += rnd(8, 14);
        continue;
      }
      const int glyphWidth = rnd(10, 20), stroke = rnd(3, 4);
      const int glyphTop = rnd(0, 2) ? top + (bottom - top) / 3 : top;  // x-height or ascender
      // The bound is drawn again at every test. The first stem is certain, and the second comes
      // half the time.
      for (int s = 0; s < rnd(1, 2); ++s) {                             // stems
        const int sx = x + (s ? glyphWidth - stroke : 0);
        for (int y = glyphTop; y <= bottom; ++y)
          for (int dx = 0; dx < stroke; ++dx) set(sx + dx, y);
      }
      for (int b = 0; b < rnd(0, 2); ++b) {  // bars
        const int by = rnd(glyphTop, bottom - stroke);
        for (int dy = 0; dy < stroke; ++dy)
          for (int dx = 0; dx < glyphWidth; ++dx) set(x + dx, by + dy);
      }
      x += glyphWidth + rnd(3, 6);
    }
  }
  // Fill (3), then an antialias ring (2) and an outline ring (1) grown around it.
  p.values.assign(core.size(), 0);
  for (size_t i = 0; i < core.size(); ++i) p.values[i] = core[i] ? 3 : 0;
  // Ring 2 grows around the fill and ring 1 around ring 2. Only values above ring count as
  // neighbours, so pixels set in this pass do not spread it, and each ring is one pixel wide.
  for (uint8_t ring : {uint8_t{2}, uint8_t{1}}) {
    std::vector<uint8_t> next = p.values;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (p.values[static_cast<size_t>(y) * width + x] != 0) continue;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy) {
          for (int dx = -1; dx <= 1 && !near; ++dx) {
            const int nx = x + dx, ny = y + dy;
            near = nx >= 0 && nx < width && ny >= 0 && ny < p.height &&
                   p.values[static_cast<size_t>(ny) * width + nx] > ring;
          }
        }
        if (near) next[static_cast<size_t>(y) * width + x] = ring;
      }
    }
    p.values.swap(next);
  }
  return p;
}

// Lays out the size word, the control offset word, the top and bottom fields, and two control
// sequences. Offsets count from the start of the SPU and are 16 bits wide, so the whole must stay
// below 65,536 bytes; coordinates must fit in 12 bits.
std::vector<uint8_t> EncodeSpu(const Picture& picture, int x1, int y1, uint16_t stopDelay) {
  // Room for the size and control offset, which are known only at the end.
  std::vector<uint8_t> spu(4, 0);
  const size_t top = spu.size();
  EncodeField(picture, 0, spu);
  const size_t bottom = spu.size();
  EncodeField(picture, 1, spu);
  const int x2 = x1 + picture.width - 1, y2 = y1 + picture.height - 1;
  const size_t seq1 = spu.size();
  // Two 12-bit coordinates share three bytes: x1 = 260 (0x104) and x2 = 1659 (0x67B) become 10 46
  // 7B.
  spu.insert(spu.end(),
             {0, 0, 0, 0,                           // delay 0, next (below)
              0x01,                                 // STA_DSP
              0x03, 0x21, 0x00,                     // SET_COLOR: values 3..0 use 2, 1, 0, 0
              0x04, 0xFF, 0xF0,                     // SET_CONTR
              0x05, static_cast<uint8_t>(x1 >> 4),  // SET_DAREA
              static_cast<uint8_t>((x1 & 0xF) << 4 | x2 >> 8), static_cast<uint8_t>(x2),
              static_cast<uint8_t>(y1 >> 4), static_cast<uint8_t>((y1 & 0xF) << 4 | y2 >> 8),
              static_cast<uint8_t>(y2), 0x06});  // SET_DSPXA
  spu.insert(spu.end(), {0, 0, 0, 0});
  Put16(spu, spu.size() - 4, static_cast<unsigned>(top));
  Put16(spu, spu.size() - 2, static_cast<unsigned>(bottom));
  spu.push_back(0xFF);
  const size_t seq2 = spu.size();
  // The first sequence can point to the second only now that its position is known.
  Put16(spu, seq1 + 2, static_cast<unsigned>(seq2));
  spu.insert(spu.end(), {0, 0, 0, 0, 0x02, 0xFF});  // STP_DSP, pointing to itself
  Put16(spu, seq2, stopDelay);
  Put16(spu, seq2 + 2, static_cast<unsigned>(seq2));
  // Padding goes in before the size word is written, so the size includes it.
  if (spu.size() % 2) spu.push_back(0xFF);  // spumux keeps SPU sizes even
  Put16(spu, 0, static_cast<unsigned>(spu.size()));
  Put16(spu, 2, static_cast<unsigned>(seq1));
  return spu;
}

Subtitle MakeSubtitle(unsigned seed) {
  Subtitle s;
  s.picture = MakePicture(seed);
  s.x1 = 0;
  // Leaves 40 lines free below the picture: a height of 60 gives y1 = 476 and a last row of 535.
  s.y1 = 576 - 40 - s.picture.height;
  s.stopDelay = static_cast<uint16_t>(90 + seed % 300);  // 1..4.3 s
  s.spu = EncodeSpu(s.picture, s.x1, s.y1, s.stopDelay);
  return s;
}

std::vector<uint8_t> MakeStream(int count, unsigned seed) {
  std::vector<Subtitle> pool;
  // At most 64 different subtitles are drawn, however long the stream. The factor keeps the seeds
  // of nearby streams apart: seed 7 starts at 7000021 and seed 8 at 8000024. A count of 0 leaves
  // the pool empty and returns an empty stream.
  for (int i = 0; i < std::min(count, 64); ++i) pool.push_back(MakeSubtitle(seed * 1000003u + i));
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  int64_t pts = 90000;
  for (int i = 0; i < count; ++i) {
    const Subtitle& s = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
    out.push_back('S');
    out.push_back('P');
    // The start time is stored low byte first, unlike the big-endian words in the SPU: 90000
    // (0x15F90) begins 90 5F 01.
    for (int b = 0; b < 8; ++b)
      out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(pts) >> (8 * b)));
    out.insert(out.end(), s.spu.begin(), s.spu.end());
    // The step is 2 to 5 s on the 90 kHz clock and never zero, so start times strictly increase.
    pts += std::uniform_int_distribution<int64_t>(180000, 450000)(rng);
  }
  return out;
}

// Sums the size words, leaving out the 10-byte packet headers: two packets of 500 count as 1,000
// although they fill 1,020 bytes.
int64_t SpuBytes(const std::vector<uint8_t>& stream) {
  int64_t total = 0;
  for (size_t pos = 0; pos + 14 <= stream.size();) {
    const size_t size = static_cast<size_t>(stream[pos + 10] << 8 | stream[pos + 11]);
    total += static_cast<int64_t>(size);
    pos += 10 + size;
  }
  return total;
}

}  // namespace tivrano::bench
