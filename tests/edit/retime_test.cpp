// Retime over a DVD and a PGS stream: the times each step gives, the refusals that name the
// subtitle, and that only the bytes that hold times change.

#include <gtest/gtest.h>

#include "edit/retime.h"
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

// Cannot be confused with a real stop, since the times in these tables are not negative.
constexpr int64_t kNone = -1;  // no stop of its own

// Times in ticks of 1/90000 s. Equality and the stream operator let EXPECT_EQ compare whole
// vectors of them and print readable values on a mismatch.
struct Times {
  int64_t start, stop;
  bool operator==(const Times& o) const { return start == o.start && stop == o.stop; }
};
std::ostream& operator<<(std::ostream& os, const Times& t) {
  return os << "{" << t.start << ", " << t.stop << "}";
}

// Loads an image from memory, for the DVD and the PGS tests alike. It returns a value, so it can
// only use EXPECT: a failed load marks the test as failed but does not end it here.
SubtitleStore Loaded(std::vector<uint8_t> image) {
  SubtitleStore s;
  ScriptedInteraction ui;
  LoadHooks hooks;
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  hooks.otherKinds = true;
  EXPECT_TRUE(LoadPrimaryImage(std::move(image), s, ui, hooks).Loaded());
  return s;
}

// 1 s at 1 s, 2 s at 3 s (into the next), 0.2 s at 4.5 s, and one without a stop at 10 s.
std::vector<uint8_t> DvdStream() {
  std::vector<uint8_t> file;
  // Start in ticks, then the stop delay in units of 1000 ticks. The second runs from 270000 to
  // 270000 + 180 * 1000 = 450000, past the third's start at 405000, which is the overlap that the
  // fix_overlaps case trims. A delay of 0 yields a subtitle without a stop.
  const std::pair<int64_t, uint16_t> packets[] = {
      {90000, 90}, {270000, 180}, {405000, 18}, {900000, 0}};
  for (const auto& [start, delay] : packets) {
    SpuDescription d;
    d.stopDelay = delay;
    Append(file, BuildPacket(start, BuildSpu(d)));
  }
  return file;
}

std::vector<Times> TimesOf(const SubtitleStore& s) {
  std::vector<Times> t;
  for (int32_t i = 0; i < s.Count(); ++i) t.push_back({s[i].start, s[i].stop.value_or(kNone)});
  return t;
}

// For a case with an error, want is left empty and is not looked at.
struct RetimeCase {
  const char* name;
  Retiming retiming;  // an empty selection stands for every subtitle
  std::vector<Times> want;
  const char* error;  // part of the refusal; null when it retimes
};

// Like the helpers below, sets one step of a default Retiming, so that a case exercises that step
// alone. An empty selection is widened to all subtitles by the parameterized test, not here; other
// callers pass theirs. Examples: -135000 takes the first start from 90000 to -45000, half a second
// below zero; 2^33 added to 900000 gives 26:30:53.72.
Retiming Shifted(int64_t ticks, SubtitleSelection only = {}) {
  Retiming r;
  r.shift = ticks;
  r.selection = std::move(only);
  return r;
}
// Times scale by from / to. For 25 to 24000/1001, 90000 becomes 93843.75, rounded to 93844. For
// 1000 to 1, the first subtitle's 90000 ticks become 90000000, or 90000 delay units, more than the
// 65535 that a 16-bit delay holds.
Retiming Fps(FrameRate from, FrameRate to) {
  Retiming r;
  r.fps = std::array<FrameRate, 2>{from, to};
  return r;
}
// A sync point is a subtitle's index from 0 and the start it shall get; the rest follow on the
// line through both. Moving starts 90000 to 180000 and 405000 to 585000 stretches by 9/7, so
// 270000 becomes 180000 + 180000 * 9/7 = 411429. Two points on one subtitle give no line and are
// refused.
Retiming Synced(SyncPoint a, SyncPoint b) {
  Retiming r;
  r.sync = std::array<SyncPoint, 2>{a, b};
  return r;
}
// Takes milliseconds, 90 ticks each: 500 gives 45000, so the third stops at 405000 + 45000 =
// 450000. The next start is the ceiling: 3000 ms would take the first to 360000, but it ends at
// 270000.
Retiming Lengthened(int64_t ms, SubtitleSelection only = {}) {
  Retiming r;
  r.minDuration = ms * 90;
  r.selection = std::move(only);
  return r;
}
// The stop is a point in the stream, not a duration. 225400 for a start of 90000 is 135.4 units,
// rounded to 135, so the stop becomes 225000. It may pass the next start, but one equal to the own
// start is refused.
Retiming Stopped(int64_t ticks, SubtitleSelection only) {
  Retiming r;
  r.stop = ticks;
  r.selection = std::move(only);
  return r;
}
Retiming OverlapsFixed() {
  Retiming r;
  r.fixOverlaps = true;
  return r;
}

