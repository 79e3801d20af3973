#include "pgs/pgs_writer.h"

#include <algorithm>

#include "pgs/pgs_format.h"
#include "pgs/pgs_object_code.h"
#include "pgs/ycbcr.h"

namespace tivrano {

namespace {

constexpr int64_t kLatestPts = 0xFFFFFFFFLL;
// Bytes of an object segment before its code: id u16, version u8, sequence flags u8, and in
// the first fragment the data length u24, width u16, height u16.
constexpr size_t kObjectHead = 4;
constexpr size_t kFirstObjectHead = kObjectHead + 7;

void PutU16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void PutU24(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 16));
  PutU16(out, static_cast<int>(v & 0xFFFF));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, static_cast<int>(v >> 16));
  PutU16(out, static_cast<int>(v & 0xFFFF));
}

YCrCbA Unpacked(uint32_t coded) {
  return YCrCbA{static_cast<uint8_t>(coded >> 24), static_cast<uint8_t>(coded >> 16),
                static_cast<uint8_t>(coded >> 8), static_cast<uint8_t>(coded)};
}

// The entry of index i: as read where it still gives the picture's colour, else converted.
YCrCbA EntryOf(const PgsSubtitle& s, size_t i, bool bt709) {
  const Picture& p = *s.picture;
  const ArgbWord word = i < p.palette.size() ? p.palette[i] : 0;
  if (s.coded && (*s.coded)[i] != 0) {
    const YCrCbA read = Unpacked((*s.coded)[i]);
    const ArgbWord decoded = ArgbOfYCrCb(read, bt709);
    if (decoded == word || (AlphaOf(decoded) == 0 && AlphaOf(word) == 0)) return read;
  }
  return YCrCbOfArgb(word, bt709);
}

bool HasPixels(const Picture* p) {
  return p && !p->Empty() && p->pixels.size() >= static_cast<size_t>(p->width) * p->height;
}

bool Overlap(const Picture& a, const Picture& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The objects a subtitle shows, one or two.
struct ShownObjects {
  std::array<const Picture*, 2> at{};
  size_t count = 0;
  size_t size() const { return count; }
  const Picture* operator[](size_t k) const { return at[k]; }
  const Picture* const* begin() const { return at.data(); }
  const Picture* const* end() const { return at.data() + count; }
};

// The objects s shows: its picture, and its second one when that has pixels.
ShownObjects ObjectsOf(const PgsSubtitle& s) {
  ShownObjects objects;
  objects.at[objects.count++] = s.picture;
  if (HasPixels(s.second)) objects.at[objects.count++] = s.second;
  return objects;
}

}  // namespace

bool PgsStreamWriter::Fits(const Picture& p) {
  if (p.x >= 0 && p.y >= 0 && p.x + p.width <= options_.width && p.y + p.height <= options_.height)
    return true;
  error_ = "its picture does not lie within the " + std::to_string(options_.width) + "x" +
           std::to_string(options_.height) + " frame";
  return false;
}

bool PgsStreamWriter::Add(const PgsSubtitle& s) {
  if (!HasPixels(s.picture)) return true;
  const int64_t last = s.end.value_or(s.start);
  if (s.start < 0 || last > kLatestPts) {
    error_ = "its time lies past 13:15:21, the latest a PGS time stamp holds";
    return false;
  }
  const ShownObjects objects = ObjectsOf(s);
  for (const Picture* p : objects)
    if (!Fits(*p)) return false;
  if (objects.size() == 2 && Overlap(*objects[0], *objects[1])) {
    error_ = "its two objects overlap, and their windows may not";
    return false;
  }
  if (pendingClear_ && *pendingClear_ < s.start) Clear(static_cast<uint32_t>(*pendingClear_));
  const auto pts = static_cast<uint32_t>(s.start);
  windows_.clear();
  for (const Picture* p : objects) windows_.push_back({p->x, p->y, p->width, p->height});
  Composition(pts, kPgsEpochStart, &s);
  Window(pts);
  Palette(pts, s);
  for (size_t k = 0; k < objects.size(); ++k) Object(pts, static_cast<uint16_t>(k), *objects[k]);
  Segment(pts, static_cast<uint8_t>(PgsSegmentType::End), {});
  ++displaySets_;
  pendingClear_ = s.end;
  return true;
}

std::vector<uint8_t> PgsStreamWriter::Finish() {
  if (pendingClear_) Clear(static_cast<uint32_t>(*pendingClear_));
  pendingClear_.reset();
  return std::move(bytes_);
}

