#include "edit/exact_merge.h"
#include "edit/exact_merge_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "platform/scripted_interaction.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "support/screen.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::Screen;
using testing::ScreenAt;

constexpr int64_t S = 90000;  // one second in ticks

// ---------------------------------------------------------------------------------------
// Whole merges of hand-made streams

struct Sub {
  int64_t start = 0;
  uint16_t delay = 0;  // stop delay, units of 1000 ticks; 0 none
  int x1 = 100, y1 = 400, w = 200, h = 40;
  std::vector<int> values = {0, 1, 2, 3};  // pixel values drawn
  uint8_t color0 = 0x32, color1 = 0x10;    // SET_COLOR bytes (values 3,2 | 1,0)
  uint8_t alpha0 = 0xFF, alpha1 = 0xF0;    // value 0 transparent
  bool forced = false;
  unsigned seed = 1;
  int maxRun = 40;
  int cutShort = 0;  // zero bytes at the SPU's end that the file leaves out (a last packet)
};

std::vector<uint8_t> Stream(const std::vector<Sub>& subs) {
  std::vector<uint8_t> out;
  for (const Sub& s : subs) {
    testing::SpuDescription desc;
    const testing::Fields f = testing::RandomFields(s.seed, s.w, s.h, s.values, s.maxRun);
    desc.top = f.top;
    desc.bottom = f.bottom;
    desc.x1 = s.x1;
    desc.x2 = s.x1 + s.w - 1;
    desc.y1 = s.y1;
    desc.y2 = s.y1 + s.h - 1;
    desc.color0 = s.color0;
    desc.color1 = s.color1;
    desc.alpha0 = s.alpha0;
    desc.alpha1 = s.alpha1;
    desc.stopDelay = s.delay;
    desc.twoSequences = s.delay != 0;
    std::vector<uint8_t> spu = testing::BuildSpu(desc);
    if (s.forced) spu[ReadBE16(&spu[2]) + 4] = 0x00;  // FSTA_DSP for STA_DSP
    spu.resize(spu.size() + static_cast<size_t>(s.cutShort), 0);
    WriteBE16(spu.data(), static_cast<uint32_t>(spu.size()));
    testing::Append(out, testing::BuildPacket(s.start, spu));
  }
  return out;
}

struct Merge {
  testing::TempDir dir;
  ScriptedInteraction ui;
  SubtitleStore primary;
  SubtitleStore secondary;
  std::vector<uint8_t> pBytes, sBytes, out;
  ExactMergeResult result;

  Merge(const std::vector<Sub>& p, const std::vector<Sub>& s, ExactMergeOptions options) {
    pBytes = Stream(p);
    sBytes = Stream(s);
    LoadHooks hooks;
    hooks.showFirst = [](const SpuPacketView&) { return true; };
    EXPECT_TRUE(
        LoadPrimaryStream(dir.Write("p.sup", File(pBytes, p)), primary, ui, hooks).Loaded());
    EXPECT_TRUE(LoadSecondaryStream(dir.Write("s.sup", File(sBytes, s)), secondary,
                                    primary.subtitles.back().start, ui, {})
                    .Loaded());
    options.palette = GreyRamp();
    ExactMergeHooks run;
    run.write = [this](const std::vector<uint8_t>& packet, std::string&) {
      out.insert(out.end(), packet.begin(), packet.end());
      return true;
    };
    result = ExactMerge(primary, secondary, options, run);
  }

  // The stream as the file holds it: without the zeros its last packet is cut short by.
  static std::vector<uint8_t> File(const std::vector<uint8_t>& stream,
                                   const std::vector<Sub>& subs) {
    const size_t cut = subs.empty() ? 0 : static_cast<size_t>(subs.back().cutShort);
    return {stream.begin(), stream.end() - static_cast<long>(cut)};
  }

  static std::array<uint32_t, 16> GreyRamp() {
    std::array<uint32_t, 16> p{};
    // Entry e is the grey e * 16 in all three components: entry 1 is 0x101010, entry 15 is
    // 0xF0F0F0. Neighbouring entries are 16 * sqrt(3) apart.
    for (uint32_t e = 0; e < 16; ++e) p[e] = (e * 16) * 0x010101u;
    return p;
  }

  // The inputs composed at t, secondary moved by dy, over the primary unless under.
  Screen Expected(int64_t t, int dy, bool under) const {
    // Both inputs are decoded from their original bytes, independently of the stores that the
    // merge works on.
    const Screen ps = ScreenAt(pBytes, t, 720, 576);
    const Screen ss = ScreenAt(sBytes, t, 720, 576, dy);
    return under ? testing::Over(ss, ps) : testing::Over(ps, ss);
  }

