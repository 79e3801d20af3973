#include "edit/assignment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/scripted_interaction.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::Append;
using testing::BuildPacket;
using testing::BuildSpu;
using testing::SpuDescription;

TEST(Assignment, BytesFromPickers) {
  struct Case {
    PickerValues pickers;
    AssignmentBytes bytes;
  } cases[] = {
      {{{1, 2, 3, 4}, {0, 15, 15, 15}}, {{0x43, 0x21}, {0xFF, 0xF0}}},
      {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0x00, 0x00}, {0x00, 0x00}}},
      {{{15, 15, 15, 15}, {15, 15, 15, 15}}, {{0xFF, 0xFF}, {0xFF, 0xFF}}},
  };
  for (const Case& c : cases) EXPECT_EQ(AssignmentFromPickers(c.pickers), c.bytes);
}

// Three subtitles: a complete one, one without SET_COLOR, one without SET_CONTR.
SubtitleStore LoadedStream() {
  std::vector<uint8_t> file;
  SpuDescription noColor, noContr;
  noColor.withColor = false;
  noContr.withContr = false;
  Append(file, BuildPacket(1000, BuildSpu({})));
  Append(file, BuildPacket(2000, BuildSpu(noColor)));
  Append(file, BuildPacket(3000, BuildSpu(noContr)));
  testing::TempDir dir;
  SubtitleStore store;
  ScriptedInteraction ui;
  LoadHooks hooks;
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  EXPECT_TRUE(LoadPrimaryStream(dir.Write("a.sup", file), store, ui, hooks).Loaded());
  EXPECT_EQ(store.Count(), 3);
  return store;
}

ControlInfo Walk(const SubtitleStore& s, int32_t i) {
  return WalkControlSequence(s.Body(i), s[i].packet.controlOffset);
}

const PickerValues kPicked = {{1, 2, 3, 4}, {0, 15, 15, 8}};

TEST(Assignment, SetForAllPatchesOnlyTheParameterBytes) {
  SubtitleStore store = LoadedStream();
  const std::vector<uint8_t> before = store.bytes.ToVector();
  EXPECT_TRUE(SetForAllQuestions(store).empty());  // one colour and one opacity per slot
  SetForAll(store, kPicked);

  std::vector<size_t> changed;
  for (size_t k = 0; k < before.size(); ++k) {
    if (before[k] != store.bytes[k]) changed.push_back(k);
  }
  std::vector<size_t> params;
  for (int32_t i = 0; i < 3; ++i) {
    for (int64_t pos : {store[i].ColorParamOffset(), store[i].AlphaParamOffset()}) {
      if (pos == store[i].packet.offset + 13) continue;  // no such command: left alone
      for (int64_t k = pos; k < pos + 2; ++k) {
        if (before[static_cast<size_t>(k)] != store.bytes[static_cast<size_t>(k)])
          params.push_back(static_cast<size_t>(k));
      }
    }
  }
  EXPECT_EQ(changed, params);
  EXPECT_EQ(store.bytes.size(), before.size());

  EXPECT_EQ(Walk(store, 0).Colors, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(Walk(store, 0).Alphas, (std::array<uint8_t, 4>{0, 15, 15, 8}));
  EXPECT_EQ(Walk(store, 1).Alphas, (std::array<uint8_t, 4>{0, 15, 15, 8}));
  EXPECT_EQ(Walk(store, 1).Colors[0], kNotSet);
  EXPECT_EQ(Walk(store, 2).Colors, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(Walk(store, 2).Alphas[0], kNotSet);
  // The subtitles carry what the patched bytes say: the view and the merges read it.
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(store[i].control.Colors, Walk(store, i).Colors) << i;
    EXPECT_EQ(store[i].control.Alphas, Walk(store, i).Alphas) << i;
  }
  // The SPU headers, where the missing pairs point, are unchanged.
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(store.Body(i).size + 4, static_cast<size_t>(store[i].packet.spuSize));
}

TEST(Assignment, SetForActualOnlyOnTheSubtitleOnView) {
  struct Case {
    int32_t onView;              // -1: none
    int changedSubtitle;         // -1: nothing changes
    bool cancelledLoad = false;  // Load SUP set the count to 0, then its dialog was cancelled
  } cases[] = {{1, 1}, {0, 0}, {-1, -1}, {3, -1}, {-2, -1}, {1, 1, true}, {3, -1, true}};
  for (const Case& c : cases) {
    SubtitleStore store = LoadedStream();
    if (c.cancelledLoad) store.counted = 0;
    const SubtitleStore before = store;
    EXPECT_EQ(SetForActual(store, c.onView, kPicked), c.changedSubtitle >= 0) << c.onView;
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(store.Body(i) != before.Body(i), i == c.changedSubtitle)
          << c.onView << " subtitle " << i;
      EXPECT_EQ(store[i].control.Colors, Walk(store, i).Colors) << c.onView << " subtitle " << i;
    }
  }
}