class DvdRetime : public ::testing::TestWithParam<RetimeCase> {};

TEST_P(DvdRetime, GivesTheTimesOrRefuses) {
  const RetimeCase& c = GetParam();
  SubtitleStore store = Loaded(DvdStream());
  const std::vector<uint8_t> before = store.bytes.ToVector();
  Retiming r = c.retiming;
  // The table is built before any store exists, so the count needed to name every subtitle is
  // known only here.
  if (r.selection.empty()) r.selection = AllSubtitles(store.Count());
  const RetimeResult result = Retime(store, r);
  // A refusal must leave every byte as it was, so the image is compared with the copy taken before
  // Retime.
  if (c.error) {
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_EQ(store.bytes, before);
    return;
  }
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(TimesOf(store), c.want);
}

// Stops lie on whole delay units (1000 ticks) after the start: a mapped stop is rounded there.
INSTANTIATE_TEST_SUITE_P(
    Steps, DvdRetime,
    ::testing::Values(
        RetimeCase{"shift_all",
                   Shifted(135000),
                   {{225000, 315000}, {405000, 585000}, {540000, 558000}, {1035000, kNone}},
                   nullptr},
        RetimeCase{"shift_back_from_the_second",
                   Shifted(-45000, {1, 2, 3}),
                   {{90000, 180000}, {225000, 405000}, {360000, 378000}, {855000, kNone}},
                   nullptr},
        RetimeCase{"pal_to_film",
                   Fps({25, 1}, {24000, 1001}),
                   {{93844, 187844}, {281531, 469531}, {422297, 441297}, {938438, kNone}},
                   nullptr},
        RetimeCase{"sync_through_two_starts",
                   Synced({0, 180000}, {2, 585000}),
                   {{180000, 296000}, {411429, 642429}, {585000, 608000}, {1221429, kNone}},
                   nullptr},
        RetimeCase{"lengthen_short_ones",
                   Lengthened(500),
                   {{90000, 180000}, {270000, 450000}, {405000, 450000}, {900000, kNone}},
                   nullptr},
        RetimeCase{"lengthen_up_to_the_next_start",
                   Lengthened(3000, {0}),
                   {{90000, 270000}, {270000, 450000}, {405000, 423000}, {900000, kNone}},
                   nullptr},
        RetimeCase{"fix_overlaps",
                   OverlapsFixed(),
                   {{90000, 180000}, {270000, 405000}, {405000, 423000}, {900000, kNone}},
                   nullptr},
        // An end typed in the list: rounded to the unit; one without a stop keeps none.
        RetimeCase{"stop_set",
                   Stopped(225400, {0, 3}),
                   {{90000, 225000}, {270000, 450000}, {405000, 423000}, {900000, kNone}},
                   nullptr},
        RetimeCase{"stop_set_past_the_next_start",
                   Stopped(500000, {1}),
                   {{90000, 180000}, {270000, 500000}, {405000, 423000}, {900000, kNone}},
                   nullptr},
        RetimeCase{"stop_at_the_start", Stopped(270000, {1}), {}, "subtitle 2 would stop at"},
        RetimeCase{"below_zero", Shifted(-135000), {}, "subtitle 1 would start at -00:00:00.50"},
        RetimeCase{"past_the_limit",
                   Shifted(int64_t{1} << 33, {3}),
                   {},
                   "subtitle 4 would start at 26:30:53.72"},
        RetimeCase{"out_of_order",
                   Shifted(270000, {0}),
                   {},
                   "subtitle 1 would start at 00:00:04.00 (360000 ticks), after subtitle 2"},
        RetimeCase{"longer_than_a_delay_holds",
                   Fps({1000, 1}, {1, 1}),
                   {},
                   "subtitle 1 would last 00:16:40.00, longer than a DVD stop delay holds"},
        RetimeCase{"sync_points_at_one_time", Synced({1, 0}, {1, 90000}), {}, "sync points"}),
    [](const ::testing::TestParamInfo<RetimeCase>& c) { return std::string(c.param.name); });

// The file offsets where two images differ.
std::vector<size_t> Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Stops at the end of the shorter image, so a change of length does not show up here.
  std::vector<size_t> d;
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
    if (a[k] != b[k]) d.push_back(k);
  }
  return d;
}

