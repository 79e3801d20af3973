/*
 * Turns a segment stream into timed subtitles. Run steps through the segments and finds its place
 * again after damage; ReadSegment gathers one display set at a time, opened by its composition,
 * while palettes and objects go into the epoch state. At the end segment EndDisplaySet resolves
 * the composition against that state and decides whether it clears the screen, repeats what is
 * shown or starts a new subtitle. While showing_ is true, the last entries of subtitles and
 * compositions are what is on screen.
 */
#include "pgs/pgs_reader.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "pgs/pgs_format.h"
#include "pgs/ycbcr.h"

namespace tivrano {

namespace {

// No Blu-ray frame is larger; a bigger object or place is damage, and would cost gigabytes.
constexpr int kMaxSide = 4096;

// An object gathered from its fragments. coded holds places in the image, not bytes, and Resolve
// refuses the object until complete is set.
struct ObjectDefinition {
  uint8_t version = 0;
  int width = 0;
  int height = 0;
  uint32_t expected = 0;  // coded bytes the first fragment announces
  uint32_t received = 0;
  bool complete = false;
  std::vector<ImageRange> coded;
};

struct PaletteDefinition {
  uint8_t version = 0;
  std::array<ArgbWord, 256> words{};  // undefined entries are transparent black
  std::array<uint32_t, 256> coded{};  // Composition::coded
};

struct CompositionObject {
  uint16_t id = 0;
  uint8_t window = 0;
  uint8_t flags = 0;
  int x = 0, y = 0;
  int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
};

// A composition as read, its objects still bare ids. Resolve looks them up at the end of the set,
// because their definitions may follow in the same set.
struct CompositionSegment {
  int64_t offset = 0;  // of the segment in the image
  uint32_t pts = 0;
  int width = 0, height = 0;
  uint8_t rate = 0;
  uint16_t number = 0;
  uint8_t state = 0;
  bool paletteOnly = false;
  uint8_t paletteId = 0;
  std::vector<CompositionObject> objects;
};

// What the epoch holds between display sets.
struct EpochState {
  std::map<uint16_t, ObjectDefinition> objects;
  std::map<uint8_t, PaletteDefinition> palettes;
  void Clear() {
    objects.clear();
    palettes.clear();
  }
};

class PgsStreamReader {
 public:
  explicit PgsStreamReader(SubtitleStore& store) : store_(store), image_(store.bytes) {}

  PgsReadResult Run();

 private:
  void ReadSegment(const PgsSegmentHeader& h, int64_t payload);
  bool ReadComposition(const PgsSegmentHeader& h, int64_t payload);
  bool ReadPalette(int64_t payload, uint16_t size);
  bool ReadObject(int64_t payload, uint16_t size);
  void EndDisplaySet(int64_t end);
  void Show(Composition composition, uint32_t pts);
  void ClearScreen(uint32_t pts);
  std::optional<ShownObject> Resolve(const CompositionObject& o);
  bool SameAsShown(const Composition& c) const;
  bool SameCodedBytes(const ShownObject& a, const ShownObject& b) const;
  void Damaged() { ++result_.parseErrors; }

