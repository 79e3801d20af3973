// The program stream reader over hand-made streams in both pack forms, with the packets a
// real .sub carries between the sub-pictures, and over damaged ones.

#include "vobsub/program_stream.h"

#include <gtest/gtest.h>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
}

void Mpeg2Pack(Bytes& out, int stuffing) {
  Put(out, {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3});
  out.push_back(static_cast<uint8_t>(0xF8 | stuffing));
  out.insert(out.end(), static_cast<size_t>(stuffing), 0xFF);
}

void Mpeg1Pack(Bytes& out) { Put(out, {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83}); }

void PtsBytes(Bytes& out, int marker, int64_t pts) {
  Put(out, {static_cast<int>((marker << 4) | ((pts >> 29) & 0x0E) | 1),
            static_cast<int>((pts >> 22) & 0xFF), static_cast<int>(((pts >> 14) & 0xFE) | 1),
            static_cast<int>((pts >> 7) & 0xFF), static_cast<int>(((pts << 1) & 0xFE) | 1)});
}

// A PES packet: id, then header bytes, then payload.
void Pes(Bytes& out, int id, const Bytes& header, const Bytes& payload) {
  const size_t len = header.size() + payload.size();
  Put(out, {0, 0, 1, id, static_cast<int>(len >> 8), static_cast<int>(len & 0xFF)});
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), payload.begin(), payload.end());
}

Bytes Mpeg2Header(bool withPts, int64_t pts) {
  Bytes h{0x81, static_cast<uint8_t>(withPts ? 0x80 : 0), static_cast<uint8_t>(withPts ? 5 : 0)};
  if (withPts) PtsBytes(h, 2, pts);
  return h;
}

Bytes Piece(int subStream, const Bytes& spu, size_t from, size_t to) {
  Bytes p{static_cast<uint8_t>(subStream)};
  p.insert(p.end(), spu.begin() + static_cast<long>(from), spu.begin() + static_cast<long>(to));
  return p;
}

Bytes SomeSpu(int x1) {
  testing::SpuDescription s;
  s.x1 = x1;
  s.top.assign(300, 0x22);
  return testing::BuildSpu(s);
}

// Two SPUs of stream 0 in MPEG-2 and MPEG-1 packs, each split across two PES, with a system
// header, video, padding, stream 1 pieces between their pieces and a program end.
Bytes MixedStream(const Bytes& a, const Bytes& b, const Bytes& other) {
  Bytes ps;
  Mpeg2Pack(ps, 3);
  Pes(ps, 0xBB, {}, Bytes(12, 0x80));
  Pes(ps, 0xBD, Mpeg2Header(true, 90000), Piece(0x20, a, 0, 100));
  Pes(ps, 0xE0, {0x81, 0, 0}, Bytes(50, 0));
  Pes(ps, 0xBD, Mpeg2Header(true, 90000), Piece(0x21, other, 0, other.size()));
  Mpeg2Pack(ps, 0);
  Pes(ps, 0xBD, Mpeg2Header(false, 0), Piece(0x20, a, 100, a.size()));
  Pes(ps, 0xBE, {}, Bytes(40, 0xFF));
  Mpeg1Pack(ps);
  Bytes h1{0xFF, 0xFF, 0x40, 0x20};  // stuffing, STD buffer size, PTS
  PtsBytes(h1, 2, (int64_t{1} << 33) - 1);
  Pes(ps, 0xBD, h1, Piece(0x20, b, 0, 10));
  Mpeg1Pack(ps);
  Pes(ps, 0xBD, {0x0F}, Piece(0x20, b, 10, b.size()));
  Put(ps, {0, 0, 1, 0xB9});
  return ps;
}

