#pragma once
// Turning a frame picture back into a DVD sub-picture unit: EncodeRleLine codes one row,
// EncodeSubtitlePacket the whole picture into one SUP packet. Runs are coded by
// rle/field_buffer.h, packets written by rle/spu_packet.h.
// No Qt here: pictures are plain ARGB words.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "palette/color_match.h"
#include "rle/field_buffer.h"

namespace tivrano {

// What the merged view hands to the encoder about the primary subtitle.
struct PacketControls {
  int16_t StopDelay = 0;           // delay of the second sequence, units of 1000 ticks
  std::array<uint8_t, 2> Color{};  // SET_COLOR parameter bytes as in the primary SPU
  std::array<uint8_t, 2> Contr{};  // SET_CONTR parameter bytes as in the primary SPU
  bool Forced = false;             // start the display with FSTA_DSP, as the primary does
};

// The colour model of one merged subtitle: exact slot words, the tolerance table and the
// pixel value for colours that match no slot.
struct EncoderColors {
  std::array<uint32_t, 4> SlotARGB{};
  SlotComponentsTable SlotComponents{};
  int FallbackPixel = 0;
};

// The pixel value of an ARGB word: the first slot word it equals, else the first slot within
// one step in every component, else FallbackPixel.
int PixelValueOf(uint32_t colour, const EncoderColors& colors);

// Appends row y of a width-wide picture: its runs (a run longer than 255 pixels in pieces of
// 255), the trailing run as the end-of-line code, then byte alignment. width must be >= 1.
void EncodeRleLine(FieldBuffer& field, const uint32_t* pixels, int y, int width,
                   const EncoderColors& colors);

// Appends one row of pixel values (each 0..3) the same way. width must be >= 1.
void EncodeValueRow(FieldBuffer& field, const uint8_t* values, int width);

// Codes one row of pixel values given as runs in order: runs of one value that meet are one
// run, the last one is the end-of-line code.
class RunRowCoder {
 public:
  explicit RunRowCoder(FieldBuffer& f) : f_(f) {}
  void Add(int value, int n) {
    if (n <= 0) return;
    if (value == value_) {
      n_ += n;
      return;
    }
    if (n_ > 0) PutLongRun(f_, n_, value_);
    value_ = value;
    n_ = n;
  }
  // The run being built is the trailing one (value 0 for a row without runs).
  void End() { PutEndOfLine(f_, value_ < 0 ? 0 : value_); }

 private:
  FieldBuffer& f_;
  int value_ = -1;
  int n_ = 0;
};

constexpr int kMaxPictureWidth = 4096;  // 12-bit display-area coordinates
constexpr int kMinPictureHeight = 4;    // rows 2 .. H - 2 must exist

struct EncodeResult {
  bool ok = false;
  int rowsBlanked = 0;  // rows coded transparent so that the packet fits its 16-bit size
  int32_t topBytes = 0, bottomBytes = 0;
  std::string error;  // why nothing was written (ok false)
};

// Codes rows 2 .. H - 2 of a W x H ARGB picture (row-major, top row first) into one packet
// of the Padded layout (rle/spu_packet.h) with the given time stamp and appends it to out:
// shown at once with the controls' colours and contrasts over the area x 0..W-1, y 2..H-2,
// hidden after StopDelay. A picture whose fields would not fit the SPU size field keeps its
// upper rows: from the first row that does not fit, every row is coded as one run of
// FallbackPixel (reported in rowsBlanked). A picture narrower than 1, wider than 4096 or
// lower than 4 rows is refused; out is then unchanged.
EncodeResult EncodeSubtitlePacket(int64_t startTicks, const PacketControls& controls,
                                  const EncoderColors& colors, const uint32_t* pixels, int width,
                                  int height, std::vector<uint8_t>& out);

// A frame picture held as small indices into a table of ARGB words, as the merged view
// composes it: only rows 2 .. height - 2 (the rows a packet codes) are held, row 2 first.
// Index 0 is the word of the empty frame. Coded row r holds only index 0 outside the columns
// from[r] .. to[r] - 1 (from[r] >= to[r]: none but 0), so the encoder looks at no more.
struct IndexedPicture {
  int width = 0;                  // frame width
  int height = 0;                 // frame height
  std::vector<uint8_t> index;     // width * (height - 3) indices
  std::vector<uint32_t> words;    // ARGB word of each index in use (at most 256)
  std::vector<int32_t> from, to;  // per coded row; empty: every column may be in use

  uint8_t* Row(int frameRow) { return index.data() + static_cast<size_t>(frameRow - 2) * width; }
  const uint8_t* Row(int frameRow) const {
    return index.data() + static_cast<size_t>(frameRow - 2) * width;
  }
};

// The same over an indexed picture. The packet is byte for byte the one the ARGB picture of
// the same words would give: runs still end where the word changes.
EncodeResult EncodeSubtitlePacket(int64_t startTicks, const PacketControls& controls,
                                  const EncoderColors& colors, const IndexedPicture& picture,
                                  std::vector<uint8_t>& out);

}  // namespace tivrano