  // Compares the output with the inputs at the middle of every output packet and at times.
  void ExpectScreens(int dy, bool under, std::vector<int64_t> times = {}) const {
    const auto packets = testing::StreamTimes(out);
    for (size_t i = 0; i < packets.size(); ++i) {
      // A packet without an end is given two seconds, which puts its test point one second after
      // its start. The next packet's start limits the end in either case, so the point stays
      // within the time this packet is on screen.
      int64_t end = packets[i].hasEnd ? packets[i].end : packets[i].start + 2 * S;
      if (i + 1 < packets.size()) end = std::min(end, packets[i + 1].start);
      times.push_back((packets[i].start + end) / 2);
    }
    for (int64_t t : times) {
      const Screen got = ScreenAt(out, t, 720, 576);
      const Screen want = Expected(t, dy, under);
      int x = 0, y = 0;
      EXPECT_EQ(testing::Differences(got, want, &x, &y), 0)
          << "at " << t << ", first at (" << x << ", " << y << ")";
      // The forced flag follows the primary alone, whichever picture lies on top; where no primary
      // is on, the output is not forced.
      const Screen primaryNow = ScreenAt(pBytes, t, 720, 576);
      EXPECT_EQ(got.forced, primaryNow.on && primaryNow.forced) << t;
    }
  }
};

// Returns the packets with the given numbers, counted from 0, as one run of bytes; each number
// must be below the count of packets in sup.
std::vector<uint8_t> PacketsOf(const std::vector<uint8_t>& sup, std::vector<size_t> which) {
  std::vector<size_t> at;
  // A packet is a 10-byte header and an SPU that begins with its own 16-bit size. The test for 14
  // bytes keeps the size field readable at the end of the stream.
  for (size_t pos = 0; pos + 14 <= sup.size(); pos += 10 + ReadBE16(&sup[pos + 10]))
    at.push_back(pos);
  // The end of the stream closes the list, so that at[k + 1] also exists for the last packet.
  at.push_back(sup.size());
  std::vector<uint8_t> out;
  for (size_t k : which) out.insert(out.end(), sup.begin() + at[k], sup.begin() + at[k + 1]);
  return out;
}

Sub At(int64_t start, uint16_t delay, unsigned seed, int y1 = 400) {
  Sub s;
  s.start = start;
  s.delay = delay;
  s.seed = seed;
  s.y1 = y1;
  return s;
}

Sub CutShort(Sub s, int bytes) {
  s.cutShort = bytes;
  return s;
}

struct MergeCase {
  const char* name;
  std::vector<Sub> primary, secondary;
  // Lines the secondary is moved down, negative for up; without a value the merge chooses the move
  // itself.
  std::optional<int> offset;
  bool under;
  int64_t snap;
  // copied counts the packets taken over as they are. The others are encoded anew, even if just
  // one stream shows in them, because a cut changed their times or a move their place.
  int packets, copied;
};

class Merges : public ::testing::TestWithParam<MergeCase> {};

// The counts come first, since equal screens alone would not tell a copied packet from one encoded
// anew. Both streams use the entries 0..3 with value 0 transparent, so the composed pictures fit
// four colour slots and none is reduced.
TEST_P(Merges, ShowWhatBothStreamsShow) {
  const MergeCase& c = GetParam();
  ExactMergeOptions o;
  o.offset = c.offset;
  o.secondaryUnder = c.under;
  o.snapTicks = c.snap;
  const Merge m(c.primary, c.secondary, o);
  ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written) << m.result.message;
  EXPECT_EQ(m.result.segments, c.packets);
  EXPECT_EQ(m.result.copied, c.copied);
  EXPECT_EQ(m.result.reencoded, c.packets - c.copied);
  EXPECT_EQ(m.result.reduced, 0);
  EXPECT_EQ(testing::StreamTimes(m.out).size(), static_cast<size_t>(c.packets));
  m.ExpectScreens(m.result.offset, c.under);
}

