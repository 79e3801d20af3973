#include "stream/timecode.h"

#include <gtest/gtest.h>

#include <string>

namespace tivrano {
namespace {

struct TimecodeCase {
  int64_t ticks;
  const char* text;
};

class TimecodeTextTest : public ::testing::TestWithParam<TimecodeCase> {};

TEST_P(TimecodeTextTest, FormatsTicks) {
  EXPECT_EQ(TimecodeText(GetParam().ticks), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TimecodeTextTest,
    ::testing::Values(TimecodeCase{0, "00:00:00.00"}, TimecodeCase{449, "00:00:00.00"},
                      TimecodeCase{450, "00:00:00.01"},
                      TimecodeCase{89999, "00:00:00.00"},  // hundredths wrap without carrying
                      TimecodeCase{90000, "00:00:01.00"}, TimecodeCase{329883300, "01:01:05.37"},
                      TimecodeCase{648000000, "02:00:00.00"},
                      TimecodeCase{int64_t{324000000} * 100, "100:00:00.00"},
                      TimecodeCase{INT64_MAX, "28467197644:36:48.62"}),
    [](const auto& p) { return "ticks" + std::to_string(p.param.ticks); });

TEST(Timecode, FileNameJoinsFieldsWithPlus) {
  EXPECT_EQ(TimecodeFileName(62 * 90000 + 3 * 900), "00+01+02+03");
}

TEST(Timecode, NegativeStampsGiveATextWithoutFailing) {
  EXPECT_FALSE(TimecodeText(-1).empty());
  EXPECT_FALSE(TimecodeText(INT64_MIN).empty());
}

TEST(Duration, MillisecondsOfDelays) {
  EXPECT_EQ(DurationMs(1), 16);
  EXPECT_EQ(DurationMs(90), 1005);
  EXPECT_EQ(DurationMs(255), 2838);
  EXPECT_EQ(DurationMs(65535), 728171);
}

TEST(Duration, HashDot00Pattern) {
  EXPECT_EQ(FormatHashDot00(0.5), ".50");
  EXPECT_EQ(FormatHashDot00(0.56), ".56");
  EXPECT_EQ(FormatHashDot00(1.116), "1.12");
  EXPECT_EQ(FormatHashDot00(1.005), "1.00");  // as the binary value lies below 1.005
  EXPECT_EQ(FormatHashDot00(2.838), "2.84");
  EXPECT_EQ(FormatHashDot00(-0.001), "-.00");
}

}  // namespace
}  // namespace tivrano
