// The forced flag's edit on a store, as the window will run it: the model's flag follows the
// patched start commands, and a range touches only its subtitles.

#include "edit/forced_flag.h"

#include <gtest/gtest.h>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::AddPacket;
using testing::BuildSpu;
using testing::SpuDescription;

TEST(ForcedFlag, TheModelFollowsTheStartCommand) {
  SubtitleStore store;
  for (const bool forced : {false, true, false}) {
    SpuDescription d;
    d.forced = forced;
    AddPacket(store, 90000, BuildSpu(d));
  }
  ForcedResult r = SetForced(store, {0, 1}, true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.already, 1);
  for (const auto& [i, forced] : {std::pair{0, true}, {1, true}, {2, false}}) {
    EXPECT_EQ(store[i].forced, forced) << i;
    EXPECT_EQ(store[i].control.Forced, forced) << i;
  }
  r = SetForced(store, ForcedSubtitles(store, true), false);
  EXPECT_EQ(r.changed, 2);
  EXPECT_TRUE(ForcedSubtitles(store, true).empty());
}

}  // namespace
}  // namespace tivrano