// Secondary pictures drawn 30 lines higher than the primary ones overlap them by 10 lines.
INSTANTIATE_TEST_SUITE_P(
    ExactMerge, Merges,
    ::testing::Values(
        MergeCase{"StartsHalfWay", {At(S, 300, 1)}, {At(2 * S, 300, 2, 370)}, 0, false, 9000, 3, 0},
        MergeCase{"SpansTwoPrimaries",
                  {At(S, 90, 1), At(2 * S, 90, 3)},
                  {At(S + S / 2, 90, 2, 370)},
                  0,
                  false,
                  9000,
                  4,
                  0},
        MergeCase{"BetweenPrimariesEverythingIsCopied",
                  {At(S, 90, 1), At(4 * S, 90, 3)},
                  {At(2 * S + S / 2, 90, 2, 370)},
                  0,
                  false,
                  9000,
                  3,
                  3},
        MergeCase{"MovedSecondaryIsReEncoded",
                  {At(S, 90, 1), At(4 * S, 90, 3)},
                  {At(2 * S + S / 2, 90, 2, 370)},
                  -100,
                  false,
                  9000,
                  3,
                  2},
        MergeCase{"Under", {At(S, 300, 1)}, {At(2 * S, 300, 2, 370)}, 0, true, 9000, 3, 0},
        MergeCase{"SnapJoinsCloseStarts",
                  {At(S, 300, 1)},
                  {At(S + 3600, 290, 2, 370)},
                  0,
                  false,
                  9000,
                  1,
                  0},
        MergeCase{"NoSnap", {At(S, 300, 1)}, {At(S + 3600, 290, 2, 370)}, 0, false, 0, 3, 0},
        // Snapping joins the streams, never one stream's own boundaries: a primary that starts
        // 0.05 s after the previous one ends keeps its time and its packet.
        MergeCase{"PrimariesCloseTogetherAreCopied",
                  {At(S, 90, 1), At(2 * S + 4500, 90, 3)},
                  {At(5 * S, 90, 2, 370)},
                  0,
                  false,
                  9000,
                  3,
                  3},
        // A stop delay of 0xFFFF is no end: the first primary runs to the second.
        MergeCase{"NoEndDelayRunsToTheNextStart",
                  {At(S, 0xFFFF, 1), At(4 * S, 90, 3)},
                  {At(2 * S, 90, 2, 370)},
                  0,
                  false,
                  9000,
                  4,
                  1},
        MergeCase{"LastWithoutEnd",
                  {At(S, 90, 1), At(3 * S, 0, 3)},
                  {At(4 * S, 90, 2, 370)},
                  0,
                  false,
                  9000,
                  4,
                  1},
        // A last packet cut short by the end of its file reads its missing bytes as zero;
        // not whole in the file, it is never copied.
        MergeCase{"PrimaryCutShortByTheFileEnd",
                  {CutShort(At(S, 300, 1), 12)},
                  {At(2 * S, 300, 2, 370)},
                  0,
                  false,
                  9000,
                  3,
                  0},
        MergeCase{"SecondaryCutShortByTheFileEnd",
                  {At(S, 300, 1)},
                  {CutShort(At(2 * S, 300, 2, 370), 12)},
                  0,
                  false,
                  9000,
                  3,
                  0}),
    [](const ::testing::TestParamInfo<MergeCase>& c) { return std::string(c.param.name); });

// The secondary starts at 10 S, after the last primary has ended at 4 S. No packet is cut or
// moved, so the output is the primary's bytes followed by the secondary's.
TEST(ExactMerge, APrimaryWithoutSecondaryComesOutUnchanged) {
  ExactMergeOptions o;
  o.offset = 0;
  const Merge m({At(S, 90, 1), At(2 * S, 90, 3), At(3 * S, 90, 4)}, {At(10 * S, 90, 2)}, o);
  ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written);
  std::vector<uint8_t> expected = m.pBytes;
  testing::Append(expected, m.sBytes);
  EXPECT_EQ(m.out, expected);
}

TEST(ExactMerge, ForcedWhereThePrimaryOnScreenIsForced) {
  Sub p = At(S, 300, 1);
  p.forced = true;
  ExactMergeOptions o;
  o.offset = 0;
  const Merge m({p}, {At(2 * S, 300, 2, 370)}, o);
  ASSERT_EQ(m.result.segments, 3);
  // One moment for each stretch: the primary alone, both together, and the secondary alone after
  // the primary has ended at 390,000.
  for (const auto& [t, forced] :
       {std::pair{S + S / 2, true}, {3 * S, true}, {4 * S + S / 2, false}}) {
    EXPECT_EQ(ScreenAt(m.out, t, 720, 576).forced, forced) << t;
  }
}

// Display area = the union of the pictures; a boxed primary (no transparent value) covers its
// own area only, and the frame around and between the pictures stays transparent.
TEST(ExactMerge, BoxedPrimaryCoversOnlyItsArea) {
  Sub box = At(S, 300, 1);
  box.alpha1 = 0xFF;  // every value opaque
  box.values = {0, 1};
  Sub sec = At(2 * S, 300, 2, 200);
  sec.x1 = 300;
  // The packet with both needs exactly four slots: opaque entries 0 and 1 from the box, opaque
  // entry 3 from the secondary, and the transparent one. That is why nothing is reduced.
  sec.values = {0, 3};
  ExactMergeOptions o;
  o.offset = 0;
  const Merge m({box}, {sec}, o);
  ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written);
  EXPECT_EQ(m.result.reduced, 0);
  m.ExpectScreens(0, false);
  // The packet with both: x 100..499, y 200..439.
  const std::vector<uint8_t> both = PacketsOf(m.out, {1});
  // The control walk takes the SPU without its first 4 bytes, hence 10 + 4 = 14 to skip; bytes 12
  // and 13 hold the offset of the control sequence.
  const ControlInfo info =
      WalkControlSequence(ByteSpan(both.data() + 14, both.size() - 14), ReadBE16(&both[12]));
  EXPECT_EQ(std::make_tuple(info.X1, info.X2, info.Y1, info.Y2),
            std::make_tuple(100, 499, 200, 439));
}

