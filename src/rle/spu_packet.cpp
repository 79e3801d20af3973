#include "rle/spu_packet.h"

#include <algorithm>

#include "stream/sup_format.h"

namespace tivrano {

namespace {

// delay, next, start, SET_COLOR, SET_CONTR, SET_DAREA, SET_DSPXA, CMD_END
constexpr int kStartSequenceBytes = 4 + 1 + 3 + 3 + 7 + 5 + 1;
constexpr int kStopSequenceBytes = 4 + 1 + 1;  // delay, next, STP_DSP, CMD_END
constexpr int kPaddingBytes = 2;               // Padded: zeros before the sequences
constexpr int kFillerBytes = 1;                // Padded: 0xFF after them

void Put8(std::vector<uint8_t>& out, SpuCommand code) { out.push_back(static_cast<uint8_t>(code)); }

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// x1, x2, y1, y2 as four 12-bit numbers.
void PutArea(std::vector<uint8_t>& out, const SpuPacketControls& c) {
  Put8(out, SpuCommand::SET_DAREA);
  out.insert(
      out.end(),
      {static_cast<uint8_t>(c.x1 >> 4), static_cast<uint8_t>(((c.x1 & 0xF) << 4) | (c.x2 >> 8)),
       static_cast<uint8_t>(c.x2 & 0xFF), static_cast<uint8_t>(c.y1 >> 4),
       static_cast<uint8_t>(((c.y1 & 0xF) << 4) | (c.y2 >> 8)), static_cast<uint8_t>(c.y2 & 0xFF)});
}

// SPU offsets of the two fields, which start right after the SPU header.
void PutFieldOffsets(std::vector<uint8_t>& out, int32_t topBytes) {
  Put8(out, SpuCommand::SET_DSPXA);
  Put16(out, kSpuHeaderSize);
  Put16(out, static_cast<uint32_t>(kSpuHeaderSize + topBytes));
}

// Both control sequences, the first at SPU offset `first`.
void PutControlSequences(std::vector<uint8_t>& out, const SpuPacketControls& c, uint32_t first,
                         int32_t topBytes) {
  const uint32_t second = first + kStartSequenceBytes;
  // Shown at the time stamp.
  Put16(out, 0);
  Put16(out, c.stopDelay ? second : first);
  Put8(out, c.forced ? SpuCommand::FSTA_DSP : SpuCommand::STA_DSP);
  Put8(out, SpuCommand::SET_COLOR);
  out.insert(out.end(), c.color.begin(), c.color.end());
  Put8(out, SpuCommand::SET_CONTR);
  out.insert(out.end(), c.contr.begin(), c.contr.end());
  if (c.layout == SpuLayout::Padded) {
    PutFieldOffsets(out, topBytes);
    PutArea(out, c);
  } else {
    PutArea(out, c);
    PutFieldOffsets(out, topBytes);
  }
  Put8(out, SpuCommand::CMD_END);
  // Hidden after the stop delay; the last sequence points to itself.
  if (c.stopDelay) {
    Put16(out, *c.stopDelay);
    Put16(out, second);
    Put8(out, SpuCommand::STP_DSP);
    Put8(out, SpuCommand::CMD_END);
  }
}

}  // namespace

int SpuControlBytes(const SpuPacketControls& c) {
  const bool padded = c.layout == SpuLayout::Padded;
  return kSpuHeaderSize + (padded ? kPaddingBytes + kFillerBytes : 0) + kStartSequenceBytes +
         (c.stopDelay ? kStopSequenceBytes : 0);
}

void AppendSpuPacket(const SpuPacketControls& c, const FieldBuffer& top, const FieldBuffer& bottom,
                     std::vector<uint8_t>& out) {
  const bool padded = c.layout == SpuLayout::Padded;
  const auto fieldBytes = static_cast<uint32_t>(top.Length() + bottom.Length());
  const uint32_t spuSize = static_cast<uint32_t>(SpuControlBytes(c)) + fieldBytes;
  const uint32_t first = kSpuHeaderSize + fieldBytes + (padded ? kPaddingBytes : 0);
  // Room grown as push_back grows it: reserving the exact size for each packet appended to a
  // whole stream would copy the stream every time.
  const size_t need = out.size() + kPacketHeaderSize + spuSize;
  if (need > out.capacity()) out.reserve(std::max(need, 2 * out.capacity()));
  AppendPacketHeader(out, c.stamp);
  Put16(out, spuSize);
  Put16(out, first);
  out.insert(out.end(), top.bytes.begin(), top.bytes.begin() + top.Length());
  out.insert(out.end(), bottom.bytes.begin(), bottom.bytes.begin() + bottom.Length());
  if (padded) Put16(out, 0);
  PutControlSequences(out, c, first, top.Length());
  if (padded) out.push_back(0xFF);  // filler
}

}  // namespace tivrano
