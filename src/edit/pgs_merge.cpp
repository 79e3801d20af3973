#include "edit/pgs_merge.h"

#include <algorithm>
#include <cstdlib>

#include "compose/subtitle_picture.h"
#include "edit/sup_writer.h"
#include "palette/palette.h"
#include "pgs/pgs_writer.h"

namespace tivrano {

namespace {

using CodedEntries = std::array<uint32_t, 256>;

bool Transparent(ArgbWord w) { return AlphaOf(w) == 0; }

// Two words a player draws alike.
bool SameColour(ArgbWord a, ArgbWord b) { return a == b || (Transparent(a) && Transparent(b)); }

int64_t VisibleCount(const Picture& p) {
  int64_t n = 0;
  for (uint8_t v : p.pixels) n += v < p.palette.size() && !Transparent(p.palette[v]);
  return n;
}

// The part of p inside the frame (p itself when all of it is), and the visible pixels it
// loses. Empty when nothing of it is inside.
int64_t CutToFrame(Picture& p, int frameW, int frameH) {
  const int x1 = std::max(p.x, 0), y1 = std::max(p.y, 0);
  const int x2 = std::min(p.x + p.width, frameW), y2 = std::min(p.y + p.height, frameH);
  if (x1 == p.x && y1 == p.y && x2 == p.x + p.width && y2 == p.y + p.height) return 0;
  const int64_t before = VisibleCount(p);
  Picture cut;
  cut.palette = std::move(p.palette);
  if (x2 > x1 && y2 > y1) {
    cut.x = x1;
    cut.y = y1;
    cut.width = x2 - x1;
    cut.height = y2 - y1;
    cut.pixels.resize(static_cast<size_t>(cut.width) * cut.height);
    for (int r = 0; r < cut.height; ++r)
      std::copy_n(p.Row(y1 - p.y + r) + (x1 - p.x), cut.width, cut.Row(r));
  }
  p = std::move(cut);
  return before - VisibleCount(p);
}

// One language's picture on screen in a stretch, decoded once for all its stretches.
struct Shown {
  int32_t key = -1;  // the index in its time line's list; -1: none decoded
  bool has = false;
  Picture picture;
  const CodedEntries* coded = nullptr;  // its entries as a PGS stream coded them
  bool forced = false;
};

// A picture's palette as 256 entries: an index past its end is transparent, as it draws.
void WholePalette(Picture& p) { p.palette.resize(256, 0); }

// The entry nearest w, by the largest difference of its four channels.
int NearestEntry(const std::vector<ArgbWord>& palette, ArgbWord w) {
  int best = 0, bestDistance = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
      d = std::max(d, std::abs(static_cast<int>(palette[i] >> shift & 0xFF) -
                               static_cast<int>(w >> shift & 0xFF)));
    if (d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

// The secondary's used entries moved into the entries the primary leaves free (or onto an
// entry of the same colour), so that one palette serves both; coded gets each entry's coding.
// With no entry left, a colour goes to the nearest entry: true then.
bool ShareOnePalette(Picture& a, const CodedEntries* aCoded, Picture& b, const CodedEntries* bCoded,
                     CodedEntries& coded) {
  WholePalette(a);
  WholePalette(b);
  coded.fill(0);
  std::array<bool, 256> taken{};
  for (uint8_t i : UsedEntries(a)) {
    taken[i] = true;
    if (aCoded) coded[i] = (*aCoded)[i];
  }
  std::array<uint8_t, 256> to{};
  bool moved = false, reduced = false;
  for (uint8_t j : UsedEntries(b)) {
    const ArgbWord w = b.palette[j];
    int k = -1;
    if (!taken[j] || SameColour(a.palette[j], w)) k = j;
    for (int i = 0; k < 0 && i < 256; ++i)
      if (taken[i] && SameColour(a.palette[static_cast<size_t>(i)], w)) k = i;
    for (int i = 0; k < 0 && i < 256; ++i)
      if (!taken[i]) k = i;
    if (k < 0) {
      k = NearestEntry(a.palette, w);
      reduced = true;
    }
    const auto e = static_cast<size_t>(k);
    if (!taken[e]) {
      taken[e] = true;
      a.palette[e] = w;
      if (bCoded) coded[e] = (*bCoded)[j];
    }
    to[j] = static_cast<uint8_t>(k);
    moved = moved || k != j;
  }
  if (moved)
    for (uint8_t& v : b.pixels) v = to[v];
  b.palette = a.palette;
  return reduced;
}

bool Overlap(const Picture& a, const Picture& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// lower and upper (over one palette) as one picture over both: upper where it is visible,
// else lower, else an entry that is transparent.
Picture ComposeOne(const Picture& lower, const Picture& upper) {
  Picture one;
  one.x = std::min(lower.x, upper.x);
  one.y = std::min(lower.y, upper.y);
  one.width = std::max(lower.x + lower.width, upper.x + upper.width) - one.x;
  one.height = std::max(lower.y + lower.height, upper.y + upper.height) - one.y;
  one.palette = lower.palette;
  const auto clear = std::find_if(one.palette.begin(), one.palette.end(), Transparent);
  const auto gap = static_cast<uint8_t>(clear != one.palette.end() ? clear - one.palette.begin()
                                                                   : NearestEntry(one.palette, 0));
  one.pixels.assign(static_cast<size_t>(one.width) * one.height, gap);
  for (const Picture* p : {&lower, &upper}) {
    for (int r = 0; r < p->height; ++r) {
      uint8_t* to = one.Row(p->y - one.y + r) + (p->x - one.x);
      const uint8_t* from = p->Row(r);
      for (int c = 0; c < p->width; ++c)
        if (p == &lower || !Transparent(one.palette[from[c]])) to[c] = from[c];
    }
  }
  return one;
}

// Whether a secondary subtitle moved down by offset lies wholly outside the frame.
bool WhollyOffFrame(const ControlInfo& info, int offset, int frameW, int frameH) {
  return info.X1 >= frameW || info.Y1 + offset >= frameH || info.Y2 + offset < 0;
}

class PgsMergeRun {
 public:
  PgsMergeRun(const SubtitleStore& primary, const SubtitleStore& secondary,
              const PgsMergeOptions& options)
      : primary_(primary),
        secondary_(secondary),
        options_(options),
        primaryPalette_{options.palette},
        secondaryPalette_{options.secondaryPalette.value_or(options.palette)},
        writer_({options.frameWidth, options.frameHeight, options.rateCode}),
        lost_(static_cast<size_t>(std::max(secondary.Count(), 0)), 0),
        visible_(lost_.size(), 0) {}

  PgsMergeResult Run() {
    Plan();
    for (size_t g = 0; g < line_.segments.size(); ++g) {
      if (!WriteSegment(line_.segments[g])) return std::move(result_);
    }
    ListOutside();
    result_.bytes = writer_.Finish();
    result_.ok = true;
    return std::move(result_);
  }

 private:
  // The exact merge's time line with the secondary placed; a secondary subtitle wholly
  // outside the frame shows nothing and leaves it, so that it cuts no stretch of a primary.
  void Plan() {
    line_ = PlanExactTimeLine(primary_, secondary_, options_.snapTicks);
    placement_ =
        PlaceSecondary(line_, secondary_.Count(), options_.offset, options_.frameHeight, result_);
    std::vector<bool> leftOut;
    for (const ShownSubtitle& s : line_.secondary) {
      const int offset = placement_.OffsetOf(s.index);
      if (!WhollyOffFrame(s.info, offset, options_.frameWidth, options_.frameHeight)) continue;
      if (leftOut.empty()) leftOut.resize(static_cast<size_t>(secondary_.Count()));
      leftOut[static_cast<size_t>(s.index)] = true;
      Picture p;
      if (DecodeSubtitlePicture(secondary_, s.index, secondaryPalette_, p)) {
        const int64_t lost = VisibleCount(p);
        result_.offFramePixels += lost;
        if (lost > 0) result_.secondaryOutside.push_back(s.index + 1);
      }
    }
    if (!leftOut.empty())
      line_ = PlanExactTimeLine(primary_, secondary_, options_.snapTicks, leftOut);
  }

  // Primary k of the time line, decoded where its first stretch needs it.
  const Shown& PrimaryAt(int32_t k) {
    if (primaryShown_.key == k) return primaryShown_;
    const int32_t i = line_.primary[static_cast<size_t>(k)].index;
    Decode(primary_, i, primaryPalette_, 0, primaryShown_);
    primaryShown_.key = k;
    if (primaryShown_.has)
      CutToFrame(primaryShown_.picture, options_.frameWidth, options_.frameHeight);
    primaryShown_.has = primaryShown_.has && VisibleCount(primaryShown_.picture) > 0;
    return primaryShown_;
  }

  const Shown& SecondaryAt(int32_t k) {
    if (secondaryShown_.key == k) return secondaryShown_;
    const int32_t i = line_.secondary[static_cast<size_t>(k)].index;
    Decode(secondary_, i, secondaryPalette_, placement_.OffsetOf(i), secondaryShown_);
    secondaryShown_.key = k;
    if (secondaryShown_.has) {
      Picture& p = secondaryShown_.picture;
      const auto at = static_cast<size_t>(i);
      visible_[at] = VisibleCount(p);
      lost_[at] = CutToFrame(p, options_.frameWidth, options_.frameHeight);
      result_.offFramePixels += lost_[at];
      secondaryShown_.has = VisibleCount(p) > 0;
    }
    return secondaryShown_;
  }

  static void Decode(const SubtitleStore& store, int32_t i, const Palette& palette, int offset,
                     Shown& out) {
    out.has = DecodeSubtitlePicture(store, i, palette, out.picture);
    out.picture.y += offset;
    const Composition* c = store.kind == StreamKind::Pgs ? store.CompositionOf(i) : nullptr;
    out.coded = c ? &c->coded : nullptr;
    out.forced = store[i].forced;
  }

  // The display set of one stretch: one object per language shown, or both as one where
  // their pictures overlap.
  bool WriteSegment(const ExactSegment& seg) {
    const Shown* p = seg.primary >= 0 ? &PrimaryAt(seg.primary) : nullptr;
    const Shown* s = seg.secondary >= 0 ? &SecondaryAt(seg.secondary) : nullptr;
    if (p && !p->has) p = nullptr;
    if (s && !s->has) s = nullptr;
    if (!p && !s) return true;
    PgsSubtitle out;
    out.start = seg.start;
    if (seg.hasEnd) out.end = seg.end;
    Picture a, b, one;
    CodedEntries coded{};
    if (p && s) {
      a = p->picture;
      b = s->picture;
      result_.reduced += ShareOnePalette(a, p->coded, b, s->coded, coded);
      out.coded = &coded;
      out.forced = p->forced;
      if (Overlap(a, b)) {
        one = options_.secondaryUnder ? ComposeOne(b, a) : ComposeOne(a, b);
        out.picture = &one;
        ++result_.composed;
      } else {
        out.picture = &a;
        out.second = &b;
        out.secondForced = s->forced;
        ++result_.twoObjects;
      }
    } else {
      const Shown& alone = p ? *p : *s;
      out.picture = &alone.picture;
      out.coded = alone.coded;
      out.forced = alone.forced;
    }
    if (!writer_.Add(out)) {
      result_.message = "Error: merged segment " + std::to_string(result_.segments + 1) +
                        " cannot be written as PGS: " + writer_.error();
      return false;
    }
    ++result_.segments;
    return true;
  }

  void ListOutside() {
    for (size_t i = 0; i < lost_.size(); ++i) {
      if (lost_[i] == 0) continue;
      const auto number = static_cast<int32_t>(i + 1);
      (lost_[i] == visible_[i] ? result_.secondaryOutside : result_.secondaryPartlyOutside)
          .push_back(number);
    }
    std::sort(result_.secondaryOutside.begin(), result_.secondaryOutside.end());
  }

  const SubtitleStore& primary_;
  const SubtitleStore& secondary_;
  const PgsMergeOptions& options_;
  const Palette primaryPalette_, secondaryPalette_;
  PgsStreamWriter writer_;
  ExactTimeLine line_;
  SecondaryPlacement placement_;
  Shown primaryShown_, secondaryShown_;
  // Per secondary store index: its visible pixels the frame cut off, and all it had.
  std::vector<int64_t> lost_, visible_;
  PgsMergeResult result_;
};

}  // namespace

PgsMergeResult PgsMerge(const SubtitleStore& primary, const SubtitleStore& secondary,
                        const PgsMergeOptions& options) {
  return PgsMergeRun(primary, secondary, options).Run();
}

PgsMergeResult WritePgsMerged(PacketSink& out, const std::string& path,
                              const SubtitleStore& primary, const SubtitleStore& secondary,
                              const PgsMergeOptions& options) {
  if (!out.ok()) {
    PgsMergeResult failed;
    failed.message = CannotWriteMessage(path, out.reason());
    return failed;
  }
  PgsMergeResult r = PgsMerge(primary, secondary, options);
  if (r.ok && r.segments == 0) {
    r.ok = false;
    r.message = "Error: " + path + " was not written: no subtitle has a picture to show";
  }
  if (r.ok && !out.Write(r.bytes)) {
    r.ok = false;
    r.message = CannotWriteMessage(path, out.reason());
  }
  if (!r.ok) {
    out.Discard();
    return r;
  }
  if (const WriteOutcome written = out.Commit(); !written) {
    r.ok = false;
    r.message = CannotWriteMessage(path, written.reason);
  }
  return r;
}

std::string PgsMergeSummary(const PgsMergeResult& r) {
  return std::to_string(r.segments) + " display sets written: " + std::to_string(r.twoObjects) +
         " with both languages as objects of their own, " + std::to_string(r.composed) +
         " composed into one object because the two overlap, " + std::to_string(r.reduced) +
         " with reduced colours, " + std::to_string(r.offFramePixels) +
         " secondary pixels outside the frame";
}

}  // namespace tivrano
