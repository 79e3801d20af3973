#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/layers.h"
#include "compose/run_picture.h"
#include "compose/slots.h"
#include "rle/spu_picture.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

// A picture at (x, y) from rows of letters: '.' transparent, 'a'.. pairs kPairs[letter - 'a'].
constexpr EntryPair kPairs[] = {0x1F, 0x2F, 0x38, 0x4F, 0x5F};

RunPicture PictureOf(int x, int y, const std::vector<std::string>& rows) {
  RunPicture p;
  p.x = x;
  p.y = y;
  p.w = static_cast<int>(rows[0].size());
  p.h = static_cast<int>(rows.size());
  p.rowRuns.push_back(0);
  for (const std::string& row : rows) {
    for (char ch : row) {
      const EntryPair pair = ch == '.' ? kTransparentPair : kPairs[ch - 'a'];
      if (p.runs.size() > p.rowRuns.back() && p.runs.back().pair == pair)
        ++p.runs.back().length;
      else
        p.runs.push_back({pair, 1});
    }
    p.rowRuns.push_back(static_cast<uint32_t>(p.runs.size()));
  }
  // The tallies a decode gives: value 0 transparent, value v + 1 kPairs[v].
  p.pairOf = {kTransparentPair, kPairs[0], kPairs[1], kPairs[2]};
  for (const std::string& row : rows)
    for (char ch : row) ++p.uses[ch == '.' ? 0 : ch - 'a' + 1];
  return p;
}

// The composed area row by row as pixel values.
std::vector<std::string> Rows(const LayerComposition& c, const SlotChoice& s) {
  std::vector<std::string> out;
  std::vector<uint8_t> row(static_cast<size_t>(c.area.Width()));
  for (int y = c.area.y1; y <= c.area.y2; ++y) {
    DrawComposedRow(c, y, s.valueOf, row.data());
    std::string text;
    for (uint8_t v : row) text += static_cast<char>('0' + v);
    out.push_back(text);
  }
  return out;
}

TEST(ComposeLayers, UpperPictureHidesTheLowerWhereItIsVisible) {
  const RunPicture lower = PictureOf(10, 20, {"aaaa", "aaaa"});
  const RunPicture upper = PictureOf(12, 21, {"bb.", "b.c"});
  const LayerComposition c = ComposeLayers(&lower, &upper, false, Frame{720, 576});
  EXPECT_EQ(c.area.x1, 10);
  EXPECT_EQ(c.area.y1, 20);
  EXPECT_EQ(c.area.x2, 14);
  EXPECT_EQ(c.area.y2, 22);
  EXPECT_EQ(c.uses.all[kPairs[0]], 6u);  // two of eight hidden
  EXPECT_EQ(c.uses.all[kPairs[1]], 3u);
  EXPECT_EQ(c.uses.all[kPairs[2]], 1u);
  EXPECT_EQ(c.uses.all[kTransparentPair], 15u - 10u);
  const SlotChoice s = ChooseSlots(c.uses, {});
  EXPECT_FALSE(s.reduced);
  // Slots by use: transparent 0, a 1, b 2, c 3.
  EXPECT_EQ(Rows(c, s), (std::vector<std::string>{"11110", "11220", "00203"}));
}

TEST(ComposeLayers, SecondaryUnderAndCutToTheFrame) {
  const RunPicture primary = PictureOf(0, 0, {"aa"});
  const RunPicture secondary = PictureOf(1, 0, {"bbb"});
  const LayerComposition c = ComposeLayers(&primary, &secondary, true, Frame{3, 2});
  // The secondary lies below and loses its column outside the frame; the primary is over it.
  EXPECT_EQ(c.lower.pic, &secondary);
  EXPECT_EQ(c.lower.clip.x2, 2);
  // No pixel of the area is transparent: a takes value 0, b value 1.
  const SlotChoice s = ChooseSlots(c.uses, {});
  EXPECT_EQ(Rows(c, s), (std::vector<std::string>{"001"}));
  EXPECT_EQ(OffFramePixels(secondary, Frame{3, 2}), 1);
}

