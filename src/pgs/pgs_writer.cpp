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

}  // namespace

bool PgsStreamWriter::Add(const PgsSubtitle& s) {
  const Picture& p = *s.picture;
  if (p.Empty() || p.pixels.size() < static_cast<size_t>(p.width) * p.height) return true;
  const int64_t last = s.end.value_or(s.start);
  if (s.start < 0 || last > kLatestPts) {
    error_ = "its time lies past 13:15:21, the latest a PGS time stamp holds";
    return false;
  }
  if (p.x < 0 || p.y < 0 || p.x + p.width > options_.width || p.y + p.height > options_.height) {
    error_ = "its picture does not lie within the " + std::to_string(options_.width) + "x" +
             std::to_string(options_.height) + " frame";
    return false;
  }
  if (pendingClear_ && *pendingClear_ < s.start) Clear(static_cast<uint32_t>(*pendingClear_));
  const auto pts = static_cast<uint32_t>(s.start);
  windowX_ = p.x;
  windowY_ = p.y;
  windowWidth_ = p.width;
  windowHeight_ = p.height;
  Composition(pts, kPgsEpochStart, &s);
  Window(pts);
  Palette(pts, s);
  Object(pts, p);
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
  pcs.push_back(shown ? 1 : 0);
  if (shown) {
    PutU16(pcs, 0);    // object id
    pcs.push_back(0);  // window id
    pcs.push_back(shown->forced ? kPgsObjectForced : 0);
    PutU16(pcs, shown->picture->x);
    PutU16(pcs, shown->picture->y);
  }
  Segment(pts, static_cast<uint8_t>(PgsSegmentType::Composition), pcs);
}

void PgsStreamWriter::Window(uint32_t pts) {
  std::vector<uint8_t> wds{1, 0};  // one window, id 0
  PutU16(wds, windowX_);
  PutU16(wds, windowY_);
  PutU16(wds, windowWidth_);
  PutU16(wds, windowHeight_);
  Segment(pts, static_cast<uint8_t>(PgsSegmentType::Window), wds);
}

// The entries up to the highest index a pixel uses (one past the picture's palette is
// transparent): none left out that a pixel uses, which would keep what an earlier palette gave
// it, and none written that no pixel needs.
void PgsStreamWriter::Palette(uint32_t pts, const PgsSubtitle& s) {
  const Picture& p = *s.picture;
  const size_t entries = *std::max_element(p.pixels.begin(), p.pixels.end()) + 1u;
  const bool bt709 = UsesBt709(options_.height);
  std::vector<uint8_t> pds{0, 0};  // palette id, version
  for (size_t i = 0; i < entries; ++i) {
    const YCrCbA c = EntryOf(s, i, bt709);
    pds.insert(pds.end(), {static_cast<uint8_t>(i), c.y, c.cr, c.cb, c.a});
  }
  Segment(pts, static_cast<uint8_t>(PgsSegmentType::Palette), pds);
}

// The object's code in fragments that keep each segment within its 65,535 bytes.
void PgsStreamWriter::Object(uint32_t pts, const Picture& picture) {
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
    PutU16(ods, 0);    // object id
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