TEST(ProgramStream, BothPackFormsAndTheStreamsBetween) {
  const Bytes a = SomeSpu(10), b = SomeSpu(20), other = SomeSpu(30);
  const Bytes ps = MixedStream(a, b, other);
  const DemuxResult r = DemuxSubpictures(ps, 0);
  EXPECT_EQ(r.damaged, 0);
  EXPECT_EQ(r.subStreams, (std::set<int>{0, 1}));
  ASSERT_EQ(r.spus.size(), 2u);
  EXPECT_EQ(r.spus[0].bytes, a);
  EXPECT_TRUE(r.spus[0].hasPts && r.spus[0].complete);
  EXPECT_EQ(r.spus[0].pts, 90000);
  EXPECT_EQ(r.spus[0].packOffset, 0);
  EXPECT_EQ(r.spus[1].bytes, b);
  EXPECT_EQ(r.spus[1].pts, (int64_t{1} << 33) - 1);

  const DemuxResult one = DemuxSubpictures(ps, 1);
  ASSERT_EQ(one.spus.size(), 1u);
  EXPECT_EQ(one.spus[0].bytes, other);
}

// A PTS on a piece continues the SPU until its size field is reached, in one pack or across
// packs; the index's start of an SPU does not cut it at its own second piece.
TEST(ProgramStream, PiecesWithTimeStampsJoinUpToTheSizeField) {
  const Bytes a = SomeSpu(10), b = SomeSpu(20);
  for (bool onePack : {true, false}) {
    SCOPED_TRACE(onePack ? "in one pack" : "a pack each");
    Bytes ps;
    std::vector<int64_t> starts;
    for (const Bytes* spu : {&a, &b}) {
      starts.push_back(static_cast<int64_t>(ps.size()));
      const size_t cut[] = {0, 40, 200, spu->size()};
      for (int k = 0; k < 3; ++k) {
        if (k == 0 || !onePack) Mpeg2Pack(ps, 0);
        Pes(ps, 0xBD, Mpeg2Header(true, spu == &a ? 90000 : 180000 + k),
            Piece(0x20, *spu, cut[k], cut[k + 1]));
      }
    }
    for (const auto& given : {std::vector<int64_t>{}, starts}) {
      const DemuxResult r = DemuxSubpictures(ps, 0, given);
      EXPECT_EQ(r.damaged, 0);
      ASSERT_EQ(r.spus.size(), 2u) << given.size() << " starts given";
      EXPECT_EQ(r.spus[0].bytes, a);
      EXPECT_EQ(r.spus[1].bytes, b);
      EXPECT_TRUE(r.spus[0].complete && r.spus[1].complete);
      EXPECT_EQ(r.spus[1].pts, 180000);
      EXPECT_EQ(r.spus[1].packOffset, starts[1]);
    }
  }
}

TEST(ProgramStream, WrittenPacksReadBack) {
  for (size_t fill : {0, 1990, 1991, 1995, 1996, 2000, 4020, 9000}) {
    testing::SpuDescription s;
    s.top.assign(fill + 2, 0x33);
    const Bytes spu = testing::BuildSpu(s);
    Bytes ps;
    AppendSpuPacks(ps, spu, 123456789);
    ASSERT_EQ(ps.size() % kPsPackSize, 0u) << fill;
    const DemuxResult r = DemuxSubpictures(ps, 0);
    EXPECT_EQ(r.damaged, 0) << fill;
    ASSERT_EQ(r.spus.size(), 1u) << fill;
    EXPECT_EQ(r.spus[0].bytes, spu) << fill;
    EXPECT_EQ(r.spus[0].pts, 123456789);
  }
}

