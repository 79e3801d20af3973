// SUP -> VobSub -> SUP: the SPUs come back byte for byte apart from their delays, which
// change unit and back; start times to the tick; the 33-bit limit of the time stamps.

#include "vobsub/vobsub.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "support/shared_samples.h"
#include "support/spu_builder.h"
#include "vobsub/program_stream.h"
#include "vobsub/spu_delays.h"
#include "vobsub_fixtures.h"

namespace tivrano {
namespace {

using testing::Append;
using testing::BuildPacket;
using testing::BuildSpu;
using testing::SpuDescription;

// Turns SUP images into VobSub pairs and back, and checks what survives the trip. RoundTrip loads
// a SUP image into a store, builds the .idx and .sub from it and reads them back;
// ExpectSameApartFromDelays then compares the two images packet by packet. Packets and DelayFields
// parse the bytes on their own, so a mistake in the loader cannot hide itself. Further tests call
// ConvertDelay directly, or feed hand-written index text and packs to ReadVobSubData.
struct SupPacket {
  int64_t start;
  std::vector<uint8_t> spu;
};

// The packets of a SUP image, read by hand (independent of the loader).
std::vector<SupPacket> Packets(ByteSpan sup) {
  std::vector<SupPacket> out;
  for (size_t p = 0; p + 14 <= sup.size;) {
    const size_t size = ReadBE16(sup.data + p + 10);
    const size_t end = std::min(sup.size, p + 10 + size);
    out.push_back({ReadLE64(sup.data + p + 2), {sup.data + p + 10, sup.data + end}});
    p += 10 + size;
  }
  return out;
}

// Offsets of the delay fields: the sequences reached from the control offset, forward only.
std::vector<size_t> DelayFields(const std::vector<uint8_t>& spu) {
  std::vector<size_t> at;
  // Bytes 2 and 3 of an SPU hold the offset of the first control sequence. A sequence opens with
  // its delay, then the offset of the next one.
  for (size_t pos = ReadBE16(spu.data() + 2); pos >= 4 && pos + 4 <= spu.size();) {
    at.push_back(pos);
    const size_t next = ReadBE16(spu.data() + pos + 2);
    // The last sequence points to itself, so an offset that does not advance ends the chain; this
    // also prevents an endless loop on a backward link.
    if (next <= pos) break;
    pos = next;
  }
  return at;
}

// Takes its SPU by value, so the caller's copy keeps its VobSub delays.
std::vector<uint8_t> InSupUnits(std::vector<uint8_t> spu) {
  ConvertSpuDelays(spu, kVobSubDelayUnitTicks, kDelayUnitTicks);
  return spu;
}

SubtitleStore Load(FileImage image) {
  SubtitleStore store;
  ScriptedInteraction ui;
  EXPECT_TRUE(LoadPrimaryImage(std::move(image), store, ui, {}).Loaded());
  return store;
}

std::array<uint32_t, 16> SomePalette() {
  std::array<uint32_t, 16> p{};
  // The three bytes of the factor differ and reach at most 0xE1, 0xC3 and 0xA5 at i = 15, so none
  // carries into its neighbour and swapped channels or entries would show.
  for (uint32_t i = 0; i < 16; ++i) p[i] = i * 0x0F0D0B;
  return p;
}

VobSubImage RoundTrip(const FileImage& sup, VobSubPair* pairOut = nullptr) {
  const SubtitleStore store = Load(sup);
  const VobSubPair pair = BuildVobSub(store, SomePalette(), 720, 576, "de");
  EXPECT_TRUE(pair.ok) << pair.error;
  if (pairOut) *pairOut = pair;
  return ReadVobSubData(pair.idx, pair.sub, std::nullopt, "x.idx", "x.sub");
}

void ExpectSameApartFromDelays(ByteSpan before, ByteSpan after) {
  const auto a = Packets(before), b = Packets(after);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("subtitle " + std::to_string(i + 1));
    EXPECT_EQ(a[i].start, b[i].start);
    ASSERT_EQ(a[i].spu.size(), b[i].spu.size());
    std::vector<uint8_t> x = a[i].spu, y = b[i].spu;
    for (size_t at : DelayFields(x)) {
      const int d0 = ReadBE16(x.data() + at), d1 = ReadBE16(y.data() + at);
      EXPECT_LE(std::abs(d0 - d1), 1) << "delay at " << at;
      if (d0 == 0 || d0 == 0xFFFF) {
        EXPECT_EQ(d0, d1);
      }
      if (d0 != 0) {
        EXPECT_NE(d1, 0);
      }
      x[at] = y[at] = x[at + 1] = y[at + 1] = 0;
    }
    EXPECT_EQ(x, y);
  }
}

TEST(DelayUnits, ConvertBothWays) {
  struct Row {
    uint16_t d;
    int64_t from, to;
    uint16_t want;
  };
  // Results round to nearest: 90 x 1000 / 1024 = 87.9 gives 88. 64000 x 1024 / 1000 = 65536 no
  // longer fits and is held at 0xFFFE, because 0xFFFF is kept for itself.
  for (const Row r : {Row{0, 1000, 1024, 0}, Row{0xFFFF, 1000, 1024, 0xFFFF},
                      Row{0xFFFF, 1024, 1000, 0xFFFF}, Row{1, 1000, 1024, 1}, Row{1, 1024, 1000, 1},
                      Row{125, 1024, 1000, 128}, Row{128, 1000, 1024, 125}, Row{90, 1000, 1024, 88},
                      Row{0xFFFE, 1024, 1000, 0xFFFE}, Row{64000, 1024, 1000, 0xFFFE}}) {
    EXPECT_EQ(ConvertDelay(r.d, r.from, r.to), r.want) << r.d << " from " << r.from;
  }
}

// Every delay, 0 to 0xFFFF, through VobSub units and back: within one unit, 0 and 0xFFFF
// exact, and durations in ticks kept within half a VobSub unit.
TEST(DelayUnits, EveryDelayComesBackWithinOneUnit) {
  // The counter is an int because a uint16_t would wrap after 0xFFFF and loop forever.
  for (int d = 0; d <= 0xFFFF; ++d) {
    const uint16_t v = ConvertDelay(static_cast<uint16_t>(d), 1000, 1024);
    const uint16_t back = ConvertDelay(v, 1024, 1000);
    ASSERT_LE(std::abs(back - d), 1) << d;
    if (d == 0 || d == 0xFFFF) {
      ASSERT_EQ(back, d);
    }
    if (d != 0 && d < 0xFFFE) {
      // Compared in ticks: 90 units of 1000 become 88 of 1024, 90112 against 90000, which is 112
      // apart.
      ASSERT_LE(std::abs(int64_t{v} * 1024 - int64_t{d} * 1000), 512) << d;
    }
  }
}

TEST(DelayUnits, EverySequenceOfAnSpuIsConverted) {
  SpuDescription s;
  s.stopDelay = 200;
  std::vector<uint8_t> spu = BuildSpu(s);
  const auto fields = DelayFields(spu);
  ASSERT_EQ(fields.size(), 2u);
  // The count includes the first sequence, whose delay of 0 stays 0. The second goes from 200 to
  // 195, since 200 x 1000 / 1024 = 195.3.
  EXPECT_EQ(ConvertSpuDelays(spu, 1000, 1024), 2);
  EXPECT_EQ(ReadBE16(spu.data() + fields[0]), 0);
  EXPECT_EQ(ReadBE16(spu.data() + fields[1]), 195);
}

TEST(VobSubRoundTrip, HandMadeStreamWithLargeSpusAndEdgeDelays) {
  std::vector<uint8_t> sup;
  int64_t t = 0;
  // The delays cover both ends of the range, including the two values that must come back exactly,
  // and also vary the SPU length below.
  for (int delay : {0, 1, 90, 255, 1000, 0xFFFE, 0xFFFF}) {
    SpuDescription s;
    s.stopDelay = static_cast<uint16_t>(delay);
    // Up to about 6 KB of field data: SPUs across several packs, one ending near a pack edge.
    s.top.assign(static_cast<size_t>(delay % 7) * 1000 + 2017, 0x11);
    t += 90000;
    Append(sup, BuildPacket(t, BuildSpu(s)));
  }
  VobSubPair pair;
  const VobSubImage back = RoundTrip(sup, &pair);
  ASSERT_TRUE(back.ok) << back.error;
  // No warnings means the times written to the index agree with those in the .sub.
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_EQ(pair.sub.size() % kPsPackSize, 0u);
  EXPECT_EQ(back.lang, "de");
  EXPECT_EQ(back.palette, SomePalette());
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 576);
  ExpectSameApartFromDelays(sup, back.sup);
}

