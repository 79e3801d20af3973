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
                      // Rounded to hundredths before the split: the carry reaches the seconds,
                      // the minutes and the hours.
                      TimecodeCase{89999, "00:00:01.00"}, TimecodeCase{90000, "00:00:01.00"},
                      TimecodeCase{359700, "00:00:04.00"}, TimecodeCase{5399999, "00:01:00.00"},
                      TimecodeCase{323999600, "01:00:00.00"}, TimecodeCase{89549, "00:00:00.99"},
                      TimecodeCase{329883300, "01:01:05.37"},
                      TimecodeCase{648000000, "02:00:00.00"},
                      TimecodeCase{int64_t{324000000} * 100, "100:00:00.00"},
                      TimecodeCase{INT64_MAX, "28467197644:36:48.62"}),
    [](const auto& p) { return "ticks" + std::to_string(p.param.ticks); });

TEST(Timecode, FileNameJoinsFieldsWithPlus) {
  EXPECT_EQ(TimecodeFileName(62 * 90000 + 3 * 900), "00+01+02+03");
  // Two starts 0.996 s apart must not share a picture name.
  EXPECT_EQ(TimecodeFileName(0), "00+00+00+00");
  EXPECT_EQ(TimecodeFileName(89640), "00+00+01+00");
}

// A negative stamp (a damaged file, a shift past zero) is the time before zero with a minus
// sign, rounded as the positive ones are; the PNG names keep counting back from zero.
TEST(Timecode, NegativeStampsShowASign) {
  EXPECT_EQ(TimecodeText(-1), "00:00:00.00");  // rounds to zero
  EXPECT_EQ(TimecodeText(-450), "00:00:00.00");
  EXPECT_EQ(TimecodeText(-451), "-00:00:00.01");
  EXPECT_EQ(TimecodeText(-90000), "-00:00:01.00");
  EXPECT_EQ(TimecodeText(-(9 * 90000 + 87 * 900)), "-00:00:09.87");
  EXPECT_EQ(TimecodeText(-(3 * 3600 + 2 * 60 + 1) * int64_t{90000}), "-03:02:01.00");
  EXPECT_EQ(TimecodeText(INT64_MIN), "-28467197644:36:48.62");
  EXPECT_EQ(TimecodeFileName(-451), "-1+59+59+99");
}

TEST(Duration, MillisecondsOfDelays) {
  EXPECT_EQ(DurationMs(1), 16);
  EXPECT_EQ(DurationMs(90), 1005);
  EXPECT_EQ(DurationMs(255), 2838);
  EXPECT_EQ(DurationMs(65535), 728171);
}

TEST(Duration, HashDot00Pattern) {
  EXPECT_EQ(FormatHashDot00(0.5), ".50");
  EXPECT_EQ(FormatHashDot00(1.116), "1.12");
  EXPECT_EQ(FormatHashDot00(1.005), "1.00");  // as the binary value lies below 1.005
  EXPECT_EQ(FormatHashDot00(-0.001), "-.00");
}

TEST(Duration, SecondsFromWholeMilliseconds) {
  EXPECT_EQ(SecondsText(500), ".50");
  EXPECT_EQ(SecondsText(560), ".56");
  EXPECT_EQ(SecondsText(1116), "1.12");
  EXPECT_EQ(SecondsText(1005), "1.01");  // a binary double of 1.005 would round down
  EXPECT_EQ(SecondsText(1004), "1.00");
  EXPECT_EQ(SecondsText(2838), "2.84");
  EXPECT_EQ(SecondsText(728171), "728.17");
  EXPECT_EQ(SecondsText(-1), "-.00");  // the report's value when no subtitle had a duration
}

}  // namespace
}  // namespace tivrano
