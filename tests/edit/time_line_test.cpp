/*
 * Checks two steps of merging a primary and a secondary subtitle stream: cutting the time line
 * into segments, and moving the secondary subtitles vertically so that they do not cover the
 * primary ones. The first part compares PlanExactSegments with tables of expected segments, each
 * naming the subtitle shown from either stream. The second part builds random layouts with a fixed
 * seed and compares ChooseAutoOffset with a plain search over the offsets. That search is the
 * reference, so its tie rules and limits must match those of the code under test.
 */
#include "edit/time_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace tivrano {
namespace {

constexpr int64_t S = 90000;  // one second in ticks

struct PlanCase {
  const char* name;
  std::vector<ShownInterval> primary, secondary;
  // In ticks: boundaries of the two streams that lie closer than this become one, at the earlier
  // time. 0 turns it off, and 9000 is a tenth of a second.
  int64_t snap;
  // Each entry holds start, end, whether it has an end, and the primary and secondary index; -1
  // means that stream shows nothing. Times when neither stream shows anything get no segment.
  std::vector<ExactSegment> expected;
};

class Plan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plan, CutsAtEveryBoundary) {
  const PlanCase& c = GetParam();
  const std::vector<ExactSegment> got = PlanExactSegments(c.primary, c.secondary, c.snap);
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].start, c.expected[i].start);
    EXPECT_EQ(got[i].hasEnd, c.expected[i].hasEnd);
    // A segment without an end has no meaningful end time; the tables just write 0 there.
    if (got[i].hasEnd) {
      EXPECT_EQ(got[i].end, c.expected[i].end);
    }
    EXPECT_EQ(got[i].primary, c.expected[i].primary);
    EXPECT_EQ(got[i].secondary, c.expected[i].secondary);
  }
}

const ShownInterval kForEver{0, 0, false};
ShownInterval From(int64_t t) { return {t, 0, false}; }