// Real muxers fill a pack's end with 0xFF bytes instead of a padding packet: not damage,
// before the next pack and at the end of the file; 0xFF bytes that lead to junk still are.
TEST(ProgramStream, StuffingAtThePackEndIsNoDamage) {
  const Bytes a = SomeSpu(10), b = SomeSpu(20);
  Bytes ps;
  Mpeg2Pack(ps, 0);
  Pes(ps, 0xBD, Mpeg2Header(true, 90000), Piece(0x20, a, 0, a.size()));
  ps.resize(kPsPackSize, 0xFF);
  Mpeg1Pack(ps);
  Pes(ps, 0xBD, {0x0F}, Piece(0x20, b, 0, b.size()));
  ps.resize(2 * kPsPackSize, 0xFF);
  DemuxResult r = DemuxSubpictures(ps, 0);
  EXPECT_EQ(r.damaged, 0);
  ASSERT_EQ(r.spus.size(), 2u);
  EXPECT_EQ(r.spus[0].bytes, a);
  EXPECT_EQ(r.spus[1].bytes, b);

  Bytes junk(ps.begin(), ps.begin() + kPsPackSize - 10);
  Put(junk, {0x47, 0x47});
  junk.insert(junk.end(), ps.begin() + kPsPackSize, ps.end());
  r = DemuxSubpictures(junk, 0);
  EXPECT_EQ(r.damaged, 1);
  EXPECT_EQ(r.spus.size(), 2u);
}

// Damage keeps what lies outside it: junk between packs, a pack header cut off, a PES
// length past the end, an SPU whose rest never comes.
TEST(ProgramStream, DamagedStreamsKeepTheRest) {
  const Bytes a = SomeSpu(10), b = SomeSpu(20);
  Bytes good;
  AppendSpuPacks(good, a, 90000);
  Bytes tail;
  AppendSpuPacks(tail, b, 180000);

  Bytes junk = good;
  Bytes garbage(333, 0x47);
  junk.insert(junk.end(), garbage.begin(), garbage.end());
  junk.insert(junk.end(), tail.begin(), tail.end());
  DemuxResult r = DemuxSubpictures(junk, 0);
  EXPECT_EQ(r.damaged, 1);
  ASSERT_EQ(r.spus.size(), 2u);
  EXPECT_EQ(r.spus[1].bytes, b);

  Bytes cut = good;
  cut.insert(cut.end(), tail.begin(), tail.begin() + 100);  // the second SPU's PES cut short
  r = DemuxSubpictures(cut, 0);
  EXPECT_EQ(r.damaged, 1);
  ASSERT_EQ(r.spus.size(), 2u);
  EXPECT_EQ(r.spus[0].bytes, a);
  EXPECT_FALSE(r.spus[1].complete);
  EXPECT_EQ(r.spus[1].bytes.size(), b.size());
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 100 - 29, r.spus[1].bytes.begin()));

  // The first piece of a split SPU, then the next SPU where the index says it starts: the
  // first is kept, zero-filled.
  Bytes split;
  Mpeg2Pack(split, 0);
  Pes(split, 0xBD, Mpeg2Header(true, 90000), Piece(0x20, a, 0, 50));
  const auto next = static_cast<int64_t>(split.size());
  split.insert(split.end(), tail.begin(), tail.end());
  r = DemuxSubpictures(split, 0, {0, next});
  ASSERT_EQ(r.spus.size(), 2u);
  EXPECT_FALSE(r.spus[0].complete);
  EXPECT_EQ(r.spus[0].bytes.size(), a.size());
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 50, r.spus[0].bytes.begin()));
  EXPECT_EQ(r.spus[1].bytes, b);

  // An SPU whose size field is below its own header is left out, not made a subtitle.
  Bytes tiny;
  Mpeg2Pack(tiny, 0);
  Pes(tiny, 0xBD, Mpeg2Header(true, 90000), {0x20, 0x00, 0x02});
  r = DemuxSubpictures(tiny, 0);
  EXPECT_TRUE(r.spus.empty());
  EXPECT_EQ(r.dropped, 1);

  // Not a program stream at all.
  r = DemuxSubpictures(Bytes(5000, 0x53), 0);
  EXPECT_TRUE(r.spus.empty() && r.subStreams.empty());
  EXPECT_EQ(r.damaged, 1);
}

}  // namespace
}  // namespace tivrano