// Where both show, the opaque entries 1, 2, 3 and 5, 6, 7 and the transparent value make seven
// pairs for four slots.
TEST(ExactMerge, MoreThanFourPairsAreReducedOrRefused) {
  Sub p = At(S, 300, 1);  // entries 0..3 (0 transparent)
  Sub s = At(2 * S, 300, 2, 380);
  s.color0 = 0x76;  // values 3 and 2: entries 7 and 6
  s.color1 = 0x54;
  ExactMergeOptions o;
  o.offset = 0;
  const Merge m({p}, {s}, o);
  ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written);
  EXPECT_EQ(m.result.reduced, 1);  // only the stretch with both
  // Packets are counted from 1 here and in the message below: the second packet is the stretch
  // with both.
  EXPECT_EQ(m.result.firstReducedAt, 2);
  EXPECT_GT(m.result.maxDistance, 0);
  // The opaque entries run from 1 to 7, so no replacement can be further away than six steps of
  // the ramp, about 166.3; the 0.01 allows for rounding.
  EXPECT_LE(m.result.maxDistance, 6 * 16 * std::sqrt(3.0) + 0.01);  // within the grey ramp
  // The alone stretches are exact.
  EXPECT_EQ(
      testing::Differences(ScreenAt(m.out, S + S / 2, 720, 576), m.Expected(S + S / 2, 0, false)),
      0);

  // With strict the same input ends in a refusal that names the packet, instead of a reduced
  // picture.
  o.strict = true;
  const Merge strict({p}, {s}, o);
  EXPECT_EQ(strict.result.outcome, ExactMergeOutcome::Refused);
  EXPECT_NE(strict.result.message.find("packet 2"), std::string::npos) << strict.result.message;
}

// Five visible pairs where both are on: the primary's shade (grey 6) goes into its own
// outline, and the fills (greys 15 and 14), the nearest pair across the pictures, share a
// slot; the secondary's outline (grey 12) never goes into its own fill (grey 14). Fill and
// outline pixels of each picture still show two different colours.
TEST(ExactMerge, ReductionKeepsEachPictureReadable) {
  Sub p = At(S, 300, 1);
  p.values = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3};  // fill, outline, shade by use
  p.color0 = 0x61;
  p.color1 = 0xF0;
  Sub s = At(2 * S, 300, 2, 300);
  s.values = {0, 0, 0, 0, 1, 1, 1, 2, 2};
  s.color0 = 0x0C;
  s.color1 = 0xE0;
  ExactMergeOptions o;
  o.offset = 0;
  const Merge m({p}, {s}, o);
  ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written);
  EXPECT_EQ(m.result.reduced, 1);
  const int64_t t = 3 * S;
  const Screen got = ScreenAt(m.out, t, 720, 576);
  struct Picture {
    Screen in;
    uint8_t fill, outline;
  };
  for (const Picture& pic : {Picture{ScreenAt(m.pBytes, t, 720, 576), 0xFF, 0x1F},
                             Picture{ScreenAt(m.sBytes, t, 720, 576), 0xEF, 0xCF}}) {
    SCOPED_TRACE(int{pic.fill});
    std::map<uint8_t, std::set<uint8_t>> shownAs;  // input pair -> output pairs
    for (size_t i = 0; i < pic.in.pairs.size(); ++i)
      if (pic.in.pairs[i] != 0) shownAs[pic.in.pairs[i]].insert(got.pairs[i]);
    for (const auto& [pair, shown] : shownAs) EXPECT_EQ(shown.size(), 1u) << int{pair};
    ASSERT_TRUE(shownAs.count(pic.fill) && shownAs.count(pic.outline));
    EXPECT_NE(*shownAs[pic.fill].begin(), *shownAs[pic.outline].begin());
  }
}

TEST(ExactMerge, SecondaryPaletteMapsToTheNearestPrimaryEntries) {
  ExactMergeOptions o;
  o.offset = 0;
  std::array<uint32_t, 16> own = Merge::GreyRamp();
  // The reversed ramp holds each grey of the primary palette once, so the nearest entry is an
  // exact match: secondary entry 3 has the grey of primary entry 12.
  std::reverse(own.begin(), own.end());  // entry e of the secondary is grey 15 - e
  o.secondaryPalette = own;
  const Merge m({At(S, 90, 1)}, {At(3 * S, 90, 2)}, o);
  ASSERT_EQ(m.result.segments, 2);
  EXPECT_EQ(m.result.copied, 1);  // the primary; the secondary is mapped
  // The same mapping applied by hand to the secondary input, so that its screen can be compared
  // with the merged one.
  std::array<uint8_t, 16> map{};
  for (int e = 0; e < 16; ++e) map[e] = static_cast<uint8_t>(15 - e);
  EXPECT_EQ(testing::Differences(ScreenAt(m.out, 3 * S + S / 2, 720, 576),
                                 ScreenAt(m.sBytes, 3 * S + S / 2, 720, 576, 0, &map)),
            0);
}