TEST(Assignment, PairsOutsideTheImageAreNotWritten) {
  SubtitleStore store;
  // A self-pointing sequence at SPU offset 4 whose SET_COLOR lost its second byte to the end
  // of the file: the walk reads it as zero, the patch must not write past the image.
  store.bytes = {'S', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 4, 0, 0, 0, 4, 0x03, 0x12};
  store.counted = 1;
  Subtitle cut;
  cut.packet = {0, 40, 4, kBodyFileOffset, 36};
  store.subtitles = {cut};
  const auto before = store.bytes;
  EXPECT_EQ(WriteAssignment(store, 0, AssignmentFromPickers(kPicked)), 0);
  EXPECT_EQ(store.bytes, before);
}

// Every SET_COLOR and SET_CONTR is patched, and only their parameter bytes: a stop sequence
// that repeats the colours, and filler before it, as encoders write them.
TEST(Assignment, EveryColorCommandIsPatchedAndFillerIsLeftAlone) {
  SpuDescription repeated;
  repeated.stopCommands = {0x03, 0x32, 0x10, 0x04, 0xFF, 0xF0};
  SpuDescription filler;
  filler.filler = {0x00};
  for (const SpuDescription& desc : {repeated, filler}) {
    std::vector<uint8_t> file = BuildPacket(1000, BuildSpu(desc));
    testing::TempDir dir;
    SubtitleStore store;
    ScriptedInteraction ui;
    ASSERT_TRUE(LoadPrimaryStream(dir.Write("a.sup", file), store, ui, {}).Loaded());
    SetForAll(store, kPicked);

    PatchSites sites;
    const ControlInfo info =
        WalkControlSequence(store.Body(0), store[0].packet.controlOffset, &sites);
    const size_t count = desc.stopCommands.empty() ? 1 : 2;
    ASSERT_EQ(sites.color.size(), count);
    ASSERT_EQ(sites.contr.size(), count);
    // The file as it must be after the patch: the picked bytes at every site, nothing else.
    std::vector<uint8_t> want = file;
    const AssignmentBytes picked = AssignmentFromPickers(kPicked);
    for (const int32_t at : sites.color)
      std::copy_n(picked.color.begin(), 2, want.begin() + at + 14);
    for (const int32_t at : sites.contr)
      std::copy_n(picked.contr.begin(), 2, want.begin() + at + 14);
    EXPECT_EQ(store.bytes, want);
    EXPECT_EQ(info.Colors, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(info.Delay, 90);  // the stop sequence still ends the subtitle
  }
}

// Records the box kind of every question.
struct Recording : ScriptedInteraction {
  std::vector<std::pair<MsgButtons, MsgIcon>> boxes;
  MsgAnswer Message(const std::string& text, MsgButtons b, MsgIcon i) override {
    boxes.emplace_back(b, i);
    return ScriptedInteraction::Message(text, b, i);
  }
};

TEST(Assignment, SetForAllQuestions) {
  const std::string colors = MultiColorsQuestion(), alphas = MultiAlphasQuestion();
  EXPECT_EQ(colors,
            "The subtitles use different colors.\r\nThis information will be lost,\r\n"
            "if the Set All option is used!\r\nContinue?");
  EXPECT_EQ(alphas.substr(0, alphas.find("\r\n")), "The subtitles use different opacities.");
  struct Case {
    bool multiColors, multiAlphas;
    std::deque<MsgAnswer> answers;
    std::vector<std::string> asked;
    bool written;
  } cases[] = {
      {false, false, {}, {}, true},  // nothing to ask
      {true, false, {MsgAnswer::Ok}, {colors}, true},
      {true, false, {MsgAnswer::Cancel}, {colors}, false},
      {false, true, {MsgAnswer::Cancel}, {alphas}, false},
      {true, true, {MsgAnswer::Cancel}, {colors}, false},  // the second is not asked
      {true, true, {MsgAnswer::Ok, MsgAnswer::Cancel}, {colors, alphas}, false},
      {true, true, {MsgAnswer::Ok, MsgAnswer::Ok}, {colors, alphas}, true},
  };
  for (const Case& c : cases) {
    SubtitleStore store = LoadedStream();
    store.stats.MultiColors = c.multiColors;
    store.stats.MultiAlphas = c.multiAlphas;
    const auto before = store.bytes;
    Recording ui;
    ui.messageAnswers = c.answers;
    // As the window and recolor do it: the questions first, the edit only when all are OK.
    const bool confirmed = ConfirmEach(ui, SetForAllQuestions(store));
    if (confirmed) SetForAll(store, kPicked);
    EXPECT_EQ(confirmed, c.written);
    EXPECT_EQ(ui.messages, c.asked);
    for (const auto& box : ui.boxes) {
      EXPECT_EQ(box, std::make_pair(MsgButtons::OkCancel, MsgIcon::Exclamation));
    }
    EXPECT_EQ(store.bytes != before, c.written);
    EXPECT_TRUE(store.stats.MultiColors == c.multiColors &&
                store.stats.MultiAlphas == c.multiAlphas);
  }
}

}  // namespace
}  // namespace tivrano
