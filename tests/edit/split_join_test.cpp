// Streams cut and joined by whole subtitles: which ones are kept, their times, their bytes
// unchanged, and the PGS display sets that cannot stand alone.

#include <gtest/gtest.h>

#include "edit/split_join.h"
#include "pgs_builder.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::Append;
using testing::BuildPacket;
using testing::BuildSpu;
using testing::SpuDescription;

// The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
// After a failed load the caller therefore still runs, with whatever the store holds.
SubtitleStore Loaded(std::vector<uint8_t> image) {
  SubtitleStore s;
  std::string error;
  EXPECT_TRUE(ReadEditedImage(std::move(image), s, error)) << error;
  return s;
}

// Subtitles at 1, 3, 5 and 7 s, each 1 s long and of its own area.
std::vector<uint8_t> DvdStream(int64_t first = 90000) {
  std::vector<uint8_t> file;
  for (int k = 0; k < 4; ++k) {
    SpuDescription d;
    // X1 doubles as the subtitle's identity: 100, 110, 120, 130 for k = 0 to 3. The cut test turns
    // it back into an index, so the two formulas must change together.
    d.x1 = 100 + 10 * k;
    Append(file, BuildPacket(first + k * 180000, BuildSpu(d)));
  }
  return file;
}

std::vector<int64_t> Starts(const SubtitleStore& s) {
  std::vector<int64_t> t;
  for (int32_t i = 0; i < s.Count(); ++i) t.push_back(s[i].start);
  return t;
}

struct CutCase {
  const char* name;
  CutSpan span;
  std::vector<int64_t> starts;
  std::vector<int16_t> areas;  // X1 of each kept subtitle: which ones they are
  // Null when the cut must succeed; otherwise a part of the expected message, and the two lists
  // above go unread.
  const char* error;
};

class DvdCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(DvdCut, KeepsTheSubtitlesThatStartInTheSpan) {
  const CutCase& c = GetParam();
  SubtitleStore store = Loaded(DvdStream());
  // CutStream edits the store in place, so this copy is the only record of the original bytes and
  // packet offsets to compare with.
  const SubtitleStore old = store;
  const StreamEditResult r = CutStream(store, c.span);
  if (c.error) {
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    // A refused cut must leave the store's bytes exactly as they were loaded.
    EXPECT_EQ(store.bytes, old.bytes);
    return;
  }
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Starts(store), c.starts);
  ASSERT_EQ(store.Count(), static_cast<int32_t>(c.areas.size()));
  for (int32_t i = 0; i < store.Count(); ++i) {
    EXPECT_EQ(store[i].X(), c.areas[static_cast<size_t>(i)]);
    EXPECT_EQ(store[i].stop, store[i].start + 90000);  // its whole length, past --to too
    // Every byte but the time stamp as it was.
    const int32_t was = (c.areas[static_cast<size_t>(i)] - 100) / 10;
    // The comparison starts ten bytes into each packet, past the time stamp that a rebased cut
    // changes, and covers spuSize bytes. The offsets differ between the two stores, because
    // dropped subtitles shift the later packets.
    const ByteSpan a = store.bytes.Span(store[i].packet.offset + 10, 10 + store[i].packet.spuSize);
    const ByteSpan b = old.bytes.Span(old[was].packet.offset + 10, 10 + old[was].packet.spuSize);
    EXPECT_TRUE(std::equal(a.data, a.data + store[i].packet.spuSize, b.data));
  }
}

// The stream starts subtitles at 90000, 270000, 450000 and 630000. A span of 180000 to 540000
// takes the middle two; with the flag false the span's start is subtracted, giving 90000 and
// 270000, and with true they keep their times. The end is exclusive: a start of exactly 450000 is
// left out when the span ends there. Without an end the span runs to the last subtitle, here
// 630000 - 630000 = 0.
INSTANTIATE_TEST_SUITE_P(
    Spans, DvdCut,
    ::testing::Values(
        CutCase{"rebased", {180000, 540000, false}, {90000, 270000}, {110, 120}, nullptr},
        CutCase{"own_times", {180000, 540000, true}, {270000, 450000}, {110, 120}, nullptr},
        CutCase{"start_on_to_is_left_out", {0, 450000, true}, {90000, 270000}, {100, 110}, nullptr},
        CutCase{"to_the_end", {630000, std::nullopt, false}, {0}, {130}, nullptr},
        CutCase{"nothing_in_the_span",
                {720000, 810000, false},
                {},
                {},
                "no subtitle starts between 00:00:08.00 and 00:00:09.00"}),
    [](const ::testing::TestParamInfo<CutCase>& c) { return std::string(c.param.name); });