struct PlacementCase {
  const char* name;
  int secondaryY, secondaryH;
  int offset;
  bool fits;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, AutoOffset) {
  const PlacementCase& c = GetParam();
  Sub s = At(2 * S, 90, 2, c.secondaryY);
  s.h = c.secondaryH;
  const Merge m({At(S, 300, 1)}, {s}, ExactMergeOptions{});  // primary rows 400..439
  EXPECT_TRUE(m.result.offsetAuto);
  EXPECT_EQ(m.result.offset, c.offset);
  EXPECT_EQ(m.result.offsetFits, c.fits);
  EXPECT_EQ(m.result.placedApart, 0);
  EXPECT_EQ(m.result.placedAtTop, c.fits ? 0 : 1);
  EXPECT_EQ(m.result.offFramePixels, 0);
  m.ExpectScreens(c.offset, false);
}

// In TheCloserWay the top moves to row 444, with rows 440..443 free below the primary; the way up
// would be 64 rows. A picture 560 rows high fits neither above nor below, so its top goes to row
// 0, it still overlaps, and fits is false.
INSTANTIATE_TEST_SUITE_P(
    ExactMerge, Placement,
    ::testing::Values(PlacementCase{"AlreadyClear", 300, 40, 0, true},
                      // rows 380..419 overlap; 4 free lines above 400 need the bottom at 395
                      PlacementCase{"MovedUpJustEnough", 380, 40, -24, true},
                      // rows 420..459: moving down by 24 is as close as moving up by 64
                      PlacementCase{"TheCloserWay", 420, 40, 24, true},
                      PlacementCase{"NoRoomGoesToTheTop", 10, 560, -10, false}),
    [](const ::testing::TestParamInfo<PlacementCase>& c) { return std::string(c.param.name); });

// No one offset clears every pair: a subtitle on top over a primary on top needs to go down,
// one at the bottom over a primary at the bottom up. The offset clears what it can (the
// closer of the two, upwards on a tie); each other subtitle goes to its own nearest clear
// place, or to the top of the frame where there is none.
struct ApartCase {
  const char* name;
  std::vector<Sub> primary, secondary;
  int offset;
  std::vector<int> own;  // per secondary subtitle, where it is placed
  int32_t apart, atTop;
};

Sub Tall(Sub s, int y1, int h) {
  s.y1 = y1;
  s.h = h;
  return s;
}

class PlacedApart : public ::testing::TestWithParam<ApartCase> {};

TEST_P(PlacedApart, OnlyTheCollidingSubtitlesMove) {
  const ApartCase& c = GetParam();
  ExactMergeOptions o;
  const Merge m(c.primary, c.secondary, o);
  o.palette = Merge::GreyRamp();
  ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written) << m.result.message;
  EXPECT_TRUE(m.result.offsetAuto);
  EXPECT_FALSE(m.result.offsetFits);
  EXPECT_EQ(m.result.offset, c.offset);
  EXPECT_EQ(m.result.placedApart, c.apart);
  EXPECT_EQ(m.result.placedAtTop, c.atTop);
  EXPECT_EQ(m.result.offFramePixels, 0);
  for (size_t k = 0; k < c.secondary.size(); ++k) {
    const int64_t t = c.secondary[k].start + S / 2;
    int x = 0, y = 0;
    EXPECT_EQ(
        testing::Differences(ScreenAt(m.out, t, 720, 576), m.Expected(t, c.own[k], false), &x, &y),
        0)
        << "secondary " << k + 1 << " at " << t << ", first at (" << x << ", " << y << ")";
    // The window's merged view places it where the run does.
    const std::vector<uint8_t> shown = ExactMergedPacketAt(m.primary, m.secondary, o, t);
    EXPECT_EQ(testing::Differences(ScreenAt(shown, t, 720, 576), m.Expected(t, c.own[k], false)), 0)
        << "the view of secondary " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ExactMerge, PlacedApart,
    ::testing::Values(
        // rows 10..49 clear from +44 on, rows 500..539 up to -44: -44, and the first at +44
        ApartCase{"TopAndBottom",
                  {At(S, 90, 1, 10), At(3 * S, 90, 3, 500)},
                  {At(S, 90, 2, 10), At(3 * S, 90, 4, 500)},
                  -44,
                  {44, -44},
                  1,
                  0},
        // a primary as tall as the frame leaves no clear place for the third
        ApartCase{"NoClearPlaceGoesToTheTop",
                  {At(S, 90, 1, 10), At(3 * S, 90, 3, 500), Tall(At(5 * S, 90, 5), 0, 576)},
                  {At(S, 90, 2, 10), At(3 * S, 90, 4, 500), At(5 * S, 90, 6, 300)},
                  -44,
                  {44, -44, -300},
                  1,
                  1}),
    [](const ::testing::TestParamInfo<ApartCase>& c) { return std::string(c.param.name); });

