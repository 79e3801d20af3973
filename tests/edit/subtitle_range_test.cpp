// --subtitles RANGE: the text read, then laid over a stream's count.

#include <gtest/gtest.h>

#include "edit/subtitle_range.h"

namespace tivrano {
namespace {

struct RangeCase {
  const char* name;
  const char* text;
  // How many subtitles the stream has; the limit for numbers and the end of an open span such as
  // "38-".
  int32_t count;
  std::vector<int32_t> indices;  // expected, from 0
  const char* error;             // a part of the expected error; null when it reads
};

class SubtitleRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SubtitleRangeTest, SelectsOrRefuses) {
  const RangeCase& c = GetParam();
  const SubtitleRanges ranges = ParseSubtitleRanges(c.text);
  SelectedSubtitles chosen;
  // Parsing sees only the text, so "5-41" passes it and fails here, against the count of 40. After
  // a parse error this step is skipped and the parser's message is the one checked.
  if (ranges.ok) chosen = SelectSubtitles(ranges.spans, c.count);
  const std::string error = ranges.ok ? chosen.error : ranges.error;
  if (c.error) {
    // A refusal by either step satisfies the case; the message part shows that it came for the
    // expected reason.
    EXPECT_FALSE(ranges.ok && chosen.ok) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  } else {
    ASSERT_TRUE(ranges.ok && chosen.ok) << error;
    EXPECT_EQ(chosen.indices, c.indices);
  }
}

// Numbers in the text count from 1 and the indices from 0, so "5-8" gives 4 to 7. The result is
// sorted and free of duplicates: in "7-9, 3,1,8" the 8 already lies in 7-9 and appears once, as
// index 7. A space after a comma is accepted, but an empty item is an error.
INSTANTIATE_TEST_SUITE_P(
    Texts, SubtitleRangeTest,
    ::testing::Values(
        RangeCase{"one", "5", 40, {4}, nullptr},
        RangeCase{"span", "5-8", 40, {4, 5, 6, 7}, nullptr},
        RangeCase{"to_the_last", "38-", 40, {37, 38, 39}, nullptr},
        RangeCase{"from_the_first", "-3", 40, {0, 1, 2}, nullptr},
        RangeCase{"list_overlapping_unordered", "7-9, 3,1,8", 40, {0, 2, 6, 7, 8}, nullptr},
        RangeCase{"whole_stream_exactly", "1-40", 40, AllSubtitles(40), nullptr},
        RangeCase{"last_alone", "40", 40, {39}, nullptr},
        RangeCase{"past_the_count", "5-41", 40, {}, "no subtitle 41: the stream has 40"},
        RangeCase{"open_span_past_the_count", "41-", 40, {}, "no subtitle 41"},
        RangeCase{"zero", "0-3", 40, {}, "\"0-3\" is not a subtitle number"},
        RangeCase{"backwards", "9-7", 40, {}, "runs backwards"},
        RangeCase{"empty", "", 40, {}, "empty"},
        RangeCase{"empty_item", "1,,3", 40, {}, "\"\" is not"},
        RangeCase{"dash_alone", "-", 40, {}, "\"-\" is not"},
        RangeCase{"sign", "+3", 40, {}, "\"+3\" is not"},
        RangeCase{"two_dashes", "1-2-3", 40, {}, "\"1-2-3\" is not"},
        RangeCase{"huge", "99999999999", 40, {}, "is not"},
        RangeCase{"words", "first", 40, {}, "\"first\" is not"}),
    [](const ::testing::TestParamInfo<RangeCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tivrano