TEST(VobSubRoundTrip, TimeStampsUpToThirtyThreeBits) {
  std::vector<uint8_t> sup;
  // The third value needs the 33rd bit, so cutting to 32 bits would turn it into 5. A start of 1
  // tick is finer than the index's milliseconds and has to come from the .sub.
  for (int64_t t : {int64_t{0}, int64_t{1}, (int64_t{1} << 32) + 5, kPtsModulo - 1}) {
    Append(sup, BuildPacket(t, BuildSpu({})));
  }
  const VobSubImage back = RoundTrip(sup);
  ASSERT_TRUE(back.ok);
  ExpectSameApartFromDelays(sup, back.sup);
}

TEST(VobSubRoundTrip, TimeStampsOutsideThirtyThreeBitsAreRefused) {
  for (int64_t t : {kPtsModulo, int64_t{-1}, INT64_MAX}) {
    // A valid first subtitle precedes the bad one, so the error must name number 2, counting from
    // one.
    std::vector<uint8_t> sup = BuildPacket(0, BuildSpu({}));
    Append(sup, BuildPacket(t, BuildSpu({})));
    const VobSubPair pair = BuildVobSub(Load(sup), SomePalette(), 720, 576, "en");
    EXPECT_FALSE(pair.ok) << t;
    EXPECT_NE(pair.error.find("Error: subtitle 2 starts at"), std::string::npos) << pair.error;
    // A refusal leaves both outputs empty, even though the first subtitle could have been written.
    EXPECT_TRUE(pair.sub.empty() && pair.idx.empty());
  }
}