struct OffFrameCase {
  const char* name;
  int x1, y1, offset;  // the secondary picture (200 x 40) and its move
  bool withPrimary;    // a primary on screen with it, in the same packet
  int64_t offPixels;
};

class OffFrame : public ::testing::TestWithParam<OffFrameCase> {};

// Secondary pixels outside the frame are counted and left out; the rest is exact.
TEST_P(OffFrame, SecondaryPixelsOutsideTheFrameAreCountedAndLeftOut) {
  const OffFrameCase& c = GetParam();
  Sub s = At(3 * S, 90, 2, c.y1);
  s.x1 = c.x1;
  // Without the transparent value 0 the expected count is simply the area outside the frame.
  s.values = {1, 2, 3};  // every pixel visible
  ExactMergeOptions o;
  o.offset = c.offset;
  std::vector<Sub> primary = {At(S, 90, 1)};
  // It has the same start and delay as the secondary, so the two share one packet with no cut; its
  // rows 100..139 stay clear of the secondary's.
  if (c.withPrimary) primary.push_back(At(3 * S, 90, 3, 100));
  const Merge m(primary, {s}, o);
  ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written) << m.result.message;
  EXPECT_EQ(m.result.offFramePixels, c.offPixels);
  m.ExpectScreens(c.offset, false);
}

INSTANTIATE_TEST_SUITE_P(
    ExactMerge, OffFrame,
    ::testing::Values(
        // rows 550..589: 14 rows below the frame
        OffFrameCase{"BelowTheFrame", 100, 500, 50, false, 14 * 200},
        // columns 600..799: 80 columns right of a 720-wide frame
        OffFrameCase{"RightOfTheFrame", 600, 300, 0, false, 80 * 40},
        OffFrameCase{"RightOfTheFrameWithAPrimary", 600, 300, 0, true, 80 * 40}),
    [](const ::testing::TestParamInfo<OffFrameCase>& c) { return std::string(c.param.name); });

// A secondary wholly outside the frame takes no colour slot and cuts nothing: the primary
// shown with it is its own packet, byte for byte, and the pixels left out are counted.
TEST(ExactMerge, ASecondaryWhollyOffTheFrameLeavesThePrimaryAsItIs) {
  struct Case {
    int x1, y1, offset;
  } cases[] = {{800, 300, 0}, {100, 500, 100}, {100, 20, -100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1 * 1000 + c.y1);
    Sub s = At(2 * S, 90, 2, c.y1);
    s.x1 = c.x1;
    s.values = {1, 2, 3};  // every pixel visible
    s.color0 = 0x76;       // entries the primary does not use
    s.color1 = 0x54;
    ExactMergeOptions o;
    o.offset = c.offset;
    const Merge m({At(S, 300, 1)}, {s}, o);
    ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written) << m.result.message;
    EXPECT_EQ(m.result.offFramePixels, 200 * 40);
    EXPECT_EQ(m.result.reduced, 0);
    EXPECT_EQ(m.out, m.pBytes);
    EXPECT_EQ(m.result.copied, 1);
  }
}

// Two noisy pictures whose packet would pass 65,535 bytes: the lowest rows are left
// transparent and every row above them is exact.
TEST(ExactMerge, APacketTooLargeLosesItsLowestRows) {
  // A run of one pixel takes 4 bits, so a picture of 720 x 130 needs up to 46,800 bytes and fits a
  // packet alone, while the two together can need 93,600. The rows are 300..429 and 60..189.
  Sub p = At(S, 300, 1, 300), s = At(2 * S, 300, 2, 60);
  for (Sub* sub : {&p, &s}) {
    sub->x1 = 0;
    sub->w = 720;
    sub->h = 130;
    sub->maxRun = 1;
  }
  ExactMergeOptions o;
  o.offset = 0;
  const Merge m({p}, {s}, o);
  ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written);
  // The one packet listed is number 2, counted from 1: the stretch where both pictures show.
  EXPECT_EQ(m.result.rowCut, std::vector<int32_t>{2});
  const std::vector<uint8_t> both = PacketsOf(m.out, {1});
  // The SPU size is a 16-bit field, so 0xFFFF is its limit; the 10 bytes are the packet header
  // before it.
  EXPECT_LE(both.size(), 10u + 0xFFFF);
  const Screen got = ScreenAt(m.out, 3 * S, 720, 576), want = m.Expected(3 * S, 0, false);
  auto row = [](const Screen& sc, int y) {
    return std::vector<uint8_t>(sc.pairs.begin() + y * 720, sc.pairs.begin() + (y + 1) * 720);
  };
  // Becomes the first row that differs from the full picture; from there down every row must be
  // transparent. If no row differed it would stay -1 and fail the last check, so the test also
  // proves that rows were dropped.
  int cut = -1;
  for (int y = 60; y < 500; ++y) {
    if (cut < 0 && row(got, y) != row(want, y)) cut = y;
    if (cut >= 0) {
      EXPECT_EQ(row(got, y), std::vector<uint8_t>(720, 0)) << y;
    }
  }
  EXPECT_GT(cut, 300);  // most of the area still shows
}

