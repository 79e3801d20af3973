/*
 * Rewrites positions, frame sizes and forced flags directly in a PGS stream's bytes without
 * changing a length, so offsets into the image stay valid. One walk over the segments hands each
 * payload to a visitor along with the offset of the composition opening its display set, and that
 * offset decides which shift or range applies. Moving ends by reading the image again so that the
 * parsed subtitles follow the bytes; changing forced flags leaves that read to the caller.
 */
#include "edit/pgs_patch.h"

#include <algorithm>
#include <functional>

#include "pgs/pgs_format.h"
#include "pgs/pgs_reader.h"

namespace tivrano {

namespace {

constexpr size_t kCompositionHead = 11;  // frame, rate, number, state, palette, object count
constexpr size_t kCompositionObject = 8;
constexpr size_t kCropRectangle = 8;
constexpr size_t kWindowEntry = 9;  // id, x, y, width, height

// High byte first: 1080 is stored as 04 38.
void PutU16(uint8_t* p, int value) {
  p[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
  p[1] = static_cast<uint8_t>(value & 0xFF);
}

int ClampU16(int v) { return std::clamp(v, 0, 0xFFFF); }

// Every whole segment of the image, with the offset of its display set's composition (-1
// before the first one); stops at damage, which the reader skips too but patches need not.
void ForEachSegment(FileImage& image,
                    const std::function<void(uint8_t type, uint8_t* payload, size_t size,
                                             int64_t setOffset)>& visit) {
  size_t at = 0;
  int64_t set = -1;
  while (at < image.size()) {
    const auto h = ParsePgsSegmentHeader(image.data() + at, image.size() - at);
    if (!h || at + kPgsSegmentHeaderSize + h->size > image.size()) return;
    // Later segments keep this offset until the next composition, so windows move with the
    // composition before them.
    if (h->type == static_cast<uint8_t>(PgsSegmentType::Composition))
      set = static_cast<int64_t>(at);
    visit(h->type, image.data() + at + kPgsSegmentHeaderSize, h->size, set);
    at += kPgsSegmentHeaderSize + h->size;
  }
}

// Calls object(entry) for each object entry of a composition payload, entry at its id.
void ForEachCompositionObject(uint8_t* p, size_t size,
                              const std::function<void(uint8_t*)>& object) {
  if (size < kCompositionHead) return;
  size_t at = kCompositionHead;
  for (int k = 0; k < p[10] && at + kCompositionObject <= size; ++k) {
    uint8_t* entry = p + at;
    object(entry);
    // A cropped entry takes 16 bytes, so after one at 11 the next starts at 27. The flag is read
    // after the callback, which must therefore leave the cropped bit alone.
    at += kCompositionObject + ((entry[3] & kPgsObjectCropped) ? kCropRectangle : 0);
  }
}

// One axis of a window moved by d: inside 0..frame, cut to it when larger.
void PlaceWindowAxis(uint8_t* at, uint8_t* size, int d, int frame) {
  int length = PgsU16(size);
  int pos = PgsU16(at) + d;
  // Cutting the length first leaves room for a valid position: in a frame of 1080, a window of 100
  // at 1000 moved by 50 lands at 980, and one of 1200 becomes 1080 at 0.
  if (length > frame) length = frame;
  pos = std::clamp(pos, 0, std::max(0, frame - length));
  PutU16(at, pos);
  PutU16(size, length);
}

const PgsShift* ShiftAt(const std::vector<PgsShift>& shifts, int64_t set) {
  for (const PgsShift& s : shifts) {
    if (set >= s.from && set < s.to) return &s;
  }
  return nullptr;
}

}  // namespace

int64_t SubtitleBytesEnd(const SubtitleStore& store, int32_t i) {
  return store.HasEntry(i + 1) ? store[i + 1].packet.offset
                               : static_cast<int64_t>(store.bytes.size());
}

void PatchPgsPlaces(SubtitleStore& store, const std::vector<PgsShift>& shifts, PgsFrame frame,
                    bool setFrame) {
  ForEachSegment(store.bytes, [&](uint8_t type, uint8_t* p, size_t size, int64_t set) {
    const PgsShift* s = ShiftAt(shifts, set);
    const int dx = s ? s->dx : 0, dy = s ? s->dy : 0;
    if (type == static_cast<uint8_t>(PgsSegmentType::Composition)) {
      if (setFrame && size >= 4) {
        PutU16(p, frame.width);
        PutU16(p + 2, frame.height);
      }
      if (dx == 0 && dy == 0) return;
      ForEachCompositionObject(p, size, [&](uint8_t* o) {
        // Objects are held only to the field's 16 bits, not to the frame, so the caller must pick
        // shifts that keep the picture inside.
        PutU16(o + 4, ClampU16(PgsU16(o + 4) + dx));
        PutU16(o + 6, ClampU16(PgsU16(o + 6) + dy));
      });
    } else if (type == static_cast<uint8_t>(PgsSegmentType::Window) && size >= 1) {
      for (size_t at = 1, k = 0; k < p[0] && at + kWindowEntry <= size; ++k, at += kWindowEntry) {
        uint8_t* w = p + at;
        // Runs even for sets without a shift, because the frame may have become smaller; frame
        // must therefore be valid when setFrame is false too.
        PlaceWindowAxis(w + 1, w + 5, dx, frame.width);
        PlaceWindowAxis(w + 3, w + 7, dy, frame.height);
      }
    }
  });
  ReparsePgs(store);
}

int PatchPgsForced(SubtitleStore& store, const std::vector<PgsRange>& ranges, bool forced) {
  int changed = 0;
  ForEachSegment(store.bytes, [&](uint8_t type, uint8_t* p, size_t size, int64_t set) {
    if (type != static_cast<uint8_t>(PgsSegmentType::Composition)) return;
    const bool inRange = std::any_of(ranges.begin(), ranges.end(), [set](const PgsRange& r) {
      return set >= r.from && set < r.to;
    });
    if (!inRange) return;
    ForEachCompositionObject(p, size, [&](uint8_t* o) {
      const uint8_t flags = forced ? (o[3] | kPgsObjectForced) : (o[3] & ~kPgsObjectForced);
      // Counted before the store, so objects that already had the wanted flag do not add to the
      // result.
      changed += flags != o[3] ? 1 : 0;
      o[3] = flags;
    });
  });
  return changed;
}

void ReparsePgs(SubtitleStore& store) {
  // Ends and statistics are saved first because the read works on this same store.
  std::vector<int64_t> ends;
  for (const Subtitle& s : store.subtitles) ends.push_back(s.end);
  const LoadStats stats = store.stats;
  ReadPgsStream(store);
  store.stats = stats;
  // Ends go back by index, which only pairs them correctly while the count is the same; otherwise
  // the ends from the new read stand.
  if (store.subtitles.size() != ends.size()) return;
  for (size_t k = 0; k < ends.size(); ++k) store.subtitles[k].end = ends[k];
}

}  // namespace tivrano