// In CloseBoundariesSnapToTheEarlier the primary runs from 0 to 270000 and the secondary from 3600
// to 269100. With a snap of 9000, 3600 joins 0 and 270000 joins 269100, leaving one segment from 0
// to 269100. In AGroupTakesOneBoundaryPerStream, 93000 joins the primary's end at 90000; the
// primary's start at 94500 is also near, but that stream already has a boundary in the group, so
// it stays and the middle segment runs from 90000 to 94500.
INSTANTIATE_TEST_SUITE_P(
    ExactMerge, Plan,
    ::testing::Values(
        PlanCase{"StartsHalfWay",
                 {{0, 300}},
                 {{150, 450}},
                 0,
                 {{0, 150, true, 0, -1}, {150, 300, true, 0, 0}, {300, 450, true, -1, 0}}},
        PlanCase{"SpansTwoPrimaries",
                 {{0, 100}, {100, 200}},
                 {{50, 150}},
                 0,
                 {{0, 50, true, 0, -1},
                  {50, 100, true, 0, 0},
                  {100, 150, true, 1, 0},
                  {150, 200, true, 1, -1}}},
        PlanCase{"BetweenPrimaries",
                 {{0, 100}, {300, 400}},
                 {{150, 250}},
                 0,
                 {{0, 100, true, 0, -1}, {150, 250, true, -1, 0}, {300, 400, true, 1, -1}}},
        PlanCase{"SameTimesOnePacket", {{0, 100}}, {{0, 100}}, 0, {{0, 100, true, 0, 0}}},
        PlanCase{"CloseBoundariesSnapToTheEarlier",
                 {{0, 300 * S / 100}},
                 {{S / 25, 300 * S / 100 - 900}},
                 9000,
                 {{0, 3 * S - 900, true, 0, 0}}},
        PlanCase{"WithoutSnapTheyStayApart",
                 {{0, 300 * S / 100}},
                 {{S / 25, 300 * S / 100 - 900}},
                 0,
                 {{0, S / 25, true, 0, -1},
                  {S / 25, 3 * S - 900, true, 0, 0},
                  {3 * S - 900, 3 * S, true, 0, -1}}},
        PlanCase{"AShortSubtitleIsNotSnappedAway", {{0, 1000}}, {}, 9000, {{0, 1000, true, 0, -1}}},
        PlanCase{"OneStreamsBoundariesStayApart",
                 {{0, S}, {S + 4500, 2 * S}},
                 {},
                 9000,
                 {{0, S, true, 0, -1}, {S + 4500, 2 * S, true, 1, -1}}},
        // The secondary joins the primary's end; the primary's next start may not join that group.
        PlanCase{"AGroupTakesOneBoundaryPerStream",
                 {{0, S}, {S + 4500, 2 * S}},
                 {{S + 3000, 2 * S}},
                 9000,
                 {{0, S, true, 0, -1}, {S, S + 4500, true, -1, 0}, {S + 4500, 2 * S, true, 1, 0}}},
        PlanCase{"LastWithoutEndRunsOn",
                 {From(0)},
                 {{100, 200}},
                 0,
                 {{0, 100, true, 0, -1}, {100, 200, true, 0, 0}, {200, 0, false, 0, -1}}},
        PlanCase{"BothWithoutEnd",
                 {kForEver},
                 {From(100)},
                 0,
                 {{0, 100, true, 0, -1}, {100, 0, false, 0, 0}}},
        // 2,000 s ended by nothing: three pieces of 60,000 delay units, each within one delay;
        // ended by the next stretch, a long one stays whole.
        PlanCase{"LongWithoutNextInEqualPieces",
                 {{0, 2000 * S}},
                 {},
                 0,
                 {{0, 60000 * kDelayUnitTicks, true, 0, -1},
                  {60000 * kDelayUnitTicks, 120000 * kDelayUnitTicks, true, 0, -1},
                  {120000 * kDelayUnitTicks, 2000 * S, true, 0, -1}}},
        PlanCase{"LongEndedByTheNextStaysWhole",
                 {{0, 2000 * S}},
                 {{2000 * S, 2001 * S}},
                 0,
                 {{0, 2000 * S, true, 0, -1}, {2000 * S, 2001 * S, true, -1, 0}}}),
    [](const ::testing::TestParamInfo<PlanCase>& c) { return std::string(c.param.name); });