void PgsStreamWriter::Segment(uint32_t pts, uint8_t type, const std::vector<uint8_t>& payload) {
  bytes_.push_back('P');
  bytes_.push_back('G');
  PutU32(bytes_, pts);
  PutU32(bytes_, 0);  // decode time
  bytes_.push_back(type);
  PutU16(bytes_, static_cast<int>(payload.size()));
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

void PgsStreamWriter::Composition(uint32_t pts, uint8_t state, const PgsSubtitle* shown) {
  std::vector<uint8_t> pcs;
  PutU16(pcs, options_.width);
  PutU16(pcs, options_.height);
  pcs.push_back(options_.rateCode);
  PutU16(pcs, number_++);
  pcs.push_back(state);
  pcs.push_back(0);  // not a palette update
  pcs.push_back(0);  // palette id
  const ShownObjects objects = shown ? ObjectsOf(*shown) : ShownObjects{};
  pcs.push_back(static_cast<uint8_t>(objects.size()));
  for (size_t k = 0; k < objects.size(); ++k) {
    const bool forced = k == 0 ? shown->forced : shown->secondForced;
    PutU16(pcs, static_cast<int>(k));        // object id
    pcs.push_back(static_cast<uint8_t>(k));  // window id
    pcs.push_back(forced ? kPgsObjectForced : 0);
    PutU16(pcs, objects[k]->x);
    PutU16(pcs, objects[k]->y);
  }
  Segment(pts, static_cast<uint8_t>(PgsSegmentType::Composition), pcs);
}

void PgsStreamWriter::Window(uint32_t pts) {
  std::vector<uint8_t> wds{static_cast<uint8_t>(windows_.size())};
  for (size_t k = 0; k < windows_.size(); ++k) {
    wds.push_back(static_cast<uint8_t>(k));  // window id
    PutU16(wds, windows_[k].x);
    PutU16(wds, windows_[k].y);
    PutU16(wds, windows_[k].width);
    PutU16(wds, windows_[k].height);
  }
  Segment(pts, static_cast<uint8_t>(PgsSegmentType::Window), wds);
}

// The entries up to the highest index a pixel of either object uses (one past the picture's
// palette is transparent): none left out that a pixel uses, which would keep what an earlier
// palette gave it, and none written that no pixel needs.
void PgsStreamWriter::Palette(uint32_t pts, const PgsSubtitle& s) {
  size_t entries = 0;
  for (const Picture* p : ObjectsOf(s))
    entries = std::max<size_t>(entries, *std::max_element(p->pixels.begin(), p->pixels.end()) + 1u);
  const bool bt709 = UsesBt709(options_.height);
  std::vector<uint8_t> pds{0, 0};  // palette id, version
  for (size_t i = 0; i < entries; ++i) {
    const YCrCbA c = EntryOf(s, i, bt709);
    pds.insert(pds.end(), {static_cast<uint8_t>(i), c.y, c.cr, c.cb, c.a});
  }
  Segment(pts, static_cast<uint8_t>(PgsSegmentType::Palette), pds);
}

// The object's code in fragments that keep each segment within its 65,535 bytes.
void PgsStreamWriter::Object(uint32_t pts, uint16_t id, const Picture& picture) {
  const std::vector<uint8_t> code =
      EncodePgsObject(picture.pixels.data(), picture.width, picture.height);
  size_t at = 0;
  do {
    const bool first = at == 0;
    const size_t room = kPgsMaxSegmentSize - (first ? kFirstObjectHead : kObjectHead);
    const size_t take = std::min(room, code.size() - at);
    const bool last = at + take == code.size();
    std::vector<uint8_t> ods;
    ods.reserve(kFirstObjectHead + take);
    PutU16(ods, id);
    ods.push_back(0);  // version
    ods.push_back(
        static_cast<uint8_t>((first ? kPgsFirstFragment : 0) | (last ? kPgsLastFragment : 0)));
    if (first) {
      PutU24(ods, static_cast<uint32_t>(code.size() + 4));  // counts width and height
      PutU16(ods, picture.width);
      PutU16(ods, picture.height);
    }
    ods.insert(ods.end(), code.begin() + static_cast<std::ptrdiff_t>(at),
               code.begin() + static_cast<std::ptrdiff_t>(at + take));
    Segment(pts, static_cast<uint8_t>(PgsSegmentType::Object), ods);
    at += take;
  } while (at < code.size());
}

void PgsStreamWriter::Clear(uint32_t pts) {
  Composition(pts, kPgsNormal, nullptr);
  Window(pts);
  Segment(pts, static_cast<uint8_t>(PgsSegmentType::End), {});
  ++displaySets_;
}

}  // namespace tivrano
