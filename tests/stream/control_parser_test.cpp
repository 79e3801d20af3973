#include "stream/control_parser.h"

#include <gtest/gtest.h>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::BuildSpu;
using testing::SpuDescription;

std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& spu) {
  return {spu.begin() + 4, spu.end()};
}
int32_t CtrlOf(const std::vector<uint8_t>& spu) { return spu[2] * 256 + spu[3]; }

ControlInfo Walk(const std::vector<uint8_t>& spu) {
  return WalkControlSequence(BodyOf(spu), CtrlOf(spu));
}

TEST(ControlParser, TwoSequencesAreAcceptedWithTheLastDelay) {
  SpuDescription s;
  s.stopDelay = 255;
  s.color0 = 0x12;
  s.color1 = 0x34;
  const auto info = Walk(BuildSpu(s));
  EXPECT_TRUE(info.Accepted);
  EXPECT_EQ(info.Delay, 255);
  // Nibble order: first byte high = value 3, low = value 2; second byte high = 1, low = 0.
  EXPECT_EQ(info.Colors[3], 1);
  EXPECT_EQ(info.Colors[2], 2);
  EXPECT_EQ(info.Colors[1], 3);
  EXPECT_EQ(info.Colors[0], 4);
  EXPECT_EQ(info.X1, 100);
  EXPECT_EQ(info.X2, 119);
  EXPECT_EQ(info.Y1, 400);
  EXPECT_EQ(info.Y2, 403);
  EXPECT_EQ(info.TopFieldOffset, 4);
  EXPECT_EQ(info.BottomFieldOffset, 6);
  // SET_COLOR follows 4 field bytes, the sequence header and STA_DSP: body index 2+2+4+1+1.
  EXPECT_EQ(info.ColorParamIndex, 10);
  EXPECT_EQ(info.AlphaParamIndex, 13);
}

TEST(ControlParser, DisplayAreaBitLayout) {
  struct Case {
    std::vector<uint8_t> b;
    int x1, x2, y1, y2;
  };
  for (const Case& c : {Case{{0x06, 0x42, 0x6B, 0x19, 0x01, 0xCB}, 100, 619, 400, 459},
                        Case{{0x00, 0x02, 0xCF, 0x00, 0x01, 0xDF}, 0, 719, 0, 479}}) {
    std::vector<uint8_t> body = {0, 0, 0, 4, 0x05};  // one sequence at SPU offset 4, self-pointing
    body.insert(body.end(), c.b.begin(), c.b.end());
    body.insert(body.end(), {0xFF, 0});
    const auto info = WalkControlSequence(body, 4);
    EXPECT_EQ(info.X1, c.x1);
    EXPECT_EQ(info.X2, c.x2);
    EXPECT_EQ(info.Y1, c.y1);
    EXPECT_EQ(info.Y2, c.y2);
  }
}

TEST(ControlParser, SelfPointingSingleSequenceIsWalkedOnce) {
  SpuDescription s;
  s.twoSequences = false;
  s.stopDelay = 77;
  const auto info = Walk(BuildSpu(s));
  EXPECT_TRUE(info.Accepted);
  EXPECT_EQ(info.Delay, 77);
}

TEST(ControlParser, LaterCommandsOverwriteAndUnknownCodesAreOneByte) {
  auto spu = BuildSpu(SpuDescription{});
  // Insert 0x08 and a second SET_COLOR right after STA_DSP of the first sequence.
  const int32_t ctrl = CtrlOf(spu);
  const size_t at = static_cast<size_t>(ctrl) + 5;
  spu.insert(spu.begin() + static_cast<long>(at), {0x08, 0x03, 0xAB, 0xCD});
  // Fix the next pointer, the second sequence's own pointer and the size.
  const int32_t seq2 = (spu[ctrl + 2] << 8 | spu[ctrl + 3]) + 4;
  spu[ctrl + 2] = static_cast<uint8_t>(seq2 >> 8);
  spu[ctrl + 3] = static_cast<uint8_t>(seq2);
  spu[seq2 + 2] = static_cast<uint8_t>(seq2 >> 8);
  spu[seq2 + 3] = static_cast<uint8_t>(seq2);
  spu[0] = static_cast<uint8_t>(spu.size() >> 8);
  spu[1] = static_cast<uint8_t>(spu.size());
  const auto info = Walk(spu);
  ASSERT_TRUE(info.Accepted);
  // The first SET_COLOR is the inserted one at ctrl+6; the builder's own follows and wins.
  EXPECT_EQ(info.Colors[3], 0x3);
  EXPECT_EQ(info.Colors[0], 0x0);
  EXPECT_EQ(info.ColorParamIndex, ctrl - 4 + 10);
}

