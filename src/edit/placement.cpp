#include "edit/placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

#include "edit/assignment.h"
#include "edit/pgs_patch.h"
#include "rle/rle_decoder.h"
#include "stream/control_parser.h"

namespace tivrano {

namespace {

constexpr int kMaxDvdCoordinate = 0xFFF;  // SET_DAREA holds 12-bit numbers

struct Area {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
};

// How one subtitle moves.
struct Shift {
  int dx = 0, dy = 0;
  bool clamped = false;
};

std::optional<Area> AreaOf(const Subtitle& s) {
  const ControlInfo& c = s.control;
  if (!c.Accepted || !c.HasArea()) return std::nullopt;
  return Area{c.X1, c.Y1, c.X2, c.Y2};
}

// One axis: a picture of size wanted at `want`, kept between 0 and frame - size.
int KeepInside(int want, int size, int frame, bool& clamped) {
  const int placed = std::clamp(want, 0, std::max(0, frame - size));
  clamped = clamped || placed != want;
  return placed;
}

std::string SubtitleName(int32_t i) { return "subtitle " + std::to_string(i + 1); }

std::optional<std::string> TooLarge(int32_t i, const Area& a, PlacementFrame frame) {
  if (a.Width() <= frame.width && a.Height() <= frame.height) return std::nullopt;
  return SubtitleName(i) + " (" + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) +
         ") does not fit the " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
         " frame";
}

// The row of a picture moved into the picture area of a letterboxed film: unchanged when it
// lies inside, else at the nearer edge; one taller than the area is centred on it.
int RowIntoPicture(const Area& a, PlacementFrame frame, double ratio) {
  const int height = std::min(frame.height, static_cast<int>(std::lround(frame.width / ratio)));
  const int top = (frame.height - height) / 2;
  const int bottom = top + height;  // one past the picture's last row
  if (a.Height() > height) return top + (height - a.Height()) / 2;
  if (a.y1 < top) return top;
  if (a.y2 >= bottom) return bottom - a.Height();
  return a.y1;
}

Shift ShiftFor(const Area& a, const MoveRequest& r, PlacementFrame frame) {
  int x = a.x1, y = a.y1;
  switch (r.kind) {
    case MoveRequest::Kind::By:
      x = a.x1 + r.dx;
      y = a.y1 + r.dy;
      break;
    case MoveRequest::Kind::To:
      x = r.x;
      y = r.y;
      break;
    case MoveRequest::Kind::Center: x = (frame.width - a.Width()) / 2; break;
    case MoveRequest::Kind::IntoPicture: y = RowIntoPicture(a, frame, r.ratio); break;
  }
  Shift s;
  x = KeepInside(x, a.Width(), frame.width, s.clamped);
  y = KeepInside(y, a.Height(), frame.height, s.clamped);
  s.dx = x - a.x1;
  s.dy = y - a.y1;
  return s;
}

// SPU offsets of the two fields' first lines; negative: as they are.
struct FieldOffsets {
  int32_t top = -1, bottom = -1;
};

// DVD: every SET_DAREA of the SPU gets the area; every SET_DSPXA the field offsets when given.
void WriteDvdPlace(SubtitleStore& store, int32_t i, const Area& a, FieldOffsets fields = {}) {
  PatchSites sites;
  WalkControlSequence(store.Body(i), store[i].packet.controlOffset, &sites);
  const int64_t bodyAt = store[i].packet.bodyOffset;
  const auto imageSize = static_cast<int64_t>(store.bytes.size());
  auto put = [&](int32_t index, std::initializer_list<int> bytes) {
    const int64_t pos = bodyAt + index;
    if (pos < 0 || pos + static_cast<int64_t>(bytes.size()) > imageSize) return;  // a cut packet
    uint8_t* p = store.bytes.data() + pos;
    for (const int b : bytes) *p++ = static_cast<uint8_t>(b);
  };
  for (const int32_t at : sites.area) {
    put(at, {a.x1 >> 4, (a.x1 & 0xF) << 4 | a.x2 >> 8, a.x2 & 0xFF, a.y1 >> 4,
             (a.y1 & 0xF) << 4 | a.y2 >> 8, a.y2 & 0xFF});
  }
  if (fields.top >= 0 && fields.bottom >= 0) {
    for (const int32_t at : sites.fields) {
      put(at, {fields.top >> 8, fields.top & 0xFF, fields.bottom >> 8, fields.bottom & 0xFF});
    }
  }
  ReparseControl(store, i);
}

Area Shifted(const Area& a, const Shift& s) {
  return {a.x1 + s.dx, a.y1 + s.dy, a.x2 + s.dx, a.y2 + s.dy};
}

// The SPU offset of line `lines` of the field whose first line starts at SPU offset `offset`.
int32_t SkipFieldLines(ByteSpan body, int32_t offset, int lines, int width) {
  std::vector<uint32_t> scratch(static_cast<size_t>(width));
  int32_t pos = offset - kSpuHeaderSize - 1;  // one before the line's first byte, a body index
  for (int n = 0; n < lines; ++n) DecodeRleLine(body, scratch.data(), pos, 0, width, {});
  return std::min<int32_t>(pos + 1 + kSpuHeaderSize, 0xFFFF);
}

// The field offsets of the picture without its first `rows` rows (an even count: the top
// field, which holds the even rows, stays ahead of the bottom one, as decoders expect).
FieldOffsets FieldsWithoutTopRows(ByteSpan body, const ControlInfo& c, int rows) {
  return {SkipFieldLines(body, c.TopFieldOffset, rows / 2, c.Width()),
          SkipFieldLines(body, c.BottomFieldOffset, rows / 2, c.Width())};
}

std::vector<int32_t> Chosen(const SubtitleStore& store, const std::vector<int32_t>& which) {
  std::vector<int32_t> out;
  if (which.empty()) {
    for (int32_t i = 0; store.Has(i); ++i) out.push_back(i);
    return out;
  }
  for (const int32_t i : which) {
    if (store.Has(i)) out.push_back(i);
  }
  return out;
}

std::optional<std::string> Unplaceable(const SubtitleStore& store, PlacementFrame frame) {
  if (store.kind == StreamKind::HdDvdSup)
    return std::string("HD-DVD SUP subtitles cannot be moved");
  if (frame.width > 0 && frame.height > 0) return std::nullopt;
  return std::string("the stream's frame is not known");
}

// Where a crop puts one subtitle: moved by the crop's corner, a DVD one cut to the rows
// inside the new frame, then kept inside it.
struct CropPlan {
  int32_t index = 0;
  Area target;
  int topRows = 0;  // DVD rows cut off the top
  bool rowsCut = false;
  bool clamped = false;
};

CropPlan PlanCrop(int32_t i, const Area& a, const CropRequest& crop, bool dvd) {
  CropPlan p;
  p.index = i;
  p.target = Shifted(a, Shift{-crop.x, -crop.y});
  // An odd count off the top takes one row more, so that the fields keep their order; the
  // rows left keep their places.
  int top = std::max(0, -p.target.y1);
  top += top % 2;
  const int bottom = std::max(0, p.target.y2 - (crop.height - 1));
  p.rowsCut = dvd && (top > 0 || bottom > 0) && top + bottom < a.Height();
  if (p.rowsCut) {
    p.topRows = top;
    p.target.y1 += top;
    p.target.y2 -= bottom;
  }
  const int x = KeepInside(p.target.x1, p.target.Width(), crop.width, p.clamped);
  const int y = KeepInside(p.target.y1, p.target.Height(), crop.height, p.clamped);
  p.target = Shifted(p.target, Shift{x - p.target.x1, y - p.target.y1});
  return p;
}

}  // namespace