// A stretch longer than the largest stop delay (0xFFFE units, about 728 s) is shown for the
// whole of its time: without a stop time where the next packet ends it, else as packets one
// after another, each within the delay.
TEST(ExactMerge, LongStretchesShowTheWholeTime) {
  ExactMergeOptions o;
  o.offset = 0;
  // A primary without a stop time from 1 s to 1000 s, cut by a secondary at 2 s: the stretch
  // from 2.9 s on is re-encoded and ended by the next primary.
  const Merge next({At(S, 0, 1), At(1000 * S, 90, 3)}, {At(2 * S, 90, 2, 370)}, o);
  ASSERT_EQ(next.result.outcome, ExactMergeOutcome::Written);
  const auto times = testing::StreamTimes(next.out);
  ASSERT_EQ(times.size(), 4u);
  EXPECT_FALSE(times[2].hasEnd);
  for (const int64_t t : {740 * S, 999 * S})
    EXPECT_EQ(testing::Differences(ScreenAt(next.out, t, 720, 576), next.Expected(t, 0, false)), 0)
        << t;

  // A primary with the largest stop whose start snaps 4000 ticks earlier onto the end of a
  // secondary: nothing follows it, so it goes on in a second packet.
  const int64_t start = 10 * S, stop = start + 0xFFFE * kDelayUnitTicks;
  const Merge alone({At(start, 0xFFFE, 1)}, {At(start - 94000, 90, 2, 370)}, o);
  ASSERT_EQ(alone.result.outcome, ExactMergeOutcome::Written);
  const auto pieces = testing::StreamTimes(alone.out);
  ASSERT_EQ(pieces.size(), 3u);
  for (size_t k = 1; k < pieces.size(); ++k) {
    EXPECT_TRUE(pieces[k].hasEnd) << k;
    EXPECT_LE(pieces[k].end - pieces[k].start, 0xFFFE * kDelayUnitTicks) << k;
  }
  EXPECT_EQ(pieces[1].end, pieces[2].start);
  EXPECT_EQ(pieces[2].end, stop);
  EXPECT_EQ(testing::Differences(ScreenAt(alone.out, stop - 2000, 720, 576),
                                 ScreenAt(alone.pBytes, stop - 2000, 720, 576)),
            0);
  EXPECT_FALSE(ScreenAt(alone.out, stop, 720, 576).on);
}

// A run long enough for many chunks of work, with workers held back by the writer: the
// packets come out the same, in order, on any number of threads, and a run stopped half way
// by Cancel or by a failing write ends there.
TEST(ExactMerge, ThreadsChangeNothingInALongRun) {
  // Each second holds a primary for 60,000 ticks and a secondary that starts 30,000 later and ends
  // with the second. That gives three stretches a second, 360 packets in all.
  std::vector<Sub> p, s;
  for (int i = 0; i < 120; ++i) {
    p.push_back(At(S + i * S, 60, 1 + i % 5));
    s.push_back(At(S + i * S + S / 3, 60, 7 + i % 3, 330));
  }
  ExactMergeOptions o;
  o.offset = 0;
  // The run on one thread is the reference for the others.
  o.threads = 1;
  const Merge one(p, s, o);
  ASSERT_EQ(one.result.outcome, ExactMergeOutcome::Written);
  ASSERT_GT(one.result.segments, 300);
  for (int threads : {2, 3, 8}) {
    o.threads = threads;
    std::vector<uint8_t> out;
    std::vector<int32_t> progress;
    ExactMergeHooks hooks;
    hooks.write = [&](const std::vector<uint8_t>& packet, std::string&) {
      out.insert(out.end(), packet.begin(), packet.end());
      return true;
    };
    hooks.progress = [&](int32_t done, int32_t) { progress.push_back(done); };
    // Reuses the loaded stores of the first run, so only the number of threads and the hooks
    // differ.
    const ExactMergeResult r = ExactMerge(one.primary, one.secondary, o, hooks);
    ASSERT_EQ(r.outcome, ExactMergeOutcome::Written) << threads;
    EXPECT_EQ(out, one.out) << threads;
    ASSERT_EQ(progress.size(), static_cast<size_t>(r.segments)) << threads;
    // progress must report 1, 2, 3 and so on up to the number of segments, without a gap or a
    // repeat, even when several threads work.
    for (size_t k = 0; k < progress.size(); ++k) ASSERT_EQ(progress[k], k + 1) << threads;

    int polls = 0, writes = 0;
    hooks.progress = nullptr;
    // True at the fifth poll alone, so the run has to end on that single answer and may not count
    // on hearing it again.
    hooks.cancelled = [&] { return ++polls == 5; };
    EXPECT_EQ(ExactMerge(one.primary, one.secondary, o, hooks).outcome,
              ExactMergeOutcome::Cancelled);
    hooks.cancelled = nullptr;
    hooks.write = [&](const std::vector<uint8_t>&, std::string& message) {
      message = "disk full";
      // The first 99 calls succeed and call 100 fails; segments must then be 99, the packets
      // really written.
      return ++writes < 100;
    };
    const ExactMergeResult failed = ExactMerge(one.primary, one.secondary, o, hooks);
    EXPECT_EQ(failed.outcome, ExactMergeOutcome::Failed);
    EXPECT_EQ(failed.message, "disk full");
    EXPECT_EQ(failed.segments, 99);
  }
}

