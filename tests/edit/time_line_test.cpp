#include "edit/time_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace tivrano {
namespace {

constexpr int64_t S = 90000;  // one second in ticks

struct PlanCase {
  const char* name;
  std::vector<ShownInterval> primary, secondary;
  int64_t snap;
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
    if (got[i].hasEnd) {
      EXPECT_EQ(got[i].end, c.expected[i].end);
    }
    EXPECT_EQ(got[i].primary, c.expected[i].primary);
    EXPECT_EQ(got[i].secondary, c.expected[i].secondary);
  }
}

const ShownInterval kForEver{0, 0, false};
ShownInterval From(int64_t t) { return {t, 0, false}; }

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

}  // namespace
}  // namespace tivrano
