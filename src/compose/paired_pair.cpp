#include "compose/paired_pair.h"

#include <algorithm>
#include <vector>

#include "compose/blend.h"
#include "palette/color_match.h"
#include "rle/rle_decoder.h"

namespace tivrano {

uint16_t MergedDisplayDelay(const ControlInfo& info, const SubtitleStore& primary, int32_t i) {
  int64_t delay = info.Delay;
  const bool last = i == primary.Count() - 1 || !primary.HasEntry(i);
  // 0xFFFF ("no end") runs to the next start as a missing delay does; a last one keeps it.
  if (delay == 0 || (delay == kNoStopDelay && !last)) {
    if (last) {
      delay = kLastMergedDelay;
    } else {
      // Ticks to delay units, halves to the even neighbour.
      const int64_t ticks = TicksBetween(primary[i].start, primary[i].end);
      if (ticks <= 0) {
        delay = 0;
      } else {
        delay = ticks / kDelayUnitTicks;
        const int64_t rest = ticks % kDelayUnitTicks;
        if (rest * 2 > kDelayUnitTicks || (rest * 2 == kDelayUnitTicks && (delay & 1))) ++delay;
      }
    }
    // A derived delay is held in the signed 16-bit field at its largest value.
    if (delay > kMaxMergedDelay) delay = kMaxMergedDelay;
  }
  // The primary's own stop delay already fits the packet's delay field and goes through as it
  // is.
  return static_cast<uint16_t>(delay);
}

int FallbackPixelOf(const std::array<uint8_t, 4>& opacities) {
  int lowest = 100;
  int pixel = 0;
  for (int v = 0; v < 4; ++v) {
    if (opacities[v] <= lowest) {
      lowest = opacities[v];
      pixel = v;
    }
  }
  return pixel;
}

namespace {

std::array<uint8_t, 2> ParamBytes(ByteSpan body, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) + 1 >= body.size) return {0, 0};
  return {body[static_cast<size_t>(index)], body[static_cast<size_t>(index) + 1]};
}

// Subtitle i's SpuBody in place in the file image, or copied into spare when the packet is
// cut short by the end of the file (its missing bytes read as zero).
ByteSpan BodyOf(const SubtitleStore& store, int32_t i, std::vector<uint8_t>& spare) {
  const int64_t from = int64_t{store[i].packet.offset} + kBodyFileOffset;
  const int64_t size = std::max<int64_t>(0, int64_t{store[i].packet.spuSize} - kSpuHeaderSize);
  if (from + size <= static_cast<int64_t>(store.bytes.size())) {
    return ByteSpan(store.bytes.data() + from, static_cast<size_t>(size));
  }
  spare = store.Body(i);
  return ByteSpan(spare);
}

// A subtitle's picture decoded as pixel values 1..4 (0 where its codes left a pixel unset),
// into a buffer kept by the thread from pair to pair. False when the area has no pixels.
struct DecodedValues {
  std::vector<uint8_t> values;
  int width = 0, height = 0;
};

bool DecodeValues(ByteSpan body, const ControlInfo& info, DecodedValues& d) {
  if (info.X2 < info.X1 || info.Y2 < info.Y1) return false;
  d.width = static_cast<int16_t>(info.X2 - info.X1 + 1);
  d.height = static_cast<int16_t>(info.Y2 - info.Y1 + 1);
  if (d.width <= 0 || d.height <= 0) return false;
  d.values.assign(static_cast<size_t>(d.width) * static_cast<size_t>(d.height), 0);
  DecodeSpuValuesInto(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                      info.BottomFieldOffset, {1, 2, 3, 4}, d.values.data(), 0);
  return true;
}

uint8_t IndexOf(std::vector<uint32_t>& words, uint32_t word) {
  for (size_t n = 0; n < words.size(); ++n) {
    if (words[n] == word) return static_cast<uint8_t>(n);
  }
  words.push_back(word);
  return static_cast<uint8_t>(words.size() - 1);
}

// Marks columns cx0 .. cx1 - 1 of frame rows cy0 .. cy1 - 1 as in use.
void MarkUsed(IndexedPicture& pic, int cx0, int cx1, int cy0, int cy1) {
  for (int y = cy0; y < cy1; ++y) {
    const auto r = static_cast<size_t>(y - 2);
    pic.from[r] = std::min(pic.from[r], cx0);
    pic.to[r] = std::max(pic.to[r], cx1);
  }
}

// Puts a decoded picture with its top-left corner at (x0, y0), clipped to the coded rows:
// each pixel's index becomes to[index][value], the blend of its word over the one beneath
// (to[index][0] = index: a pixel the codes left unset changes nothing).
void Place(IndexedPicture& pic, const DecodedValues& d, int x0, int y0,
           const std::array<std::array<uint8_t, 5>, 5>& to) {
  const int cx0 = std::max(x0, 0), cx1 = std::min(x0 + d.width, pic.width);
  const int cy0 = std::max(y0, 2), cy1 = std::min(y0 + d.height, pic.height - 1);
  if (cx0 >= cx1 || cy0 >= cy1) return;
  MarkUsed(pic, cx0, cx1, cy0, cy1);
  for (int y = cy0; y < cy1; ++y) {
    uint8_t* row = pic.Row(y) + cx0;
    const uint8_t* src = d.values.data() + static_cast<size_t>(y - y0) * d.width + (cx0 - x0);
    for (int x = 0; x < cx1 - cx0; ++x) row[x] = to[row[x]][src[x]];
  }
}