// The model's picture in run form is the run picture the fast path decodes from the SPU, an
// unset pixel read as value 0 as the decoder's runs read it.
TEST(RunPicture, OfTheModelsPictureIsTheDecodedOne) {
  std::vector<testing::SpuDescription> shapes(3);
  shapes[1].top = {0x00, 0x01, 0x52, 0x0F, 0x00, 0x03};  // runs of several values
  shapes[1].bottom = {0x9E, 0x00, 0x02};
  shapes[2].alpha0 = 0x8F;  // value 0 visible: the unset rows show it
  shapes[2].bottom = {};    // the bottom field ends at once
  for (size_t n = 0; n < shapes.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> spu = testing::BuildSpu(shapes[n]);
    const ByteSpan body(spu.data() + 4, spu.size() - 4);
    const ControlInfo info = WalkControlSequence(body, (spu[2] << 8) | spu[3]);
    ASSERT_TRUE(info.Accepted);
    std::array<uint8_t, 16> entries{};
    for (int e = 0; e < 16; ++e) entries[e] = static_cast<uint8_t>(e);
    RunPicture fast;
    DecodeRunPicture(body, info, entries, 7, fast);
    const Picture model = DecodeSpuPicture(body, info, Palette{});
    std::vector<EntryPair> pairs(fast.pairOf.begin(), fast.pairOf.end());
    pairs.push_back(fast.pairOf[0]);  // kUnsetPixel
    RunPicture edge;
    RunPictureOf(model, pairs, 7, edge);
    EXPECT_EQ(edge.Bounds().x1, fast.Bounds().x1);
    EXPECT_EQ(edge.Bounds().y1, fast.Bounds().y1);
    EXPECT_EQ(edge.Bounds().x2, fast.Bounds().x2);
    EXPECT_EQ(edge.Bounds().y2, fast.Bounds().y2);
    EXPECT_EQ(edge.rowRuns, fast.rowRuns);
    ASSERT_EQ(edge.runs.size(), fast.runs.size());
    for (size_t k = 0; k < edge.runs.size(); ++k) {
      EXPECT_EQ(edge.runs[k].pair, fast.runs[k].pair) << k;
      EXPECT_EQ(edge.runs[k].length, fast.runs[k].length) << k;
    }
    std::array<uint32_t, 256> a{}, b{};
    AddUses(edge, edge.Bounds(), a);
    AddUses(fast, fast.Bounds(), b);
    EXPECT_EQ(a, b);
  }
}

struct SlotCase {
  const char* name;
  std::vector<std::pair<EntryPair, uint32_t>> counts;
  std::vector<EntryPair> slots;  // (entry << 4 | opacity) per pixel value
  bool reduced;
  uint8_t blankValue;
};

