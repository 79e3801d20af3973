#include "convert/to_dvd.h"

#include <algorithm>
#include <thread>

#include "compose/subtitle_picture.h"
#include "convert/reduce.h"
#include "platform/ordered_workers.h"
#include "rle/rle_encoder.h"
#include "rle/spu_packet.h"
#include "stream/sup_format.h"

namespace tivrano {

namespace {

// The largest stop delay that is a real end: 0xFFFF reads as "until replaced".
constexpr int64_t kLargestStopDelay = 0xFFFE;

FrameDimensions SourceFrame(const SubtitleStore& store, const DvdTarget& target) {
  if (store.frame.width > 0 && store.frame.height > 0)
    return {store.frame.width, store.frame.height};
  return target.frame;
}

// Subtitle i's picture at its place in the target frame, as straight ARGB words. A subtitle
// with nothing to show keeps its place in time as one transparent pixel.
bool PlacedSubtitle(const SubtitleStore& store, int32_t i, const Palette& palette,
                    const FrameMapping& mapping, Picture& decoded, PlacedImage& out) {
  if ((store.IsDvd() && !store[i].control.Accepted) ||
      !DecodeSubtitlePicture(store, i, palette, decoded)) {
    out = PlacedImage{0, 0, ArgbImage(1, 1)};
    return true;
  }
  const PlaceRect place = MapPlace({decoded.x, decoded.y, decoded.width, decoded.height}, mapping);
  out.x = place.x;
  out.y = place.y;
  out.image = ScalePicture(decoded, place.width, place.height);
  return !out.image.Empty();
}

// The picture moved into the area (x, y, width, height) of the frame, background around it.
void Reframe(DvdSubtitlePicture& r, int x, int y, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, kBackgroundValue);
  const int left = std::max(r.x, x), right = std::min(r.x + r.width, x + width);
  for (int row = std::max(r.y, y); row < std::min(r.y + r.height, y + height) && left < right;
       ++row) {
    const uint8_t* from = r.pixels.data() + static_cast<size_t>(row - r.y) * r.width + (left - r.x);
    std::copy(from, from + (right - left),
              pixels.begin() + static_cast<std::ptrdiff_t>(row - y) * width + (left - x));
  }
  r.pixels = std::move(pixels);
  r.x = x, r.y = y, r.width = width, r.height = height;
}

// A player shows the even and the odd lines as two fields: a picture from an even line with
// an even height gives each field the same number of its lines, wherever the player starts.
// One transparent line above and one below at most, inside any frame of even height.
void FitForPlayers(DvdSubtitlePicture& r, const DvdTarget& target) {
  if (target.fullFrame) {
    Reframe(r, 0, 0, target.frame.width, target.frame.height);
    return;
  }
  const int y = r.y - (r.y & 1);
  const int height = r.y + r.height - y;
  if (y != r.y || height % 2 != 0) Reframe(r, r.x, y, r.width, height + height % 2);
}

uint8_t NibblePair(uint8_t high, uint8_t low) {
  return static_cast<uint8_t>((high & 0x0F) << 4 | (low & 0x0F));
}

SpuPacketControls ControlsOf(const DvdSubtitlePicture& r, int64_t stamp, bool forced) {
  SpuPacketControls c;
  c.stamp = stamp;
  c.forced = forced;
  const auto& s = r.slotOfValue;
  c.color = {NibblePair(s[3].entry, s[2].entry), NibblePair(s[1].entry, s[0].entry)};
  c.contr = {NibblePair(s[3].opacity, s[2].opacity), NibblePair(s[1].opacity, s[0].opacity)};
  c.x1 = r.x;
  c.y1 = r.y;
  c.x2 = r.x + r.width - 1;
  c.y2 = r.y + r.height - 1;
  c.layout = SpuLayout::Compact;
  c.cutRowValue = kBackgroundValue;
  return c;
}

void AppendPacket(const DvdSubtitlePicture& r, const SpuPacketControls& c,
                  std::vector<uint8_t>& out) {
  WriteSpuPacket(
      c,
      [&r](FieldBuffer& f, int row) {
        EncodeValueRow(f, r.pixels.data() + static_cast<size_t>(row) * r.width, r.width);
      },
      out);
}

// A delay in units, rounded to nearest so that the end stays within half a unit.
uint16_t DelayUnits(int64_t ticks) {
  const int64_t units = (ticks + kDelayUnitTicks / 2) / kDelayUnitTicks;
  return static_cast<uint16_t>(std::clamp<int64_t>(units, 1, kLargestStopDelay));
}

// One subtitle's packets: one with its stop delay, or, shown longer than the largest delay,
// the same picture again in pieces of equal whole units, each ended by its own stop.
void AppendSubtitle(const DvdSubtitlePicture& r, const Subtitle& sub, std::vector<uint8_t>& out) {
  SpuPacketControls c = ControlsOf(r, sub.start, sub.forced);
  if (sub.end <= sub.start) {  // shown until the next packet
    AppendPacket(r, c, out);
    return;
  }
  const int64_t ticks = sub.end - sub.start;
  const int64_t units = (ticks + kDelayUnitTicks / 2) / kDelayUnitTicks;
  const int64_t pieces = std::max<int64_t>(1, (units + kLargestStopDelay - 1) / kLargestStopDelay);
  const int64_t pieceTicks = pieces == 1 ? ticks : (units + pieces - 1) / pieces * kDelayUnitTicks;
  for (int64_t p = 0; p < pieces; ++p) {
    c.stamp = sub.start + p * pieceTicks;
    c.stopDelay = DelayUnits(std::min(pieceTicks, sub.end - c.stamp));
    AppendPacket(r, c, out);
  }
}

std::string CannotScale(int32_t i, FrameDimensions frame) {
  return "Error: subtitle " + std::to_string(i + 1) + " cannot be scaled to " +
         std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

}  // namespace

DvdConversion ConvertToDvd(const SubtitleStore& store, const Palette& palette,
                           const DvdTarget& target, const ConversionHooks& hooks) {
  DvdConversion result;
  if (store.Count() <= 0 || store.Entries() < store.Count()) {
    result.error = "Error: the input holds no subtitle to convert";
    return result;
  }
  const FrameMapping mapping = MapFrame(SourceFrame(store, target), target.frame, target.aspect);
  const auto count = static_cast<size_t>(store.Count());
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  const OrderedWorkOptions options{threads, 16, 2 * threads};
  // Two rounds on every core, each picture its own work: decoded, scaled and its slots chosen;
  // then, with the stream palette made in order between them, reduced and coded.
  DvdStreamReducer reducer(count, target.thresholds, target.sharedPalette);
  struct Placed {
    bool ok = false;
  };
  struct Scratch {
    Picture decoded;
    PlacedImage image;
  };
  OrderedWorkers<Placed, Scratch> placing(
      store.Count(), options, [&](int32_t i, Scratch& scratch, Placed& out) {
        out.ok = PlacedSubtitle(store, i, palette, mapping, scratch.decoded, scratch.image);
        if (out.ok) reducer.Choose(static_cast<size_t>(i), scratch.image);
      });
  for (int32_t i = 0; i < store.Count(); ++i) {
    if (!placing.Take(i).ok) {
      result.error = CannotScale(i, target.frame);
      return result;
    }
    if (!hooks.Step(i + 1, 2 * store.Count())) {
      result.cancelled = true;
      return result;
    }
  }
  result.palette = reducer.MakePalette();
  struct NoScratch {};
  OrderedWorkers<std::vector<uint8_t>, NoScratch> coding(
      store.Count(), options, [&](int32_t i, NoScratch&, std::vector<uint8_t>& packets) {
        DvdSubtitlePicture picture = reducer.Reduce(static_cast<size_t>(i));
        FitForPlayers(picture, target);
        packets.clear();
        AppendSubtitle(picture, store[i], packets);
      });
  for (int32_t i = 0; i < store.Count(); ++i) {
    const std::vector<uint8_t>& packets = coding.Take(i);
    result.sup.insert(result.sup.end(), packets.begin(), packets.end());
    if (!hooks.Step(store.Count() + i + 1, 2 * store.Count())) {
      result = DvdConversion{};
      result.cancelled = true;
      return result;
    }
  }
  result.ok = true;
  return result;
}

DvdSubtitleConversion ConvertSubtitleToDvd(const SubtitleStore& store, int32_t i,
                                           const Palette& palette, const DvdTarget& target) {
  DvdSubtitleConversion result;
  if (!store.HasEntry(i)) {
    result.error = "Error: the input holds no subtitle to convert";
    return result;
  }
  const FrameMapping mapping = MapFrame(SourceFrame(store, target), target.frame, target.aspect);
  Picture decoded;
  PlacedImage image;
  if (!PlacedSubtitle(store, i, palette, mapping, decoded, image)) {
    result.error = CannotScale(i, target.frame);
    return result;
  }
  DvdStreamReducer reducer(1, target.thresholds, target.sharedPalette);
  reducer.Choose(0, image);
  result.palette = reducer.MakePalette();
  result.picture = reducer.Reduce(0);
  FitForPlayers(result.picture, target);
  result.ok = true;
  return result;
}

}  // namespace tivrano
