/*
 * Turns one composition of up to two layers into a subtitle packet. The control values come from
 * the area, the chosen slots and the timing, while the pixel rows are coded on demand by a
 * callback handed to the packet writer. Each row takes the cheapest of three routes, depending on
 * which layers cover it, and colour and opacity pairs become pixel values through the table in
 * slots.
 */
#include "edit/composed_packet.h"

#include "rle/rle_encoder.h"

namespace tivrano {

namespace {

// Codes frame row y of the area when only p covers it: p's row inside clip through
// valueOf, value 0 on either side.
void EncodePictureRow(FieldBuffer& f, const RunPicture& p, const Rect& clip, const Rect& area,
                      int y, const std::array<uint8_t, 256>& valueOf) {
  // Expects y inside clip and clip inside area. The three parts add up to the area's width: area
  // 100 to 199 with clip 120 to 179 gives 20 + 60 + 20 pixels.
  RunRowCoder coder(f);
  coder.Add(0, clip.x1 - area.x1);
  if (clip.x1 == p.x && clip.x2 == p.x + p.w - 1) {  // the whole row: its runs as they are
    const size_t r = static_cast<size_t>(y - p.y);
    // rowRuns holds where each row's runs begin, so the next row's start ends this one.
    const PairRun* run = p.runs.data() + p.rowRuns[r];
    for (const PairRun* end = p.runs.data() + p.rowRuns[r + 1]; run != end; ++run)
      coder.Add(valueOf[run->pair], run->length);
  } else {
    p.ForRow(y, clip.x1, clip.x2, [&](int, int n, uint8_t pair) { coder.Add(valueOf[pair], n); });
  }
  coder.Add(0, area.x2 - clip.x2);
  coder.End();
}

// Nothing is masked here, so each value must fit in four bits or it would spill into its
// neighbour.
std::array<uint8_t, 2> PackNibbles(const std::array<uint8_t, 4>& v) {
  return {static_cast<uint8_t>((v[3] << 4) | v[2]), static_cast<uint8_t>((v[1] << 4) | v[0])};
}

SpuPacketControls ControlsOf(const Rect& area, const SlotChoice& slots,
                             const ComposedTiming& timing) {
  SpuPacketControls c;
  c.stamp = timing.stamp;
  c.forced = timing.forced;
  c.color = PackNibbles(slots.entries);
  c.contr = PackNibbles(slots.opacities);
  c.x1 = area.x1;
  c.y1 = area.y1;
  c.x2 = area.x2;
  c.y2 = area.y2;
  c.stopDelay = timing.stopDelay;
  c.layout = SpuLayout::Compact;
  c.cutRowValue = slots.blankValue;
  return c;
}

}  // namespace

WrittenPacket WriteComposedPacket(const LayerComposition& c, const SlotChoice& slots,
                                  const ComposedTiming& timing, std::vector<uint8_t>& rowBuf,
                                  std::vector<uint8_t>& out) {
  const Rect& area = c.area;
  const auto codeRow = [&](FieldBuffer& f, int areaRow) {
    // Rows are counted from the top of the area, but the clips are in frame coordinates.
    const int y = area.y1 + areaRow;
    const bool inLower = c.lower.clip.HasRow(y), inUpper = c.upper.clip.HasRow(y);
    if (!inLower && !inUpper) return PutEndOfLine(f, slots.valueOf[kTransparentPair]);
    if (inLower != inUpper) {
      const Layer& alone = inLower ? c.lower : c.upper;
      return EncodePictureRow(f, *alone.pic, alone.clip, area, y, slots.valueOf);
    }
    rowBuf.resize(static_cast<size_t>(area.Width()));
    DrawComposedRow(c, y, slots.valueOf, rowBuf.data());
    EncodeValueRow(f, rowBuf.data(), area.Width());
  };
  return WriteSpuPacket(ControlsOf(area, slots, timing), codeRow, out);
}

}  // namespace tivrano
