#include "convert/to_pgs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

// A display set's composition as the bytes say: its time, whether it shows an object and
// whether that is forced.
struct Shown {
  int64_t pts = 0;
  bool object = false;
  bool forced = false;
};

std::vector<Shown> Compositions(const std::vector<uint8_t>& pgs) {
  std::vector<Shown> out;
  for (size_t at = 0; at + 13 <= pgs.size();) {
    const size_t size = size_t{pgs[at + 11]} << 8 | pgs[at + 12];
    if (pgs[at + 10] == 0x16 && at + 13 + 11 <= pgs.size()) {
      const uint8_t* p = pgs.data() + at + 13;
      Shown s;
      s.pts = int64_t{pgs[at + 2]} << 24 | pgs[at + 3] << 16 | pgs[at + 4] << 8 | pgs[at + 5];
      s.object = p[10] > 0;
      s.forced = s.object && size >= 19 && (p[14] & 0x40) != 0;
      out.push_back(s);
    }
    at += 13 + size;
  }
  return out;
}

// Every DVD subtitle keeps its times and forced flag, the refused one too (as one transparent
// pixel), and one without an end stays until the next.
TEST(ConvertToPgs, EverySubtitleKeepsItsTimesAndForcedFlag) {
  SubtitleStore store;
  testing::SpuDescription plain;
  testing::SpuDescription forced = plain;
  forced.forced = true;
  testing::SpuDescription refused = plain;
  refused.withColor = false;  // no SET_COLOR: not shown
  const int64_t starts[] = {90000, 200000, 300000, 400000};
  int k = 0;
  for (const auto& spu : {plain, forced, refused, plain}) {
    Subtitle& s = testing::AddPacket(store, starts[k++], testing::BuildSpu(spu));
    s.end = s.stop.value_or(0);
  }
  store[3].end = 0;  // the last one without an end, as the loader leaves it
  ASSERT_FALSE(store[2].control.Accepted);
  const PgsConversion pgs = ConvertToPgs(store, Palette::Startup(), PgsTarget{});
  ASSERT_TRUE(pgs.ok) << pgs.error;
  const std::vector<Shown> sets = Compositions(pgs.sup);
  // Each shown set with its clearing set 90 stop units later; the last one never cleared.
  const std::vector<Shown> expected = {
      {90000, true, false},  {90000 + 90 * 1000, false, false},
      {200000, true, true},  {200000 + 90 * 1000, false, false},
      {300000, true, false}, {300000 + 90 * 1000, false, false},
      {400000, true, false},
  };
  ASSERT_EQ(sets.size(), expected.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    EXPECT_EQ(sets[i].pts, expected[i].pts) << i;
    EXPECT_EQ(sets[i].object, expected[i].object) << i;
    EXPECT_EQ(sets[i].forced, expected[i].forced) << i;
  }
}

TEST(ConvertToPgs, AnEmptyStoreSaysSo) {
  const PgsConversion pgs = ConvertToPgs(SubtitleStore{}, Palette::Startup(), PgsTarget{});
  EXPECT_FALSE(pgs.ok);
  EXPECT_FALSE(pgs.error.empty());
  EXPECT_TRUE(pgs.sup.empty());
}

}  // namespace
}  // namespace tivrano