TEST(VobSubRoundTrip, RealStreams) {
  TIVRANO_NEED_SHARED_GTEST(TIVRANO_SHARED_SAMPLES);
  std::vector<std::filesystem::path> files;
  for (const char* dir : {TIVRANO_SAMPLES_DIR, TIVRANO_SHARED_SAMPLES}) {
    // directory_iterator throws on a missing directory, so that case is passed over first.
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".sup") files.push_back(e.path());
    }
  }
  if (files.size() < 3) GTEST_SKIP() << "shared samples missing: only the bundled ones";
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    const auto sup = testing::ReadBytes(f.string());
    const VobSubImage back = RoundTrip(sup);
    ASSERT_TRUE(back.ok) << back.error;
    ExpectSameApartFromDelays(sup, back.sup);
  }
}

// A VobSub stream made from SPUs in 1024-tick units: read, it shows the durations a player
// shows, and written again, it is the same .sub.
TEST(VobSubRead, DurationsAsPlayersShowThem) {
  SpuDescription s;
  s.stopDelay = 88;  // 88 x 1024 ticks = 1.001 s in a player
  std::vector<uint8_t> ps;
  AppendSpuPacks(ps, BuildSpu(s), 90000);
  const std::string idx =
      "size: 720x480\nid: fr, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n";
  const VobSubImage v = ReadVobSubData(idx, ps, std::nullopt, "a.idx", "a.sub");
  ASSERT_TRUE(v.ok) << v.error;
  const SubtitleStore store = Load(v.sup);
  ASSERT_EQ(store.Count(), 1);
  EXPECT_EQ(store[0].start, 90000);
  EXPECT_EQ(store[0].end, 90000 + 90 * 1000);  // 90 units of 1000: 1.000 s
  EXPECT_FALSE(v.hasPalette);
  EXPECT_EQ(v.height, 480);
  const VobSubPair again = BuildVobSub(store, {}, 720, 480, "fr");
  EXPECT_EQ(again.sub, ps);
}