class Slots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(Slots, MostUsedPairsKeepTheirOwnSlot) {
  const SlotCase& c = GetParam();
  std::array<uint32_t, 256> counts{};
  for (const auto& [pair, n] : c.counts) counts[pair] = n;
  // Entry e is grey e * 16: entries close in number are close in colour.
  std::array<uint32_t, 16> palette{};
  for (uint32_t e = 0; e < 16; ++e) palette[e] = e * 0x101010u;
  const SlotChoice s = ChooseSlots(counts, palette);
  for (size_t v = 0; v < c.slots.size(); ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ((s.entries[v] << 4) | s.opacities[v], c.slots[v]);
  }
  EXPECT_EQ(s.reduced, c.reduced);
  EXPECT_EQ(s.reduced, s.maxDistance > 0);
  EXPECT_EQ(s.blankValue, c.blankValue);
  // Every pair in use goes to a slot that holds it or the pair it was merged into.
  for (const auto& [pair, n] : c.counts) {
    if (pair != kTransparentPair && !c.reduced) {
      EXPECT_EQ((s.entries[s.valueOf[pair]] << 4) | s.opacities[s.valueOf[pair]], pair);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Compose, Slots,
    ::testing::Values(
        SlotCase{
            "TransparentFirstThenByUse", {{0, 9}, {0x1F, 2}, {0x2F, 5}}, {0, 0x2F, 0x1F}, false, 0},
        SlotCase{"FourVisibleWithoutTransparent",
                 {{0x1F, 1}, {0x2F, 2}, {0x38, 3}, {0x4F, 4}},
                 {0x4F, 0x38, 0x2F, 0x1F},
                 false,
                 1},
        SlotCase{"LeastUsedMergedIntoNearest",
                 {{0, 1}, {0x1F, 7}, {0x2F, 1}, {0x8F, 6}, {0xCF, 5}},
                 {0, 0x1F, 0x8F, 0xCF},
                 true,
                 0},
        SlotCase{"NothingVisible", {}, {0}, false, 0}),
    [](const ::testing::TestParamInfo<SlotCase>& p) { return std::string(p.param.name); });

// Two pictures composed with more visible pairs than slots. Each picture's pairs by use: its
// fill and its outline first, then its shades.
struct ReadableCase {
  const char* name;
  std::vector<std::pair<EntryPair, uint32_t>> lower, upper;
  // Pairs that end up sharing a slot, each with the pair it shows.
  std::vector<std::pair<EntryPair, EntryPair>> merged;
};

class Readable : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(Readable, EachPictureKeepsItsFillApartFromItsOutline) {
  const ReadableCase& c = GetParam();
  PairUses uses;
  uses.pictures = 2;
  for (int k = 0; k < 2; ++k)
    for (const auto& [pair, n] : k == 0 ? c.lower : c.upper) {
      uses.perPicture[k][pair] += n;
      uses.all[pair] += n;
    }
  uses.all[kTransparentPair] = 1000;
  std::array<uint32_t, 16> palette{};  // entry e is grey e * 16
  for (uint32_t e = 0; e < 16; ++e) palette[e] = e * 0x101010u;
  const SlotChoice s = ChooseSlots(uses, palette);
  EXPECT_TRUE(s.reduced);
  auto shown = [&](EntryPair p) {
    const uint8_t v = s.valueOf[p];
    return static_cast<EntryPair>((s.entries[v] << 4) | s.opacities[v]);
  };
  for (const auto* picture : {&c.lower, &c.upper}) {
    SCOPED_TRACE(picture == &c.lower ? "lower" : "upper");
    EXPECT_NE(s.valueOf[(*picture)[0].first], s.valueOf[(*picture)[1].first]);
    for (const auto& [pair, n] : *picture) {
      EntryPair want = pair;
      for (const auto& [from, to] : c.merged)
        if (from == pair) want = to;
      EXPECT_EQ(shown(pair), want) << int{pair};
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Compose, Readable,
    ::testing::Values(
        // The lower picture's shade goes into its own nearer colour, then the two fills, the
        // nearest pair across the pictures, share one slot; the upper outline (grey 12) stays
        // apart from its fill (grey 14), into which the least used pair would go.
        ReadableCase{"ShadeWithinItsPictureThenFillsAcross",
                     {{0xFF, 1000}, {0x1F, 600}, {0x6F, 50}},
                     {{0xEF, 900}, {0xCF, 500}},
                     {{0x6F, 0x1F}, {0xEF, 0xFF}}},
        // The upper outline (grey 8) is nearest to its own fill (grey 14); across the pictures
        // the two near-white fills are nearer still.
        ReadableCase{"OnlyNearPairsAcrossPictures",
                     {{0xFF, 1100}, {0x0F, 500}},
                     {{0xEF, 1000}, {0x8F, 10}},
                     {{0xEF, 0xFF}}},
        // Each shade goes into its own picture's nearest colour (grey 11 into 15, not into the
        // nearer 10 of the other picture); then the nearest pair across, the two dark ones.
        ReadableCase{"ShadesIntoTheirOwnPictures",
                     {{0xFF, 1000}, {0x0F, 500}, {0xBF, 20}},
                     {{0x4F, 900}, {0xAF, 400}, {0x6F, 30}},
                     {{0xBF, 0xFF}, {0x6F, 0x4F}, {0x0F, 0x4F}}}),
    [](const ::testing::TestParamInfo<ReadableCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tivrano
