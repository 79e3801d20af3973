#pragma once
// Synthetic but realistic SUP streams for the benchmarks (and for anyone who needs a large
// stream): 720-wide subtitles of 50..100 rows holding text-like shapes in four pixel values
// (0 transparent, 1 outline, 2 antialias, 3 fill), coded as spumux codes them: the two RLE
// fields at SPU offset 4, then two control sequences back to back (start with SET_COLOR,
// SET_CONTR, SET_DAREA, SET_DSPXA; then a self-pointing STP_DSP), the SPU size kept even.
// The same seed gives the same bytes.

#include <cstdint>
#include <vector>

namespace tivrano::bench {

// 2-bit pixel values, row-major, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> values;  // width * height values 0..3
};

// One subtitle: its picture and the SPU (header included) that codes it.
struct Subtitle {
  Picture picture;
  int x1 = 0, y1 = 0;      // display area origin; the area is the picture's size
  uint16_t stopDelay = 0;  // delay of the second sequence
  std::vector<uint8_t> spu;
};

// A text-like picture of one or two lines: width x 50..100 rows.
Picture MakePicture(unsigned seed, int width = 720);

// Codes a picture into an SPU placed at (x1, y1), in the layout described above.
std::vector<uint8_t> EncodeSpu(const Picture& picture, int x1, int y1, uint16_t stopDelay);

// A picture and its SPU, placed near the bottom of a 720 x 576 frame.
Subtitle MakeSubtitle(unsigned seed);

// The file image of a stream of `count` packets ("SP", 8-byte little-endian time stamp, SPU),
// two to five seconds apart. The pictures come from a pool of at most 64, so that large
// streams are quick to make.
std::vector<uint8_t> MakeStream(int count, unsigned seed);

// Sum of the SPU sizes in a stream image (the data a loader or decoder works through).
int64_t SpuBytes(const std::vector<uint8_t>& stream);

}  // namespace tivrano::bench
