#pragma once
// Writing one SUP packet around the two RLE fields of its picture: the packet header, the SPU
// header, the control sequences and the cut that keeps the SPU inside its 16-bit size. The
// one packet writer: the encoder of a frame picture and both merges go through it.
//
// The packet (layout in stream/sup_format.h):
//   "SP", time stamp, SPU size, control offset, top field, bottom field, then
//   Padded only:  00 00
//   sequence 1    delay 0, next, FSTA_DSP or STA_DSP, SET_COLOR, SET_CONTR, then
//                 Padded: SET_DSPXA, SET_DAREA    Compact: SET_DAREA, SET_DSPXA
//                 then CMD_END
//   sequence 2    delay, next (itself), STP_DSP, CMD_END: only with a stop delay; without
//                 one, sequence 1 points to itself
//   Padded only:  FF, filler after the last sequence, harmless to readers

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rle/field_buffer.h"

namespace tivrano {

// The two layouts written, each byte for byte what existing streams of this program hold:
// the paired merge's packets (Padded) and the exact merge's (Compact).
enum class SpuLayout : uint8_t { Padded, Compact };

// What the control sequences of one packet say.
struct SpuPacketControls {
  int64_t stamp = 0;  // the packet's time stamp, 90 kHz ticks
  bool forced = false;
  std::array<uint8_t, 2> color{};      // SET_COLOR parameter bytes
  std::array<uint8_t, 2> contr{};      // SET_CONTR parameter bytes
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // display area, inclusive, each 0 .. 0xFFF
  std::optional<uint16_t> stopDelay;   // delay of the hiding sequence, units of 1000 ticks
  SpuLayout layout = SpuLayout::Compact;
  int cutRowValue = 0;  // the pixel value a row cut away is coded in
};

// SPU bytes besides the fields: header and control sequences.
int SpuControlBytes(const SpuPacketControls& c);

struct WrittenPacket {
  int rowsCut = 0;  // lowest rows coded as one run of cutRowValue so that the SPU size fits
  int32_t topBytes = 0, bottomBytes = 0;
};

// Codes the area's rows into two fields: row r (0 = the area's top row) through
// codeRow(field, r) into the top field when r is even, the bottom one when odd. Rows go in
// display order so that, should the SPU outgrow 0xFFFF bytes, the cut falls at the same
// height in both fields: from the first row that does not fit on, every row is the
// end-of-line code of cutRowValue, and the decoder still finds each row in its place.
// codeRow must append whole rows (ending with the end-of-line code).
template <typename CodeRow>
WrittenPacket CodeFields(const SpuPacketControls& c, const CodeRow& codeRow,
                         FieldBuffer (&fields)[2]) {
  constexpr int kEndOfLineBytes = 2;
  WrittenPacket r;
  const int rows = c.y2 - c.y1 + 1;
  const int64_t fixed = SpuControlBytes(c);
  for (FieldBuffer& f : fields) f.Clear();
  bool cutting = false;
  for (int y = 0; y < rows; ++y) {
    FieldBuffer& f = fields[y & 1];
    if (!cutting) {
      const int32_t before = f.Length();
      codeRow(f, y);
      const int64_t total = static_cast<int64_t>(fields[0].Length()) + fields[1].Length() +
                            static_cast<int64_t>(rows - 1 - y) * kEndOfLineBytes + fixed;
      if (total <= 0xFFFF) continue;
      f.CutTo(before);
      cutting = true;
    }
    PutEndOfLine(f, c.cutRowValue);
    ++r.rowsCut;
  }
  r.topBytes = fields[0].Length();
  r.bottomBytes = fields[1].Length();
  return r;
}

// Appends the packet around two coded fields to out.
void AppendSpuPacket(const SpuPacketControls& c, const FieldBuffer& top, const FieldBuffer& bottom,
                     std::vector<uint8_t>& out);

// The whole packet: the fields coded as CodeFields does, in this thread's field buffers
// (their memory kept from packet to packet), then appended to out.
template <typename CodeRow>
WrittenPacket WriteSpuPacket(const SpuPacketControls& c, const CodeRow& codeRow,
                             std::vector<uint8_t>& out) {
  thread_local FieldBuffer fields[2];
  const WrittenPacket r = CodeFields(c, codeRow, fields);
  AppendSpuPacket(c, fields[0], fields[1], out);
  return r;
}

}  // namespace tivrano