TEST(Join, PlacesTheSecondStreamAfterTheFirst) {
  struct Case {
    const char* name;
    int64_t secondFirst;  // where the second stream's first subtitle starts
    // With a gap, the second stream's first subtitle lands that far after the first stream's end:
    // 720000 + 45000 = 765000. Without one it keeps its own times, which is allowed from 720000 on
    // and refused at 630000, where the streams would overlap.
    std::optional<int64_t> gap;
    int64_t want;  // where it lands; -1: refused
  };
  // The first stream's last subtitle ends at 8 s (720000).
  const Case cases[] = {{"gap", 90000, 45000, 765000},
                        {"no_gap", 90000, 0, 720000},
                        {"own_times", 900000, std::nullopt, 900000},
                        {"own_times_right_after", 720000, std::nullopt, 720000},
                        {"overlap_without_gap", 630000, std::nullopt, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubtitleStore a = Loaded(DvdStream());
    const StreamEditResult r = JoinStreams(a, Loaded(DvdStream(c.secondFirst)), c.gap);
    if (c.want < 0) {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.error.find("give --gap"), std::string::npos) << r.error;
      // A refused join must not leave part of the second stream behind.
      EXPECT_EQ(a.Count(), 4);
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(a.Count(), 8);
    EXPECT_EQ(a[3].start, 630000);
    EXPECT_EQ(a[4].start, c.want);
    // The whole second stream moves by one offset, so its last subtitle stays 3 * 180000 after its
    // first.
    EXPECT_EQ(a[7].start, c.want + 3 * 180000);
    EXPECT_EQ(a[4].X(), 100);
  }
}

using testing::PgsPlace;

// The seed changes only the bitmap; the placement is the same for each caller.
std::vector<std::pair<testing::PgsPlacement, testing::PgsBitmap>> Shown(unsigned seed) {
  return {{PgsPlace(0, 0, 100, 900), testing::BandedBitmap(40, 12, seed)}};
}

TEST(Join, RefusesStreamsOfOtherKindsOrFrames) {
  testing::PgsStreamBuilder hd(1920, 1080), small(1280, 720);
  hd.Show(90000, Shown(1), testing::SamplePgsPalette()).Clear(180000);
  small.Show(90000, Shown(1), testing::SamplePgsPalette()).Clear(180000);
  SubtitleStore dvd = Loaded(DvdStream());
  // The gap of 0 rules out the refusal for overlapping times, which leaves the difference in kind
  // as the reason. The same holds for the frame check below.
  EXPECT_FALSE(JoinStreams(dvd, Loaded(hd.Bytes()), 0).ok);
  SubtitleStore pgs = Loaded(hd.Bytes());
  const StreamEditResult r = JoinStreams(pgs, Loaded(small.Bytes()), 0);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("one frame"), std::string::npos) << r.error;
  EXPECT_EQ(pgs.Count(), 1);
  SubtitleStore twice = Loaded(hd.Bytes());
  // The counterpart of the refusals: equal kind and frame join. The first stream ends at 180000,
  // so a gap of 90000 puts the second one's subtitle at 270000, and its length of 90000 ends it at
  // 360000.
  ASSERT_TRUE(JoinStreams(twice, Loaded(hd.Bytes()), 90000).ok);
  EXPECT_EQ(Starts(twice), (std::vector<int64_t>{90000, 270000}));
  EXPECT_EQ(twice[1].stop, 360000);
}

// 1 s at 1 s; at 3 s one replaced by a palette change at 4 s, cleared at 5 s.
std::vector<uint8_t> PgsStream() {
  testing::PgsStreamBuilder b;
  const auto& palette = testing::SamplePgsPalette();
  b.Show(90000, Shown(1), palette).Clear(180000);
  b.Show(270000, Shown(2), palette);
  std::vector<testing::PgsEntry> faded = palette;
  for (auto& e : faded) e.a /= 2;
  // This set brings a new palette but no bitmap, so it can only show the objects sent at 270000.
  // It also ends the subtitle before it, which gives three subtitles: 90000 to 180000, 270000 to
  // 360000 and 360000 to 450000.
  b.Composition(360000, 0x00, {PgsPlace(0, 0, 100, 900)}, 0, true)
      .Palette(360000, 0, 1, faded)
      .End(360000);
  b.Clear(450000);
  return b.Bytes();
}

TEST(PgsKeep, APaletteChangeNeedsTheSetItChanges) {
  SubtitleStore store = Loaded(PgsStream());
  ASSERT_EQ(store.Count(), 3);
  SubtitleStore alone = store;
  // Indices count from 0 while the message counts from 1: keeping 0 and 2 drops index 1, named as
  // subtitle 2, whose objects subtitle 3 needs.
  const StreamEditResult r = KeepSubtitles(alone, {0, 2});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("subtitle 3 shows objects of the display set of subtitle 2"),
            std::string::npos)
      << r.error;
  EXPECT_EQ(alone.Count(), 3);
}

// Kept without the palette change that took it off, subtitle 2 gets a set that clears it.
TEST(PgsKeep, ASubtitleEndedByTheNextGetsItsOwnClearingSet) {
  SubtitleStore store = Loaded(PgsStream());
  ASSERT_TRUE(KeepSubtitles(store, {1}).ok);
  ASSERT_EQ(store.Count(), 1);
  // Keeping does not rebase: the subtitle stays at 270000 although it is now the first.
  EXPECT_EQ(store[0].start, 270000);
  EXPECT_EQ(store[0].stop, 360000);
}

}  // namespace
}  // namespace tivrano