  SubtitleStore& store_;
  ByteSpan image_;
  PgsReadResult result_;
  EpochState epoch_;
  std::optional<CompositionSegment> open_;  // the display set being read
  bool showing_ = false;                    // the last subtitle is on screen (no end yet)
};

// A file that fails the first test leaves the store untouched. After that, damage is counted and
// skipped, and the result is still ok.
PgsReadResult PgsStreamReader::Run() {
  if (!LooksLikePgs(image_.data, image_.size)) {
    result_.error = "not a Blu-ray PGS stream";
    return result_;
  }
  store_.kind = StreamKind::Pgs;
  store_.frame = StreamFrame{};
  store_.ClearEntries();
  size_t at = 0;
  while (at < image_.size) {
    const auto h = ParsePgsSegmentHeader(image_.data + at, image_.size - at);
    if (!h || at + kPgsSegmentHeaderSize + h->size > image_.size) {
      // Damage or a cut end: look for the next segment header.
      Damaged();
      // Starting one byte on guarantees progress. An open set stays open across the gap, so it can
      // still be shown if its end segment follows.
      size_t next = at + 1;
      while (next < image_.size && !LooksLikePgs(image_.data + next, image_.size - next)) ++next;
      at = next;
      continue;
    }
    ReadSegment(*h, static_cast<int64_t>(at + kPgsSegmentHeaderSize));
    at += kPgsSegmentHeaderSize + h->size;
  }
  if (open_) {  // a set without its end segment
    Damaged();
    open_.reset();
  }
  store_.counted = store_.Entries();
  store_.stats.ParseErrors = result_.parseErrors;
  result_.ok = true;
  return result_;
}

// Outside a display set open_ is empty and anything but a composition is refused, which lets
// ReadPalette and EndDisplaySet use open_ without a test.
void PgsStreamReader::ReadSegment(const PgsSegmentHeader& h, int64_t payload) {
  const auto type = static_cast<PgsSegmentType>(h.type);
  if (type == PgsSegmentType::Composition) {
    if (open_) {  // the previous set had no end segment: it is not shown
      Damaged();
      open_.reset();
    }
    if (!ReadComposition(h, payload)) Damaged();
    return;
  }
  if (!open_) {  // a segment outside a display set
    Damaged();
    return;
  }
  switch (type) {
    case PgsSegmentType::Palette:
      if (!ReadPalette(payload, h.size)) Damaged();
      break;
    case PgsSegmentType::Object:
      if (!ReadObject(payload, h.size)) Damaged();
      break;
    case PgsSegmentType::Window:
      break;  // objects carry their own place; a window only bounds what a player redraws
    case PgsSegmentType::End: EndDisplaySet(payload + h.size); break;
    default: Damaged();
  }
}

bool PgsStreamReader::ReadComposition(const PgsSegmentHeader& h, int64_t payload) {
  // Eleven bytes are the fixed part; an object entry then takes 8 more, or 16 when cropped, and is
  // checked as it is reached.
  if (h.size < 11) return false;
  const uint8_t* p = image_.data + payload;
  CompositionSegment c;
  c.offset = payload - static_cast<int64_t>(kPgsSegmentHeaderSize);
  c.pts = h.pts;
  c.width = PgsU16(p);
  c.height = PgsU16(p + 2);
  c.rate = p[4];
  c.number = PgsU16(p + 5);
  c.state = p[7];
  c.paletteOnly = (p[8] & kPgsPaletteOnly) != 0;
  c.paletteId = p[9];
  const int count = p[10];
  size_t at = 11;
  for (int i = 0; i < count; ++i) {
    if (at + 8 > h.size) return false;
    CompositionObject o;
    o.id = PgsU16(p + at);
    o.window = p[at + 2];
    o.flags = p[at + 3];
    o.x = PgsU16(p + at + 4);
    o.y = PgsU16(p + at + 6);
    at += 8;
    if (o.flags & kPgsObjectCropped) {
      if (at + 8 > h.size) return false;
      o.cropX = PgsU16(p + at);
      o.cropY = PgsU16(p + at + 2);
      o.cropWidth = PgsU16(p + at + 4);
      o.cropHeight = PgsU16(p + at + 6);
      at += 8;
    }
    c.objects.push_back(o);
  }
  if (store_.frame.width == 0) store_.frame = StreamFrame{c.width, c.height, c.rate};
  // Cleared before the set's own palettes and objects arrive, and after the last check that can
  // fail, so a damaged composition wipes nothing.
  if ((c.state & 0xC0) == kPgsEpochStart) epoch_.Clear();  // not an epoch continue (0xC0)
  open_ = std::move(c);
  return true;
}

bool PgsStreamReader::ReadPalette(int64_t payload, uint16_t size) {
  // Two bytes of id and version, then five per entry: a size of 12 holds two entries, a size of 13
  // is refused.
  if (size < 2 || (size - 2) % 5 != 0) return false;
  const uint8_t* p = image_.data + payload;
  // A palette already in the epoch is updated in place: entries this segment does not list keep
  // their colours.
  PaletteDefinition& palette = epoch_.palettes[p[0]];
  palette.version = p[1];
  const bool bt709 = UsesBt709(open_->height);
  for (size_t at = 2; at + 5 <= size; at += 5) {
    const YCrCbA c{p[at + 1], p[at + 2], p[at + 3], p[at + 4]};
    palette.words[p[at]] = ArgbOfYCrCb(c, bt709);
    palette.coded[p[at]] = uint32_t{c.y} << 24 | uint32_t{c.cr} << 16 | uint32_t{c.cb} << 8 | c.a;
  }
  return true;
}

// A first fragment starts a definition and replaces any of the same id; later ones append their
// ranges. For 70,000 coded bytes the announced length is 70,004: a first segment of 65,535 bytes
// brings 65,524 of them and a second the other 4,476, which completes the object.
bool PgsStreamReader::ReadObject(int64_t payload, uint16_t size) {
  if (size < 4) return false;
  const uint8_t* p = image_.data + payload;
  const uint16_t id = PgsU16(p);
  const uint8_t flags = p[3];
  if (flags & kPgsFirstFragment) {
    if (size < 11) return false;
    ObjectDefinition o;
    o.version = p[2];
    o.expected = PgsU24(p + 4);  // counts the width and height that follow
    o.width = PgsU16(p + 7);
    o.height = PgsU16(p + 9);
    // A length below 4 becomes 0 instead of wrapping round, and the object then counts as complete
    // at once.
    o.expected = o.expected >= 4 ? o.expected - 4 : 0;
    o.coded.push_back(ImageRange{payload + 11, size - 11});
    o.received = size - 11u;
    o.complete = (flags & kPgsLastFragment) != 0 || o.received >= o.expected;
    epoch_.objects[id] = std::move(o);
    return true;
  }
  const auto found = epoch_.objects.find(id);
  // A continuation without a first fragment, or after completion, has nothing to extend.
  if (found == epoch_.objects.end() || found->second.complete) return false;
  ObjectDefinition& o = found->second;
  o.coded.push_back(ImageRange{payload + 4, size - 4});
  o.received += size - 4u;
  o.complete = (flags & kPgsLastFragment) != 0 || o.received >= o.expected;
  return true;
}

// Joins a composition's entry with its definition. A missing or unfinished object, a bad size, an
// empty crop or a place too far out gives nothing, which the caller counts as damage.
std::optional<ShownObject> PgsStreamReader::Resolve(const CompositionObject& o) {
  const auto found = epoch_.objects.find(o.id);
  if (found == epoch_.objects.end() || !found->second.complete) return std::nullopt;
  const ObjectDefinition& d = found->second;
  if (d.width <= 0 || d.height <= 0 || d.width > kMaxSide || d.height > kMaxSide)
    return std::nullopt;
  ShownObject s;
  s.id = o.id;
  s.window = o.window;
  s.coded = d.coded;
  s.width = d.width;
  s.height = d.height;
  s.x = o.x;
  s.y = o.y;
  s.forced = (o.flags & kPgsObjectForced) != 0;
  if (o.flags & kPgsObjectCropped) {
    // A crop reaching outside the object shows the part inside it.
    const int x0 = std::min(o.cropX, d.width), y0 = std::min(o.cropY, d.height);
    s.cropped = true;
    s.cropX = x0;
    s.cropY = y0;
    // An object 200 wide with a crop of 100 from column 150 shows min(100, 200 - 150) = 50
    // columns.
    s.cropWidth = std::min(o.cropWidth, d.width - x0);
    s.cropHeight = std::min(o.cropHeight, d.height - y0);
    if (s.cropWidth <= 0 || s.cropHeight <= 0) return std::nullopt;
  }
  // Limiting place plus size also limits the box that DecodeComposition allocates to kMaxSide a
  // side.
  if (s.x + s.ShownWidth() > kMaxSide || s.y + s.ShownHeight() > kMaxSide) return std::nullopt;
  return s;
}

// Needs an open set; end is the image offset just past the end segment, so the recorded size runs
// from the composition's header through that segment.
void PgsStreamReader::EndDisplaySet(int64_t end) {
  CompositionSegment set = std::move(*open_);
  open_.reset();
  ++result_.displaySets;
  Composition c;
  c.paletteId = set.paletteId;
  c.number = set.number;
  c.state = set.state;
  c.paletteOnly = set.paletteOnly;
  // The palette is looked up now, not when the composition was read, since a palette segment of
  // this set may have changed it.
  const auto palette = epoch_.palettes.find(set.paletteId);
  if (palette != epoch_.palettes.end()) {
    c.palette = palette->second.words;
    c.coded = palette->second.coded;
    c.paletteVersion = palette->second.version;
  }
  // With nothing on screen there are no objects to borrow, and such a set falls through to the
  // clear below.
  if (set.paletteOnly && showing_ && set.objects.empty()) {
    c.objects = store_.compositions.back().objects;  // the picture on screen, new colours
  } else {
    for (const CompositionObject& o : set.objects) {
      if (auto shown = Resolve(o)) {
        c.objects.push_back(std::move(*shown));
      } else {
        Damaged();
      }
    }
  }
  // Reached by a set that lists no objects and by one whose objects all failed to resolve.
  if (c.objects.empty()) {
    ClearScreen(set.pts);
    return;
  }
  // An acquisition point (or a normal set) that shows the same again is a repeat for decoders
  // that join there, not a new subtitle; an epoch start always begins one.
  if (showing_ && (set.state & 0xC0) != kPgsEpochStart && SameAsShown(c)) return;
  // The old subtitle must end before Show appends the new one, because ClearScreen works on the
  // last entry.
  ClearScreen(set.pts);
  Show(std::move(c), set.pts);
  // Where the display set lies: the report's largest size, a byte-exact copy.
  PacketPlace& place = store_.subtitles.back().packet;
  place.offset = set.offset;
  place.spuSize = static_cast<int32_t>(std::min<int64_t>(end - set.offset, INT32_MAX));
}

// Compares content, not places: a repeated object lies elsewhere in the image and may be split
// into different fragments.
bool PgsStreamReader::SameCodedBytes(const ShownObject& a, const ShownObject& b) const {
  auto flat = [this](const ShownObject& o) {
    std::vector<uint8_t> bytes;
    for (const ImageRange& r : o.coded)
      bytes.insert(bytes.end(), image_.data + r.offset, image_.data + r.offset + r.size);
    return bytes;
  };
  return a.width == b.width && a.height == b.height && flat(a) == flat(b);
}

// Call while showing_ is true, as it reads the last composition. Palette ids, versions and
// composition numbers may differ in a repeat, so they are not compared.
bool PgsStreamReader::SameAsShown(const Composition& c) const {
  const Composition& shown = store_.compositions.back();
  if (shown.objects.size() != c.objects.size() || shown.palette != c.palette) return false;
  for (size_t i = 0; i < c.objects.size(); ++i) {
    const ShownObject& a = shown.objects[i];
    const ShownObject& b = c.objects[i];
    if (a.x != b.x || a.y != b.y || a.forced != b.forced || a.cropped != b.cropped ||
        a.cropX != b.cropX || a.cropY != b.cropY || a.cropWidth != b.cropWidth ||
        a.cropHeight != b.cropHeight || !SameCodedBytes(a, b))
      return false;
  }
  return true;
}

// Ends the subtitle on screen, if there is one. Times are 90 kHz ticks: a start of 90,000 cleared
// at 270,000 lasts two seconds.
void PgsStreamReader::ClearScreen(uint32_t pts) {
  if (!showing_) return;
  Subtitle& last = store_.subtitles.back();
  // A set stamped before the one it ends (damage) leaves that subtitle without an end.
  if (int64_t{pts} >= last.start) {
    last.stop = pts;
    last.end = pts;
  }
  showing_ = false;
}

void PgsStreamReader::Show(Composition c, uint32_t pts) {
  Subtitle s;
  s.start = pts;
  int x1 = INT32_MAX, y1 = INT32_MAX, x2 = -1, y2 = -1;
  for (const ShownObject& o : c.objects) {
    x1 = std::min(x1, o.x);
    y1 = std::min(y1, o.y);
    // The edges here are inclusive, unlike those in DecodeComposition: x 100 and 50 wide gives
    // 149.
    x2 = std::max(x2, o.x + o.ShownWidth() - 1);
    y2 = std::max(y2, o.y + o.ShownHeight() - 1);
    // One forced object makes the whole subtitle forced.
    s.forced = s.forced || o.forced;
  }
  auto clip = [](int v) { return static_cast<int16_t>(std::min(v, int{INT16_MAX})); };
  s.control.X1 = clip(x1);
  s.control.Y1 = clip(y1);
  s.control.X2 = clip(x2);
  s.control.Y2 = clip(y2);
  s.control.Accepted = true;
  s.control.Forced = s.forced;
  // Both lists grow together, so one index names a subtitle and its composition.
  store_.subtitles.push_back(s);
  store_.compositions.push_back(std::move(c));
  showing_ = true;
}

}  // namespace

PgsReadResult ReadPgsStream(SubtitleStore& store) { return PgsStreamReader(store).Run(); }

}  // namespace tivrano
