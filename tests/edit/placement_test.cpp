// The move and crop edits on a store, as the window will run them: only the chosen subtitles
// move, the store stays whole when one cannot be placed, and the control is parsed again.

#include "edit/placement.h"

#include <gtest/gtest.h>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::AddPacket;
using testing::BuildSpu;
using testing::SpuDescription;

// Three subtitles of 20x4 at x 100 and rows 400, 500 and 560 of a 720x576 frame; the last one
// (when wide) is 700 wide.
SubtitleStore Stream(bool wideLast) {
  SubtitleStore store;
  for (const int y : {400, 500, 560}) {
    SpuDescription d;
    d.y1 = y;
    d.y2 = y + 3;
    if (wideLast && y == 560) d.x2 = d.x1 + 699;
    AddPacket(store, y * 1000, BuildSpu(d));
  }
  return store;
}

TEST(Placement, MovesTheChosenOnlyAndParsesThemAgain) {
  SubtitleStore store = Stream(false);
  const PlacementResult r =
      MoveSubtitles(store, {1, 2}, {MoveRequest::Kind::By, 5, 20}, PlacementFrame{720, 576});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.moved, 2);
  EXPECT_EQ(r.clamped, 1);  // 560 + 20 would reach past row 575
  EXPECT_EQ(store[0].X(), 100);
  EXPECT_EQ(store[0].Y(), 400);
  EXPECT_EQ(store[1].X(), 105);
  EXPECT_EQ(store[1].Y(), 520);
  EXPECT_EQ(store[2].Y(), 572);
  EXPECT_EQ(store[2].Height(), 4);
}

TEST(Placement, RefusalLeavesTheStoreAsItWas) {
  for (const bool crop : {false, true}) {
    SCOPED_TRACE(crop ? "crop" : "move");
    SubtitleStore store = Stream(true);
    const FileImage before = store.bytes;
    const PlacementResult r =
        crop ? CropFrame(store, {0, 0, 600, 576}, PlacementFrame{720, 576})
             : MoveSubtitles(store, {}, {MoveRequest::Kind::By, 0, 10}, PlacementFrame{680, 576});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("subtitle 3 (700x4) does not fit"), std::string::npos) << r.error;
    EXPECT_TRUE(store.bytes == before);
    EXPECT_EQ(store[0].Y(), 400);
  }
}

// The command line's --into-picture and the window's Move… read a film's ratio the same way,
// in the C locale's form whatever the user's locale is.
TEST(Placement, AspectRatiosAsTheUserWritesThem) {
  struct Case {
    const char* text;
    double ratio;  // 0: refused
  };
  const Case cases[] = {
      {"2.35", 2.35}, {"2.35:1", 2.35}, {"16:9", 16.0 / 9}, {" 2.39 ", 2.39}, {"1", 1.0},
      {"0.5", 0},     {"16:0", 0},      {"1:2:3", 0},       {"2,35", 0},      {"abc", 0},
      {"", 0},        {"2.35x", 0},     {"-2.35", 0},       {"1000", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> r = ParseAspectRatio(c.text);
    if (c.ratio == 0) {
      EXPECT_FALSE(r.has_value());
    } else {
      ASSERT_TRUE(r.has_value());
      EXPECT_DOUBLE_EQ(*r, c.ratio);
    }
  }
}

}  // namespace
}  // namespace tivrano