PlacementResult MoveSubtitles(SubtitleStore& store, const std::vector<int32_t>& which,
                              const MoveRequest& request, PlacementFrame frame) {
  PlacementResult r;
  if (auto bad = Unplaceable(store, frame)) {
    r.error = *bad;
    return r;
  }
  if (request.kind == MoveRequest::Kind::IntoPicture && !(request.ratio >= 1.0)) {
    r.error = "the picture's aspect ratio must be 1 or more";
    return r;
  }
  // Every place first: a subtitle that cannot be placed leaves the stream as it was.
  std::vector<std::pair<int32_t, Shift>> shifts;
  for (const int32_t i : Chosen(store, which)) {
    const std::optional<Area> a = AreaOf(store[i]);
    if (!a) continue;  // a refused packet shows nothing to move
    if (auto large = TooLarge(i, *a, frame)) {
      r.error = *large;
      return r;
    }
    shifts.emplace_back(i, ShiftFor(*a, request, frame));
  }
  std::vector<PgsShift> pgs;
  for (const auto& [i, s] : shifts) {
    r.clamped += s.clamped ? 1 : 0;
    if (s.dx == 0 && s.dy == 0) continue;
    ++r.moved;
    if (store.IsDvd()) {
      WriteDvdPlace(store, i, Shifted(*AreaOf(store[i]), s));
    } else {
      pgs.push_back({store[i].packet.offset, SubtitleBytesEnd(store, i), s.dx, s.dy});
    }
  }
  if (!pgs.empty()) PatchPgsPlaces(store, pgs, {frame.width, frame.height}, false);
  r.ok = true;
  return r;
}