TEST(VobSubRead, DelayLinesShiftTheFollowingSubtitles) {
  std::vector<uint8_t> ps;
  AppendSpuPacks(ps, BuildSpu({}), 90000);
  AppendSpuPacks(ps, BuildSpu({}), 180000);
  AppendSpuPacks(ps, BuildSpu({}), 270000);
  const std::string idx =
      "id: en, index: 0\n"
      "timestamp: 00:00:01:000, filepos: 000000000\n"
      "delay: 00:00:02:500\n"
      "timestamp: 00:00:02:000, filepos: 000000800\n"
      "delay: 00:00:00:500\n"
      "timestamp: 00:00:03:000, filepos: 000001000\n";
  const VobSubImage v = ReadVobSubData(idx, ps, std::nullopt, "a.idx", "a.sub");
  ASSERT_TRUE(v.ok) << v.error;
  const auto p = Packets(v.sup);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].start, 90000);
  EXPECT_EQ(p[1].start, 180000 + 225000);
  EXPECT_EQ(p[2].start, 270000 + 270000);  // delays add up
  EXPECT_TRUE(v.warnings.empty());
}

TEST(VobSubRead, TimesThatDisagreeWithTheIndexAreNamed) {
  std::vector<uint8_t> ps;
  AppendSpuPacks(ps, BuildSpu({}), 90000);
  AppendSpuPacks(ps, BuildSpu({}), 180000);
  const std::string idx = "id: en, index: 0\ntimestamp: 00:00:01:005, filepos: 000000000\n";
  const VobSubImage v = ReadVobSubData(idx, ps, std::nullopt, "a.idx", "a.sub");
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.warnings,
            (std::vector<std::string>{
                "Warning: a.sub: 1 subtitle starts at another time than a.idx says; the index's "
                "time was used",
                "Warning: a.idx lists 1 subtitle of stream 0, a.sub holds 2"}));
  const auto p = Packets(v.sup);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].start, 90450);
  EXPECT_EQ(p[1].start, 180450);  // the subtitle the index does not list keeps the shift
}

// The .sub's clock restarts inside the VOB and, hours later, wraps at 2^33: the index's
// times hold, as ffmpeg and mkvmerge read them; a PTS within the index's millisecond keeps
// its ticks, and the one subtitle the index leaves out follows the restarted clock's shift.
TEST(VobSubRead, TimesFollowTheIndexWhereTheSubClockDisagrees) {
  const int64_t late = (kPtsModulo / 90 + 17000) * 90;  // 26:31:00.7, past the wrap
  const struct {
    int64_t idxTicks, pts, want;
  } rows[] = {
      {90000, 90000, 90000},           {180000, 180030, 180030},
      {450000, 36000, 450000},   // the clock restarts
      {540000, 126000, 540000},  // not listed in the index
      {late, late - kPtsModulo, late},
  };
  std::vector<testing::FixtureSubtitle> subs;
  for (const auto& row : rows) subs.push_back({row.idxTicks, row.pts, BuildSpu({})});
  testing::FixturePair pair = testing::BuildFixturePair(subs);
  const size_t unlisted = pair.idx.find("timestamp: 00:00:06:000");
  ASSERT_NE(unlisted, std::string::npos);
  pair.idx.erase(unlisted, pair.idx.find('\n', unlisted) + 1 - unlisted);

  const VobSubImage v = ReadVobSubData(pair.idx, pair.sub, std::nullopt, "a.idx", "a.sub");
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.warnings,
            (std::vector<std::string>{
                "Warning: a.sub: 2 subtitles start at another time than a.idx says; the index's "
                "time was used",
                "Warning: a.idx lists 4 subtitles of stream 0, a.sub holds 5"}));
  const auto p = Packets(v.sup);
  ASSERT_EQ(p.size(), std::size(rows));
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].start, rows[i].want) << "subtitle " << i + 1;
}