// The packet of the stretch on screen at a time is the one a whole run writes for it: the
// merged view shows what Save merged writes.
TEST(ExactMerge, PacketAtATimeIsTheOneTheRunWrites) {
  const std::vector<Sub> p = {At(S, 100, 1), At(3 * S, 0, 2), At(5 * S, 50, 3)};
  const std::vector<Sub> s = {At(S + S / 2, 150, 7, 380), At(5 * S, 30, 8, 380)};
  for (const bool autoOffset : {false, true}) {
    ExactMergeOptions o;
    if (!autoOffset) o.offset = 0;
    o.secondaryUnder = autoOffset;
    const Merge m(p, s, o);
    ASSERT_EQ(m.result.outcome, ExactMergeOutcome::Written);
    o.palette = Merge::GreyRamp();
    int packets = 0;
    for (size_t at = 0; at + kPacketHeaderSize + 2 <= m.out.size(); ++packets) {
      const size_t size = kPacketHeaderSize + ((m.out[at + 10] << 8) | m.out[at + 11]);
      int64_t stamp = 0;
      for (int b = 7; b >= 0; --b) stamp = (stamp << 8) | m.out[at + 2 + b];
      const std::vector<uint8_t> written(m.out.begin() + static_cast<long>(at),
                                         m.out.begin() + static_cast<long>(at + size));
      EXPECT_EQ(ExactMergedPacketAt(m.primary, m.secondary, o, stamp), written) << stamp;
      at += size;
    }
    EXPECT_EQ(packets, m.result.segments);
    EXPECT_EQ(ExactMergedPacketAt(m.primary, m.secondary, o, S + S / 4),
              ExactMergedPacketAt(m.primary, m.secondary, o, S));
    EXPECT_TRUE(ExactMergedPacketAt(m.primary, m.secondary, o, S / 2).empty());  // before all
  }
}

// A run that does not write every packet leaves the existing file as it was.
TEST(ExactMerge, CancelledOrRefusedRunsLeaveTheOldFile) {
  Sub p = At(S, 300, 1);
  Sub s = At(2 * S, 300, 2, 380);
  s.color0 = 0x76;  // more than four slots where both are on
  s.color1 = 0x54;
  ExactMergeOptions o;
  o.offset = 0;
  // Supplies the loaded stores and, in out, the bytes that the successful run at the end must
  // write.
  const Merge m({p}, {s}, o);
  // Merge set the palette in its own copy of the options. It is needed here too, because the
  // middle packet is reduced and has to come out as in m.out.
  o.palette = Merge::GreyRamp();
  const std::string target = m.dir.Write("old.sup", {1, 2, 3});
  struct Case {
    bool cancel, strict;
    ExactMergeOutcome outcome;
    const char* message;
  } cases[] = {{true, false, ExactMergeOutcome::Cancelled, "cancelled"},
               {false, true, ExactMergeOutcome::Refused, "more than four colour slots"}};
  for (const Case& c : cases) {
    ExactMergeHooks hooks;
    // Cancels at the first poll.
    if (c.cancel) hooks.cancelled = [] { return true; };
    o.strict = c.strict;
    const ExactMergeResult r = WriteExactMergedFile(target, m.primary, m.secondary, o, hooks);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    EXPECT_EQ(testing::ReadBytes(target), (std::vector<uint8_t>{1, 2, 3}));
  }
  o.strict = false;
  // The same call without strict or a cancel replaces the three old bytes, which shows that the
  // target could be written all along.
  EXPECT_EQ(WriteExactMergedFile(target, m.primary, m.secondary, o, {}).outcome,
            ExactMergeOutcome::Written);
  EXPECT_EQ(testing::ReadBytes(target), m.out);
}

}  // namespace
}  // namespace tivrano