// The next offset of the sequence at SPU offset seq.
void SetNext(std::vector<uint8_t>& spu, int32_t seq, int32_t next) {
  spu[static_cast<size_t>(seq) + 2] = static_cast<uint8_t>(next >> 8);
  spu[static_cast<size_t>(seq) + 3] = static_cast<uint8_t>(next);
}
int32_t NextOf(const std::vector<uint8_t>& spu, int32_t seq) {
  return spu[seq + 2] << 8 | spu[seq + 3];
}

struct WalkCase {
  const char* name;
  std::vector<uint8_t> filler;  // between the two sequences
  int secondNext;  // next offset of the second sequence: -1 itself, -2 the first sequence
  int firstNext;   // next offset of the first sequence: -1 the second, -3 itself, else as given
  bool accepted;
  uint16_t delay;  // of the last sequence walked
};

class ControlWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ControlWalk, FollowsNextOffsets) {
  const WalkCase& c = GetParam();
  SpuDescription s;
  s.filler = c.filler;
  auto spu = BuildSpu(s);
  const int32_t ctrl = CtrlOf(spu);
  const int32_t seq2 = NextOf(spu, ctrl);
  if (c.firstNext >= 0) SetNext(spu, ctrl, c.firstNext);
  if (c.firstNext == -3) SetNext(spu, ctrl, ctrl);
  if (c.secondNext == -2) SetNext(spu, seq2, ctrl);
  const auto info = Walk(spu);
  EXPECT_EQ(info.Accepted, c.accepted);
  EXPECT_EQ(info.Delay, c.delay);
  // Filler is never read as commands: the colours stay those of the first sequence.
  if (c.accepted) {
    EXPECT_EQ(info.ColorParamIndex, 10);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ControlWalk,
    ::testing::Values(
        WalkCase{"backToBack", {}, -1, -1, true, 90},
        WalkCase{"oneFillerByte", {0x00}, -1, -1, true, 90},
        WalkCase{"fillerThatLooksLikeCommands", {0x03, 0xAB, 0xCD, 0xFF, 0x00}, -1, -1, true, 90},
        WalkCase{"secondPointsBackToTheFirst", {}, -2, -1, true, 90},  // no loop
        WalkCase{"firstPointsOutside", {}, -1, 0xFFF0, true, 0},
        WalkCase{"firstPointsToItself", {}, -1, -3, true, 0},
        WalkCase{"firstPointsIntoThePixels", {}, -1, 4, true, 0},
        WalkCase{"firstPointsToZero", {}, -1, 0, false, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// CHG_COLCON is skipped by the size in its first two bytes (those two included), so that the
// commands after it are read where they are.
struct ColconCase {
  const char* name;
  std::vector<uint8_t> command;
  bool accepted, changes;
};

class Colcon : public ::testing::TestWithParam<ColconCase> {};

TEST_P(Colcon, SkippedByItsOwnLength) {
  SpuDescription s;
  s.startCommands = GetParam().command;  // before SET_COLOR, SET_CONTR and SET_DAREA
  s.x1 = 300, s.x2 = 339, s.y1 = 500, s.y2 = 511;
  const auto info = Walk(BuildSpu(s));
  EXPECT_EQ(info.Accepted, GetParam().accepted);
  EXPECT_EQ(info.ChangesColors, GetParam().changes);
  if (GetParam().accepted) {
    EXPECT_EQ(info.X1, 300);
    EXPECT_EQ(info.X2, 339);
    EXPECT_EQ(info.Y1, 500);
    EXPECT_EQ(info.Y2, 511);
    EXPECT_EQ(info.Colors[3], 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Colcon,
    ::testing::Values(
        // One change area: a line range and one column group (4 + 6 bytes) and the end mark.
        ColconCase{"oneArea",
                   {0x07, 0x00, 0x12, 0x00, 0x01, 0xF4, 0x01, 0xFF, 0xFF, 0x01, 0x2C, 0x34, 0x21,
                    0xFF, 0xF0, 0x0F, 0xFF, 0xFF, 0xFF},
                   true,
                   true},
        ColconCase{"sizeOnly", {0x07, 0x00, 0x02}, true, true},
        ColconCase{"sizeBelowTwo", {0x07, 0x00, 0x00}, true, true},  // still moves on
        ColconCase{"pastTheEnd", {0x07, 0x7F, 0xFF}, false, false},
        ColconCase{"otherCodesStayOneByte", {0x08, 0x09, 0xFE}, true, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ControlParser, PatchSitesListEverySetColorAndSetContr) {
  SpuDescription s;
  s.filler = {0x03, 0x11, 0x11};  // not a command: not a site
  s.stopCommands = {0x03, 0x45, 0x67, 0x04, 0x89, 0xAB};
  const auto spu = BuildSpu(s);
  PatchSites sites;
  const auto info = WalkControlSequence(BodyOf(spu), CtrlOf(spu), &sites);
  ASSERT_EQ(sites.color.size(), 2u);
  ASSERT_EQ(sites.contr.size(), 2u);
  EXPECT_EQ(sites.color[0], 10);
  EXPECT_EQ(sites.contr[0], 13);
  // Reading keeps the last one's values.
  EXPECT_EQ(sites.color[1], info.ColorParamIndex);
  EXPECT_EQ(sites.contr[1], info.AlphaParamIndex);
  EXPECT_EQ(info.Colors[3], 4);
  EXPECT_EQ(info.Alphas[0], 0xB);
}

TEST(ControlParser, MissingFieldOffsetsCountAParseError) {
  SpuDescription s;
  s.withFields = false;
  const auto spu = BuildSpu(s);
  SubtitleStore store;
  const auto info = ParseControlSequence(BodyOf(spu), static_cast<int32_t>(spu.size()), CtrlOf(spu),
                                         90000, 0, store);
  EXPECT_FALSE(info.Accepted);
  EXPECT_EQ(store.stats.ParseErrors, 1);
  EXPECT_EQ(store.stats.MaxSpuSize, static_cast<int32_t>(spu.size()));
  EXPECT_EQ(store.stats.FirstTimecode, "00:00:01.00");
  EXPECT_EQ(store.stats.LastTimecode, "00:00:01.00");
  EXPECT_EQ(store.colorUsage, EmptyColorUsage());
  EXPECT_EQ(store.stats.MaxWidth, -1);
  EXPECT_EQ(store.stats.MaxDurationMs, -1);
}

TEST(ControlParser, AcceptedSubtitleFoldsIntoStore) {
  SpuDescription s;
  s.stopDelay = 0;
  const auto spu = BuildSpu(s);
  SubtitleStore store;
  ParseControlSequence(BodyOf(spu), 40, CtrlOf(spu), 0, 0, store);
  EXPECT_TRUE(store.stats.NoDurationSeen);
  EXPECT_EQ(store.stats.MaxDurationMs, -1);
  EXPECT_EQ(store.stats.MaxWidth, 20);
  EXPECT_EQ(store.stats.MaxHeight, 4);
  EXPECT_EQ(store.stats.MinX, 100);
  EXPECT_EQ(store.stats.MinY, 400);
  // Colours 0x32 0x10: value 3 -> 3, value 2 -> 2, value 1 -> 1, value 0 -> 0.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(store.colorUsage[k * 8 + k], 1) << k;
}

// Malformed SPUs: the walk never reads outside the body (the sanitizer build checks that)
// and ends with the subtitle refused.
struct MalformedCase {
  const char* name;
  std::vector<uint8_t> body;
  int32_t controlOffset;
};

class ControlParserMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ControlParserMalformed, IsRefusedWithoutReadingOutside) {
  const auto& c = GetParam();
  // Copy into an exact-size heap buffer so that any overread is caught.
  std::vector<uint8_t> body(c.body);
  const auto info = WalkControlSequence(ByteSpan(body.data(), body.size()), c.controlOffset);
  EXPECT_FALSE(info.Accepted);
}

std::vector<uint8_t> CutAfter(size_t n) {
  auto spu = BuildSpu(SpuDescription{});
  std::vector<uint8_t> body(spu.begin() + 4, spu.end());
  body.resize(n);
  return body;
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlParserMalformed,
                         ::testing::Values(MalformedCase{"empty", {}, 4},
                                           MalformedCase{"offset0", CutAfter(30), 0},
                                           MalformedCase{"offset1", CutAfter(30), 1},
                                           MalformedCase{"offset3", CutAfter(30), 3},
                                           MalformedCase{"pastEnd", CutAfter(30), 4000},
                                           MalformedCase{"colorCut", CutAfter(11), 8},
                                           MalformedCase{"areaCut", CutAfter(19), 8},
                                           MalformedCase{"fieldsCut", CutAfter(23), 8},
                                           MalformedCase{"headerOnly", {0, 0, 0, 4, 0xFF}, 4}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tivrano