PlacementResult CropFrame(SubtitleStore& store, const CropRequest& crop, PlacementFrame frame) {
  PlacementResult r;
  if (auto bad = Unplaceable(store, frame)) {
    r.error = *bad;
    return r;
  }
  if (crop.x < 0 || crop.y < 0 || crop.width <= 0 || crop.height <= 0 ||
      crop.x + crop.width > frame.width || crop.y + crop.height > frame.height) {
    r.error = "the crop " + std::to_string(crop.width) + "x" + std::to_string(crop.height) + "+" +
              std::to_string(crop.x) + "+" + std::to_string(crop.y) + " does not lie inside the " +
              std::to_string(frame.width) + "x" + std::to_string(frame.height) + " frame";
    return r;
  }
  const PlacementFrame cropped{crop.width, crop.height};
  // Every place first: a subtitle that does not fit leaves the stream as it was.
  std::vector<CropPlan> plans;
  for (int32_t i = 0; store.Has(i); ++i) {
    const std::optional<Area> a = AreaOf(store[i]);
    if (!a) continue;
    const CropPlan plan = PlanCrop(i, *a, crop, store.IsDvd());
    if (auto large = TooLarge(i, plan.target, cropped)) {
      r.error = *large;
      return r;
    }
    plans.push_back(plan);
  }
  std::vector<PgsShift> pgs;
  for (const CropPlan& p : plans) {
    const Area a = *AreaOf(store[p.index]);
    r.clamped += p.clamped ? 1 : 0;
    r.cut += p.rowsCut ? 1 : 0;
    r.moved += p.target.x1 != a.x1 || p.target.y1 != a.y1 || p.rowsCut ? 1 : 0;
    if (store.IsDvd()) {
      const FieldOffsets fields =
          p.topRows > 0
              ? FieldsWithoutTopRows(store.Body(p.index), store[p.index].control, p.topRows)
              : FieldOffsets{};
      WriteDvdPlace(store, p.index, p.target, fields);
    } else {
      pgs.push_back({store[p.index].packet.offset, SubtitleBytesEnd(store, p.index),
                     p.target.x1 - a.x1, p.target.y1 - a.y1});
    }
  }
  if (!store.IsDvd()) PatchPgsPlaces(store, pgs, {crop.width, crop.height}, true);
  r.ok = true;
  return r;
}

namespace {

// A number written out whole, spaces around it allowed; in the C locale's form whatever the
// user's locale is, as the command line and the window both take it.
std::optional<double> WholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, v);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> ParseAspectRatio(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos)
    return std::nullopt;
  const std::string_view all(text);
  const auto above = WholeNumber(all.substr(0, colon));
  const auto below =
      colon == std::string::npos ? std::optional<double>(1.0) : WholeNumber(all.substr(colon + 1));
  if (!above || !below || !(*below > 0)) return std::nullopt;
  const double ratio = *above / *below;
  if (!(ratio >= 1.0) || ratio > 100) return std::nullopt;
  return ratio;
}

}  // namespace tivrano
