// The correction rules per language: each row a confusion Tesseract makes and its fix, or a
// real word the rules must leave as it is.

#include "ocr/corrections.h"

#include <gtest/gtest.h>

#include <string>

namespace tivrano::ocr {
namespace {

struct Row {
  const char* language;
  const char* read;
  const char* corrected;
};

class CorrectLineTest : public testing::TestWithParam<Row> {};

TEST_P(CorrectLineTest, FixesConfusionsAndKeepsWords) {
  EXPECT_EQ(CorrectLine(GetParam().read, GetParam().language), GetParam().corrected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CorrectLineTest,
    testing::Values(
        // l and I, the bar
        Row{"eng", "l waited for you.", "I waited for you."},
        Row{"eng", "| waited, and then | left.", "I waited, and then I left."},
        Row{"eng", "lt's late, l'm tired.", "It's late, I'm tired."},
        Row{"eng", "|t's late.", "It's late."}, Row{"eng", "THE FlLM", "THE FILM"},
        Row{"eng", "a gIass of miIk", "a glass of milk"},
        Row{"deu", "|ch weiß es nicht.", "Ich weiß es nicht."},
        Row{"fra", "|'homme est là.", "l'homme est là."},
        Row{"fra", "|l est parti.", "Il est parti."},
        // 0 and O
        Row{"eng", "g0od night", "good night"}, Row{"eng", "the F0X", "the FOX"},
        Row{"eng", "at 1O:3O", "at 10:30"}, Row{"deu", "um 2O Uhr", "um 20 Uhr"},
        // the ellipsis, quotes and apostrophes
        Row{"eng", "Wait\xE2\x80\xA6 what?", "Wait... what?"},
        Row{"fra", "Attends... quoi ?", "Attends\xE2\x80\xA6 quoi ?"},
        Row{"eng", "don\xE2\x80\x99t say \xE2\x80\x9Cno\xE2\x80\x9D", "don't say \"no\""},
        Row{"eng", "it`s", "it's"},
        Row{"deu", ",,Komm her\xE2\x80\x9C, sagte er.",
            "\xE2\x80\x9EKomm her\xE2\x80\x9C, sagte er."},
        Row{"fra", "<< Viens ! >>", "\xC2\xAB Viens ! \xC2\xBB"},
        // the dialogue dash
        Row{"eng", "\xE2\x80\x94 Who's there?", "- Who's there?"},
        Row{"deu", "\xE2\x80\x93Wer ist da?", "-Wer ist da?"},
        Row{"fra", "_ Qui est là ?", "- Qui est là ?"},
        // real words left as they are
        Row{"eng", "Isle of Islay, all in all", "Isle of Islay, all in all"},
        Row{"eng", "OK, 100% at 10:30 in 2000", "OK, 100% at 10:30 in 2000"},
        Row{"eng", "H2O and CO2 in Oslo", "H2O and CO2 in Oslo"},
        Row{"eng", "I'll call LOL at 0800", "I'll call LOL at 0800"},
        Row{"fra", "Il l'a dit, elle l'a lu.", "Il l'a dit, elle l'a lu."},
        Row{"deu", "Im Ill liegt ein Boot.", "Im Ill liegt ein Boot."}, Row{"fra", "l", "l"},
        Row{"deu", "- Wer?", "- Wer?"}));

}  // namespace
}  // namespace tivrano::ocr
