#include "convert/to_pgs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

#include "compose/subtitle_picture.h"
#include "convert/quantize.h"
#include "pgs/pgs_format.h"
#include "pgs/pgs_writer.h"
#include "pgs/ycbcr.h"
#include "platform/ordered_workers.h"

namespace tivrano {

namespace {

FrameDimensions SourceFrame(const SubtitleStore& store, const PgsTarget& target) {
  if (store.frame.width > 0 && store.frame.height > 0)
    return {store.frame.width, store.frame.height};
  return target.sourceFrame;
}

// The rate asked for, else the stream's, else the one a DVD frame of that many lines runs at.
uint8_t RateCodeFor(const SubtitleStore& store, const PgsTarget& target, FrameDimensions source) {
  if (target.rateCode != 0) return target.rateCode;
  if (store.frame.rateCode != 0) return store.frame.rateCode;
  if (IsDvdFrame(source)) return PgsRateCode(source.height == 480 ? "29.97" : "25").value_or(0x10);
  return PgsRateCode("23.976").value_or(0x10);
}

// One picture ready to write: its entries coded as the writer takes them (Composition::coded).
struct PgsPicture {
  Picture picture;
  std::array<uint32_t, 256> coded{};
};

uint32_t Packed(YCrCbA c) {
  return uint32_t{c.y} << 24 | uint32_t{c.cr} << 16 | uint32_t{c.cb} << 8 | c.a;
}

int SquaredError(ArgbWord a, ArgbWord b) {
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

// The limited range holds fewer colours than RGB, and the nearest Y Cr Cb by the matrix alone
// may decode a step off: of it and its neighbours, the code that decodes nearest to the colour.
// The picture's entries become the colours a player shows, so that the writer keeps the codes.
void CodeEntries(PgsPicture& p, bool bt709) {
  for (size_t i = 0; i < p.picture.palette.size(); ++i) {
    ArgbWord& word = p.picture.palette[i];
    if (AlphaOf(word) == 0) continue;
    const YCrCbA start = YCrCbOfArgb(word, bt709);
    YCrCbA best = start;
    int bestError = SquaredError(ArgbOfYCrCb(start, bt709), word);
    for (int dy = -1; dy <= 1 && bestError > 0; ++dy)
      for (int dr = -1; dr <= 1; ++dr)
        for (int db = -1; db <= 1; ++db) {
          const YCrCbA c{static_cast<uint8_t>(std::clamp(start.y + dy, 16, 235)),
                         static_cast<uint8_t>(std::clamp(start.cr + dr, 16, 240)),
                         static_cast<uint8_t>(std::clamp(start.cb + db, 16, 240)), start.a};
          const int error = SquaredError(ArgbOfYCrCb(c, bt709), word);
          if (error < bestError) {
            best = c;
            bestError = error;
          }
        }
    p.coded[i] = Packed(best);
    word = ArgbOfYCrCb(best, bt709);
  }
}

// Subtitle i's picture scaled to its place in the target frame and back in palette entries.
// A subtitle with nothing to show keeps its place in time as one transparent pixel.
bool PlacedSubtitle(const SubtitleStore& store, int32_t i, const Palette& palette,
                    const FrameMapping& mapping, Picture& decoded, PgsPicture& out) {
  out.coded.fill(0);
  if ((store.IsDvd() && !store[i].control.Accepted) ||
      !DecodeSubtitlePicture(store, i, palette, decoded)) {
    out.picture = Picture{0, 0, 1, 1, {0}, {0}};
    return true;
  }
  const PlaceRect place = MapPlace({decoded.x, decoded.y, decoded.width, decoded.height}, mapping);
  const ArgbImage scaled = ScalePicture(decoded, place.width, place.height);
  if (scaled.Empty()) return false;
  out.picture = QuantizePicture(scaled, place.x, place.y);
  CodeEntries(out, UsesBt709(mapping.target.height));
  return true;
}

PgsSubtitle ToWrite(const Subtitle& t, const PgsPicture& p) {
  PgsSubtitle s;
  s.start = t.start;
  if (t.end > t.start) s.end = t.end;
  s.forced = t.forced;
  s.picture = &p.picture;
  s.coded = &p.coded;
  return s;
}

std::string CannotScale(int32_t i, FrameDimensions frame) {
  return "Error: subtitle " + std::to_string(i + 1) + " cannot be scaled to " +
         std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

}  // namespace

PgsConversion ConvertToPgs(const SubtitleStore& store, const Palette& palette,
                           const PgsTarget& target, const ConversionHooks& hooks) {
  PgsConversion result;
  if (store.Count() <= 0 || store.Entries() < store.Count()) {
    result.error = "Error: the input holds no subtitle to convert";
    return result;
  }
  const FrameDimensions source = SourceFrame(store, target);
  const FrameMapping mapping = MapFrame(source, target.frame, target.aspect);
  PgsStreamWriter writer(
      {target.frame.width, target.frame.height, RateCodeFor(store, target, source)});
  // Decoding, scaling and the palette of each picture are its own: on every core, in small
  // chunks, since a frame-sized picture at 1080 lines holds 2 MB until it is written.
  struct Placed {
    bool ok = false;
    PgsPicture picture;
  };
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  OrderedWorkers<Placed, Picture> work(
      store.Count(), {threads, 2, 2 * threads}, [&](int32_t i, Picture& decoded, Placed& out) {
        out.ok = PlacedSubtitle(store, i, palette, mapping, decoded, out.picture);
      });
  for (int32_t i = 0; i < store.Count(); ++i) {
    const Placed& placed = work.Take(i);
    if (!placed.ok) {
      result.error = CannotScale(i, target.frame);
      return result;
    }
    if (!writer.Add(ToWrite(store[i], placed.picture))) {
      result.error = "Error: subtitle " + std::to_string(i + 1) + ": " + writer.error();
      return result;
    }
    if (!hooks.Step(i + 1, store.Count())) {
      result.cancelled = true;
      return result;
    }
  }
  result.sup = writer.Finish();
  result.ok = true;
  return result;
}

PgsSubtitleConversion ConvertSubtitleToPgs(const SubtitleStore& store, int32_t i,
                                           const Palette& palette, const PgsTarget& target) {
  PgsSubtitleConversion result;
  if (!store.HasEntry(i)) {
    result.error = "Error: the input holds no subtitle to convert";
    return result;
  }
  const FrameMapping mapping = MapFrame(SourceFrame(store, target), target.frame, target.aspect);
  Picture decoded;
  PgsPicture converted;
  if (!PlacedSubtitle(store, i, palette, mapping, decoded, converted)) {
    result.error = CannotScale(i, target.frame);
    return result;
  }
  result.picture = std::move(converted.picture);
  result.ok = true;
  return result;
}

}  // namespace tivrano