// The colours and the packet controls of a pair: the primary's.
void TakePrimaryControls(const Palette& palette, const ControlInfo& p, ByteSpan pBody,
                         const SubtitleStore& primary, int32_t i, MergedFrame& frame) {
  std::array<uint32_t, 4> slotColor{};
  for (int v = 0; v < 4; ++v) {
    slotColor[v] = palette.Colors[p.Colors[v] & 0x0F];
    frame.colors.SlotARGB[v] = GetARGBColor(slotColor[v], static_cast<uint8_t>(p.Alphas[v] & 0x0F));
  }
  frame.colors.SlotComponents = MakeSlotComponents(slotColor, p.Alphas);
  frame.colors.FallbackPixel = FallbackPixelOf(p.Alphas);
  frame.start = primary[i].start;
  frame.controls.StopDelay = static_cast<int16_t>(MergedDisplayDelay(p, primary, i));
  frame.controls.Color = ParamBytes(pBody, p.ColorParamIndex);
  frame.controls.Contr = ParamBytes(pBody, p.AlphaParamIndex);
  frame.controls.Forced = p.Forced;
}

// An empty frame of width x height in pic. The buffer of the coded rows comes back with the
// rows of the last pair still set: only those are cleared.
void ClearFrame(IndexedPicture& pic, int width, int height) {
  const auto rows = static_cast<size_t>(height - 3);
  if (pic.width != width || pic.height != height || pic.index.size() != rows * width ||
      pic.from.size() != rows || pic.to.size() != rows) {
    pic.width = width;
    pic.height = height;
    pic.index.assign(rows * width, 0);
    pic.from.assign(rows, width);
    pic.to.assign(rows, 0);
  } else {
    for (size_t r = 0; r < rows; ++r) {
      if (pic.from[r] >= pic.to[r]) continue;
      std::fill(pic.Row(static_cast<int>(r) + 2) + pic.from[r],
                pic.Row(static_cast<int>(r) + 2) + pic.to[r], uint8_t{0});
      pic.from[r] = width;
      pic.to[r] = 0;
    }
  }
  pic.words.assign(1, 0u);  // the transparent frame
}

// A picture that lies inside the coded rows over rows nothing was drawn on yet (the primary
// always; the secondary where the offset moves it clear of the primary) is decoded straight
// into the frame, with the indices of its words over the empty frame (overEmpty). False when
// it does not lie so.
bool DecodeStraightIn(IndexedPicture& pic, const ControlInfo& c, ByteSpan body, int y0,
                      const std::array<uint8_t, 5>& overEmpty) {
  const int w = c.Width(), h = c.Height();
  if (w <= 0 || h <= 0 || c.X1 < 0 || c.X1 + w > pic.width || y0 < 2 || y0 + h > pic.height - 1) {
    return false;
  }
  for (int y = y0; y < y0 + h; ++y) {
    if (pic.from[static_cast<size_t>(y - 2)] < pic.to[static_cast<size_t>(y - 2)]) return false;
  }
  MarkUsed(pic, c.X1, c.X1 + w, y0, y0 + h);
  DecodeSpuValuesInto(body, c.X1, c.X2, c.Y1, c.Y2, c.TopFieldOffset, c.BottomFieldOffset,
                      {overEmpty[1], overEmpty[2], overEmpty[3], overEmpty[4]}, pic.Row(y0) + c.X1,
                      static_cast<size_t>(pic.width));
  return true;
}

// The frame picture's words are those of drawing the primary onto a transparent frame, then
// the secondary over it: with four slot words and two layers, a few tables say it.
void DrawLayers(IndexedPicture& pic, const std::array<uint32_t, 4>& slot, const ControlInfo& p,
                ByteSpan pBody, const ControlInfo& s, ByteSpan sBody, int secondaryY) {
  std::array<std::array<uint8_t, 5>, 5> to{};
  for (int v = 1; v <= 4; ++v) to[0][v] = IndexOf(pic.words, BlendOver(slot[v - 1], 0u));
  thread_local DecodedValues decoded;
  if (p.HasArea() && !DecodeStraightIn(pic, p, pBody, p.Y1, to[0]) &&
      DecodeValues(pBody, p, decoded)) {
    Place(pic, decoded, p.X1, p.Y1, to);
  }
  const size_t beneath = pic.words.size();  // at most five: the empty frame and the slots
  for (size_t c = 0; c < beneath; ++c) {
    to[c][0] = static_cast<uint8_t>(c);
    for (int v = 1; v <= 4; ++v) {
      to[c][v] = IndexOf(pic.words, BlendOver(slot[v - 1], pic.words[c]));
    }
  }
  if (s.HasArea() && !DecodeStraightIn(pic, s, sBody, secondaryY, to[0]) &&
      DecodeValues(sBody, s, decoded)) {
    Place(pic, decoded, s.X1, secondaryY, to);
  }
}

}  // namespace

bool ComposeMergedPair(const Palette& palette, const SubtitleStore& primary,
                       const SecondaryStream& secondaryStream, int32_t i, int32_t k, int width,
                       int height, MergedFrame& frame) {
  const SubtitleStore& secondary = secondaryStream.store;
  if (!primary.HasEntry(i) || !secondary.HasEntry(k) || width < 1 || height < kMinPictureHeight) {
    return false;
  }
  std::vector<uint8_t> pSpare, sSpare;
  const ByteSpan pBody = BodyOf(primary, i, pSpare);
  const ByteSpan sBody = BodyOf(secondary, k, sSpare);
  const ControlInfo& p = primary[i].control;
  if (!p.Accepted || !p.HasArea()) return false;
  const ControlInfo& s = secondary[k].control;
  if (!s.Accepted) return false;
  TakePrimaryControls(palette, p, pBody, primary, i, frame);
  ClearFrame(frame.picture, width, height);
  DrawLayers(frame.picture, frame.colors.SlotARGB, p, pBody, s, sBody,
             int{s.Y1} + secondaryStream.yOffset);
  return true;
}

}  // namespace tivrano
