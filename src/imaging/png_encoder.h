#pragma once
// PNG encoding of 32-bit ARGB words (0xAARRGGBB, straight alpha), without Qt. A picture of at
// most 256 distinct words (every subtitle picture has at most four) is written as a palette
// PNG with a tRNS chunk for its translucent entries, 2 bits per pixel up to four colours and
// 8 above; any other picture as 8-bit RGBA. Either form decodes to exactly the words given,
// the colour of fully transparent pixels included.

#include <cstdint>
#include <vector>

#include "model/picture.h"
#include "model/two_bit_picture.h"

namespace tivrano {

struct PngSettings {
  // Chosen by measurement on a text-like 720-wide subtitle picture (bench_export
  // BM_PalettePng; Qt's RGBA writer took 959 us for 840 bytes): row filters make 2-bit index
  // rows larger at every level (725 against 574 bytes at level 1) and slower; without them
  // level 6 gives 481 bytes in 66 us against 574 bytes in 44 us at level 1 and 469 bytes in
  // 178 us at level 9. Level 6 costs a few milliseconds over a whole stream exported on the
  // pool, where creating the files costs more.
  int zlibLevel = 6;
  bool filters = false;  // adaptive row filters instead of none
};

// The PNG file bytes; empty when width or height is not positive or the encoder failed.
// stride counts words from one row to the next (0: width).
std::vector<uint8_t> EncodePng(const uint32_t* argb, int width, int height, int stride = 0,
                               const PngSettings& settings = {});
// The same file for the picture's words (an index past its palette transparent), without
// making them first.
std::vector<uint8_t> EncodePng(const Picture& picture, const PngSettings& settings = {});
// The same file for the picture's 2-bit values, which are palette indices already: no byte
// per pixel is made, nor any word looked up per run.
std::vector<uint8_t> EncodePng(const TwoBitPicture& picture, const PngSettings& settings = {});

}  // namespace tivrano