// An index whose times go back is read in time order (mkvmerge sorts such entries too); the
// subtitles keep their own pictures.
TEST(VobSubRead, SubtitlesComeOutInTimeOrder) {
  std::vector<testing::FixtureSubtitle> subs;
  for (int64_t t : {90000, 270000, 180000, 360000}) {
    SpuDescription s;
    s.x1 = static_cast<int>(t / 9000);
    subs.push_back({t, t, BuildSpu(s)});
  }
  const testing::FixturePair pair = testing::BuildFixturePair(subs);
  const VobSubImage v = ReadVobSubData(pair.idx, pair.sub, std::nullopt, "a.idx", "a.sub");
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.warnings, (std::vector<std::string>{
                            "Warning: a.sub: 1 subtitle starts before one ahead of it in the "
                            "file; all were put in time order"}));
  const auto p = Packets(v.sup);
  ASSERT_EQ(p.size(), 4u);
  for (size_t i : {0, 1, 2, 3}) {
    const size_t from = i == 1 ? 2 : i == 2 ? 1 : i;
    EXPECT_EQ(p[i].start, subs[from].pts) << i;
    EXPECT_EQ(p[i].spu, InSupUnits(subs[from].spu)) << i;
  }
}

// Muxers that put the PTS on every PES of an SPU: each SPU is assembled to its size field,
// whether it spans two pieces or three, sits near a pack edge or takes several packs.
TEST(VobSubRead, SpuSplitOverPesPacketsWithTimeStampsIsOneSubtitle) {
  for (int pieces : {2, 3}) {
    SCOPED_TRACE(std::to_string(pieces) + " pieces");
    std::vector<testing::FixtureSubtitle> subs;
    for (size_t fill : {2, 137, 1990, 4100}) {
      SpuDescription s;
      s.top.assign(fill, 0x44);
      s.stopDelay = 176;
      const int64_t t = 90000 * static_cast<int64_t>(subs.size() + 1);
      subs.push_back({t, t, BuildSpu(s), pieces});
    }
    const testing::FixturePair pair = testing::BuildFixturePair(subs);
    const VobSubImage v = ReadVobSubData(pair.idx, pair.sub, std::nullopt, "a.idx", "a.sub");
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_TRUE(v.warnings.empty()) << v.warnings.front();
    const auto p = Packets(v.sup);
    ASSERT_EQ(p.size(), subs.size());
    for (size_t i = 0; i < subs.size(); ++i) {
      EXPECT_EQ(p[i].start, subs[i].pts) << i;
      EXPECT_EQ(p[i].spu, InSupUnits(subs[i].spu)) << i;
    }
  }
}

TEST(VobSubRead, StreamsAreChosenByIndex) {
  std::vector<uint8_t> ps;
  SpuDescription de;
  // A different left edge makes the two SPUs distinguishable when the streams are compared.
  de.x1 = 7;
  AppendSpuPacks(ps, BuildSpu({}), 90000);
  std::vector<uint8_t> second;
  AppendSpuPacks(second, BuildSpu(de), 90000);
  // 14 bytes of pack header, 6 of PES start code and length, 3 of flags and 5 of PTS put this byte
  // at 28. Patching one byte is enough only while the SPU fits in a single packet.
  second[14 + 6 + 3 + 5] = kSubpictureStream0 + 1;  // the sub-stream byte after the PTS
  Append(ps, second);
  const std::string idx = "id: en, index: 0\nid: de, index: 1\n";
  const VobSubImage en = ReadVobSubData(idx, ps, std::nullopt, "a.idx", "a.sub");
  const VobSubImage d = ReadVobSubData(idx, ps, 1, "a.idx", "a.sub");
  ASSERT_TRUE(en.ok && d.ok);
  // The reader converts delays to SUP units, so the expected SPU must be converted as well before
  // comparing.
  EXPECT_EQ(Packets(en.sup)[0].spu, InSupUnits(BuildSpu({})));
  EXPECT_EQ(d.lang, "de");
  EXPECT_EQ(Packets(d.sup)[0].spu, InSupUnits(BuildSpu(de)));
  // An index absent from the .idx is an error listing the available streams; it does not fall back
  // to another one.
  const VobSubImage none = ReadVobSubData(idx, ps, 2, "a.idx", "a.sub");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "Error: a.idx has no stream 2 (streams: 0 en, 1 de)");
}

}  // namespace
}  // namespace tivrano