TEST(DvdRetime, ShiftChangesOnlyTheTimeStamps) {
  SubtitleStore store = Loaded(DvdStream());
  // Keeps the offsets and bytes from before the edit, to compare with and to locate each packet.
  const SubtitleStore old = store;
  // The delay counts from the start, so moving start and stop together leaves it alone, even
  // though 44444 is not a whole number of delay units.
  ASSERT_TRUE(Retime(store, Shifted(-44444, AllSubtitles(store.Count()))).ok);
  ASSERT_EQ(store.bytes.size(), old.bytes.size());
  for (const size_t k : Differences(old.bytes.ToVector(), store.bytes.ToVector())) {
    bool inStamp = false;
    for (int32_t i = 0; i < old.Count(); ++i) {
      const auto at = static_cast<size_t>(old[i].packet.offset);
      // Only bytes 2 to 9 of a packet's header may change; a change in the body, where the delay
      // lies, fails the test.
      inStamp = inStamp || (k >= at + 2 && k < at + 10);
    }
    EXPECT_TRUE(inStamp) << "byte " << k << " changed";
  }
  EXPECT_EQ(store[3].start, 900000 - 44444);
}

// A stop changed alone rewrites the last sequence's delay and nothing else.
TEST(DvdRetime, LengtheningRewritesTheStopDelayOnly) {
  SubtitleStore store = Loaded(DvdStream());
  const SubtitleStore old = store;
  ASSERT_TRUE(Retime(store, Lengthened(500, {2})).ok);
  const auto diff = Differences(old.bytes.ToVector(), store.bytes.ToVector());
  // Without this the loop below would pass on an edit that changed nothing.
  ASSERT_FALSE(diff.empty());
  // The range is the third packet's whole body, up to the next packet. The check of Delay after
  // the loop pins the value itself: 18 units become 45, that is 500 ms.
  for (const size_t k : diff) {
    EXPECT_GE(k, static_cast<size_t>(old[2].packet.bodyOffset)) << k;
    EXPECT_LT(k, static_cast<size_t>(old[3].packet.offset)) << k;
  }
  EXPECT_EQ(store[2].control.Delay, 45);
}

using testing::PgsPlace;
using testing::PgsStreamBuilder;

// Two subtitles, each with its clearing set, and a third replaced by a fourth without one.
std::vector<uint8_t> PgsStream() {
  const auto& palette = testing::SamplePgsPalette();
  // Another seed for each subtitle gives it a picture of its own.
  const auto shown = [](unsigned seed) {
    return std::vector<std::pair<testing::PgsPlacement, testing::PgsBitmap>>{
        {PgsPlace(0, 0, 100, 900), testing::BandedBitmap(40, 12, seed)}};
  };
  PgsStreamBuilder b;
  b.Show(90000, shown(1), palette).Clear(180000);
  b.Show(270000, shown(2), palette).Clear(360000);
  // No clearing set lies between these two, so the third's stop is the fourth's start, 540000.
  b.Show(450000, shown(3), palette).Show(540000, shown(4), palette).Clear(630000);
  return b.Bytes();
}

TEST(PgsRetime, MovesEverySegmentOfTheSetsAndTheirClearingSets) {
  SubtitleStore store = Loaded(PgsStream());
  ASSERT_EQ(store.Count(), 4);
  const SubtitleStore old = store;
  // The first is not chosen, so its clearing set at 180000 must stay too. The third's stop and the
  // fourth's start are one and the same set, and both become 585000.
  ASSERT_TRUE(Retime(store, Shifted(45000, {1, 2, 3})).ok);
  EXPECT_EQ(
      TimesOf(store),
      (std::vector<Times>{{90000, 180000}, {315000, 405000}, {495000, 585000}, {585000, 675000}}));
  // Only PTS bytes of segments changed (the builder writes a DTS of 0, which stays).
  const std::vector<uint8_t> a = old.bytes.ToVector(), b = store.bytes.ToVector();
  std::vector<bool> pts(a.size(), false);
  // Walks the segments: a 13-byte header whose last two bytes hold the payload length, high byte
  // first, so the next one begins 13 plus that length further on. Bytes 2 to 5 of the header are
  // the PTS.
  for (size_t at = 0; at + 13 <= a.size(); at += 13 + (a[at + 11] << 8 | a[at + 12])) {
    for (size_t k = 2; k < 6; ++k) pts[at + k] = true;
  }
  for (const size_t k : Differences(a, b)) EXPECT_TRUE(pts[k]) << "byte " << k << " changed";
}

TEST(PgsRetime, RefusesTimesPastThirtyTwoBits) {
  SubtitleStore store = Loaded(PgsStream());
  // The starts still fit: 540000 becomes 2^32 - 60000. Only the fourth's stop goes too far, 630000
  // becoming 2^32 + 30000, so the refusal must look at stops as well as starts.
  const RetimeResult r = Retime(store, Shifted((int64_t{1} << 32) - 600000, {2, 3}));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("subtitle 4 would stop"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("PGS time stamps hold 0 to"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace tivrano
