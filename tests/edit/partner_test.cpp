/*
 * Checks which secondary subtitle FindSecondaryPartner picks for a primary one, using stores that
 * hold only times and a count, with no packet bytes.
 */
#include "edit/partner.h"

#include <gtest/gtest.h>

namespace tivrano {
namespace {

// ps and pe are the primary's start and end; expected is an index into secondary, or -1 for no
// partner.
struct PartnerCase {
  const char* name;
  int64_t ps, pe;
  std::vector<std::pair<int64_t, int64_t>> secondary;
  int32_t expected;
};

class Partner : public ::testing::TestWithParam<PartnerCase> {};

TEST_P(Partner, ChoosesTheLongerOverlap) {
  const auto& c = GetParam();
  SubtitleStore prim;
  auto timed = [](int64_t start, int64_t end) {
    Subtitle s;
    s.start = start;
    s.end = end;
    return s;
  };
  prim.counted = 1;
  prim.subtitles = {timed(c.ps, c.pe)};
  SubtitleStore sec;
  // counted is set by hand to match the list, since no loader runs here.
  sec.counted = static_cast<int32_t>(c.secondary.size());
  for (auto [s, e] : c.secondary) sec.subtitles.push_back(timed(s, e));
  EXPECT_EQ(FindSecondaryPartner(0, prim, sec), c.expected);
}

// In the first case the overlaps are 1000 and 3500 ticks, so index 2 wins. A secondary ending
// exactly at the primary's start, or starting at its end, does not overlap.
INSTANTIATE_TEST_SUITE_P(
    Cases, Partner,
    ::testing::Values(
        PartnerCase{
            "secondCandidateOverlapsLonger", 1000, 5000, {{0, 900}, {900, 2000}, {1500, 6000}}, 2},
        PartnerCase{"equalOverlapsGoToTheLater", 1000, 3000, {{0, 2000}, {2000, 4000}}, 1},
        PartnerCase{"allEndBefore", 1000, 5000, {{0, 500}, {500, 1000}}, -1},
        PartnerCase{"bothStartAtOrAfterTheEnd", 1000, 5000, {{5000, 6000}, {7000, 8000}}, -1},
        PartnerCase{"lastPrimaryWithoutEnd", 1000, 0, {{0, 2000}, {2000, 100000000}}, -1},
        PartnerCase{"singleCandidate", 1000, 5000, {{0, 100001000}}, 0},
        PartnerCase{"noSecondary", 1000, 5000, {}, -1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Partner, OutOfRangePrimaryIndex) {
  SubtitleStore prim;
  SubtitleStore sec;
  EXPECT_EQ(FindSecondaryPartner(3, prim, sec), -1);
}

}  // namespace
}  // namespace tivrano