// Automatic placement over random layouts, checked against a search of every offset: the
// offset keeps the most secondary subtitles clear (the closest to 0 of those, upwards on a
// tie), those keep it, every other one goes to its own nearest clear offset, and one clear
// nowhere to the top of the frame.
TEST(AutoPlacement, MatchesASearchOfEveryOffset) {
  std::mt19937 rng(21);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto area = [&](int frameH) {
    ControlInfo info;
    // The height is at most half the frame and y leaves room for it, so each area starts out
    // inside the frame.
    const int h = any(20, frameH / 2), y = any(0, frameH - h);
    info.X1 = static_cast<int16_t>(any(0, 400));
    info.X2 = static_cast<int16_t>(info.X1 + any(50, 300));
    info.Y1 = static_cast<int16_t>(y);
    info.Y2 = static_cast<int16_t>(y + h - 1);
    return info;
  };
  for (int run = 0; run < 300; ++run) {
    SCOPED_TRACE(run);
    const int frameH = run % 2 ? 480 : 576;
    ExactTimeLine line;
    line.primary.resize(static_cast<size_t>(any(1, 6)));
    line.secondary.resize(static_cast<size_t>(any(1, 8)));
    for (auto* list : {&line.primary, &line.secondary})
      for (ShownSubtitle& s : *list) s.info = area(frameH);
    for (int32_t k = 0; k < static_cast<int32_t>(line.secondary.size()); ++k) {
      // Each secondary subtitle meets zero to two primaries. With none, only the frame's edges
      // limit its offset. Each segment made here names a real primary, so clearAt may index
      // without testing for -1.
      for (int n = any(0, 2); n > 0; --n) {
        ExactSegment g;
        g.secondary = k;
        g.primary = any(0, static_cast<int>(line.primary.size()) - 1);
        line.segments.push_back(g);
      }
    }
    auto clearAt = [&](int32_t k, int o) {
      const ControlInfo& s = line.secondary[static_cast<size_t>(k)].info;
      if (s.Y1 + o < 0 || s.Y2 + o > frameH - 1) return false;
      for (const ExactSegment& g : line.segments) {
        if (g.secondary != k) continue;
        const ControlInfo& p = line.primary[static_cast<size_t>(g.primary)].info;
        const bool apartX = s.X2 < p.X1 || p.X2 < s.X1;
        // Being apart on one axis is enough. Sideways no gap is needed, but vertically the
        // distance must exceed kAutoOffsetGap: a secondary whose bottom row plus the gap equals
        // the primary's top row still counts as covering it.
        const bool apartY = s.Y2 + o + kAutoOffsetGap < p.Y1 || s.Y1 + o > p.Y2 + kAutoOffsetGap;
        if (!apartX && !apartY) return false;
      }
      return true;
    };
    const int n = static_cast<int>(line.secondary.size());
    int most = 0, best = 0;
    // The areas start inside the frame, so a shift of more than its height either way would always
    // push them out; this range misses no usable offset.
    for (int o = -frameH; o <= frameH; ++o) {
      int count = 0;
      for (int32_t k = 0; k < n; ++k) count += clearAt(k, o);
      const bool closer =
          std::abs(o) < std::abs(best) || (std::abs(o) == std::abs(best) && o < best);
      // With most at 0, the first offset that clears anything wins whatever its distance; later
      // ones need a higher count, or the same count closer to 0. On equal distance the smaller
      // offset wins, so -3 beats 3.
      if (count > most || (count == most && count > 0 && closer)) {
        most = count;
        best = o;
      }
    }
    const AutoOffset a = ChooseAutoOffset(line, frameH);
    ASSERT_EQ(a.own.size(), static_cast<size_t>(n));
    EXPECT_EQ(a.clears, most);
    EXPECT_EQ(a.fits, most == n);
    // When no offset clears any subtitle, the choice of the common offset is left unchecked.
    if (most > 0) {
      EXPECT_EQ(a.offset, best);
    }
    EXPECT_EQ(a.clears + a.apart + a.atTop, n);
    int apart = 0, atTop = 0;
    for (int32_t k = 0; k < n; ++k) {
      SCOPED_TRACE(k);
      const int own = a.own[static_cast<size_t>(k)];
      if (clearAt(k, a.offset) && most > 0) {
        EXPECT_EQ(own, a.offset);
        continue;
      }
      int nearest = INT32_MAX;  // none yet
      for (int o = -frameH; o <= frameH; ++o) {
        if (!clearAt(k, o)) continue;
        const int d = std::abs(o - a.offset);
        // The sentinel is tested before subtracting, because INT32_MAX minus a negative offset
        // would overflow.
        const int bestD = nearest == INT32_MAX ? INT32_MAX : std::abs(nearest - a.offset);
        if (d < bestD || (d == bestD && o < nearest)) nearest = o;
      }
      if (nearest == INT32_MAX) {
        // Minus Y1 puts the area's first row on row 0.
        EXPECT_EQ(own, -line.secondary[static_cast<size_t>(k)].info.Y1);
        ++atTop;
      } else {
        EXPECT_EQ(own, nearest);
        ++apart;
      }
    }
    // When all fit, clears equals n, and the sum checked above already leaves 0 for the other two
    // together.
    if (!a.fits) {
      EXPECT_EQ(a.apart, apart);
      EXPECT_EQ(a.atTop, atTop);
    }
  }
}

}  // namespace
}  // namespace tivrano
