/*
 * Stacks one or two run-coded pictures and draws the result row by row as bytes. ComposeLayers
 * decides which picture lies below, cuts them to their clips, finds the common area and counts the
 * visible pixels of each pair. A caller can use those counts to choose a byte for each pair, then
 * pass that table to DrawComposedRow for each row of the area. The composition keeps pointers to
 * the pictures, so they must outlive it.
 */
#include "compose/layers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tivrano {

// row[0] stands for frame column x0, so clip.x1 must not be less than x0. With overOnly,
// transparent runs are skipped and what is already in the row shows through.
void DrawRow(const RunPicture& p, const Rect& clip, int y, int x0, bool overOnly,
             const std::array<uint8_t, 256>& valueOf, uint8_t* row) {
  p.ForRow(y, clip.x1, clip.x2, [&](int x, int n, EntryPair pair) {
    if (!overOnly || pair != kTransparentPair) std::fill_n(row + (x - x0), n, valueOf[pair]);
  });
}

void AddUses(const RunPicture& p, const Rect& clip, std::array<uint32_t, 256>& counts) {
  if (clip.Empty()) return;
  // An uncut picture needs no walk over its runs: its four tallies are added under their pairs,
  // and values that share a pair add up.
  if (clip.x1 == p.x && clip.y1 == p.y && clip.x2 == p.x + p.w - 1 && clip.y2 == p.y + p.h - 1) {
    for (int v = 0; v < 4; ++v)
      if (p.pairOf[v] != kTransparentPair) counts[p.pairOf[v]] += p.uses[v];
    return;
  }
  for (int y = clip.y1; y <= clip.y2; ++y)
    p.ForRow(y, clip.x1, clip.x2, [&](int, int n, EntryPair pair) { counts[pair] += n; });
  counts[kTransparentPair] = 0;
}

// The lower picture's pixels must already be in counts, since each one covered by a visible upper
// pixel is taken off again. A transparent lower pixel is taken off too, which can wrap that entry
// below zero; ComposeLayers clears it afterwards.
void SubtractHidden(const RunPicture& lower, const RunPicture& upper, const Rect& overlap,
                    std::array<uint32_t, 256>& counts) {
  if (overlap.Empty()) return;
  const int n = overlap.x2 - overlap.x1 + 1;
  std::vector<EntryPair> l(static_cast<size_t>(n)), u(static_cast<size_t>(n));
  auto spell = [&](const RunPicture& p, int y, std::vector<EntryPair>& out) {
    p.ForRow(y, overlap.x1, overlap.x2, [&](int x, int count, EntryPair pair) {
      std::fill_n(&out[x - overlap.x1], count, pair);
    });
  };
  for (int y = overlap.y1; y <= overlap.y2; ++y) {
    spell(lower, y, l);
    spell(upper, y, u);
    for (int i = 0; i < n; ++i)
      if (u[i] != kTransparentPair) --counts[l[i]];
  }
}

LayerComposition ComposeLayers(const RunPicture* primary, const RunPicture* secondary,
                               bool secondaryUnder, const Frame& frame) {
  struct Placed {
    const RunPicture* pic;
    bool clipToFrame;
  };
  Placed lower{primary, false}, upper{secondary, true};
  if (secondaryUnder) std::swap(lower, upper);
  // A lone picture always ends up as the lower one, so at least one of the two must be given. The
  // clipping flag moves along with its picture.
  if (!lower.pic) std::swap(lower, upper);
  LayerComposition c;
  c.lower = {lower.pic, ClipToFrame(*lower.pic, lower.clipToFrame, frame)};
  if (upper.pic) c.upper = {upper.pic, ClipToFrame(*upper.pic, upper.clipToFrame, frame)};
  c.area = Union(c.lower.clip, c.upper.clip);
  if (c.area.Empty()) c.area = {0, 0, 0, 0};  // nothing of it in the frame: one transparent pixel

  // Pixels per pair from the pictures' own tallies; only where the upper picture hides part
  // of the lower one are pixels looked at.
  PairUses& u = c.uses;
  // Index 0 is the lower picture and 1 the upper, whichever of them is the primary.
  AddUses(*c.lower.pic, c.lower.clip, u.perPicture[0]);
  u.pictures = 1;
  if (c.upper.pic) {
    AddUses(*c.upper.pic, c.upper.clip, u.perPicture[1]);
    SubtractHidden(*c.lower.pic, *c.upper.pic, Intersect(c.lower.clip, c.upper.clip),
                   u.perPicture[0]);
    u.pictures = 2;
  }
  for (auto& picture : u.perPicture) picture[kTransparentPair] = 0;  // visible pixels only
  uint64_t visible = 0;
  for (int v = 1; v < 256; ++v) {
    u.all[v] = u.perPicture[0][v] + u.perPicture[1][v];
    visible += u.all[v];
  }
  const uint64_t areaPixels = static_cast<uint64_t>(c.area.Width()) * c.area.Height();
  // Transparent pixels are what remains of the area, gaps between the pictures included. In an
  // area of 100, a lower picture with 60 visible pixels, 20 of them hidden by an upper one with
  // 30, gives 40 + 30 = 70 visible and 30 transparent.
  u.all[kTransparentPair] = static_cast<uint32_t>(areaPixels - visible);
  return c;
}

// y is a frame row, and row must hold the area's width. The fill comes first because neither
// picture need cover the full width; the lower is drawn before the upper so that the upper wins.
void DrawComposedRow(const LayerComposition& c, int y, const std::array<uint8_t, 256>& valueOf,
                     uint8_t* row) {
  std::fill_n(row, c.area.Width(), valueOf[kTransparentPair]);
  if (c.lower.clip.HasRow(y))
    DrawRow(*c.lower.pic, c.lower.clip, y, c.area.x1, false, valueOf, row);
  if (c.upper.pic && c.upper.clip.HasRow(y))
    DrawRow(*c.upper.pic, c.upper.clip, y, c.area.x1, true, valueOf, row);
}

}  // namespace tivrano
