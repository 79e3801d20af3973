/*
 * Serialises subtitles into a matching .idx text and .sub byte stream in memory. Each index line
 * is written before its packs, since its filepos is the length of the .sub so far. The SPU's
 * pieces then follow, one to a pack, and padding fills each pack to 2,048 bytes, so each filepos
 * falls on a pack boundary.
 */
#include "vobsub_fixtures.h"

#include <algorithm>
#include <cstdio>

namespace tivrano::testing {

namespace {

constexpr size_t kPack = 2048;
constexpr size_t kLargestPiece = 2000;  // leaves room for a padding packet in every pack

void Put(std::vector<uint8_t>& out, std::initializer_list<int64_t> bytes) {
  for (int64_t b : bytes) out.push_back(static_cast<uint8_t>(b & 0xFF));
}

// MPEG-2 pack header with SCR = t, no stuffing.
void PackHeader(std::vector<uint8_t>& out, int64_t t) {
  Put(out, {0, 0, 1, 0xBA, 0x44 | ((t >> 27) & 0x38) | ((t >> 28) & 0x03), t >> 20,
            0x04 | ((t >> 12) & 0xF8) | ((t >> 13) & 0x03), t >> 5, 0x04 | ((t << 3) & 0xF8), 0x01,
            0x01, 0x89, 0xC3, 0xF8});
}

// One pack: a private stream 1 PES with the PTS and the piece, then a padding packet.
void PiecePack(std::vector<uint8_t>& out, int64_t pts, const uint8_t* piece, size_t n) {
  const size_t from = out.size();
  PackHeader(out, pts);
  // Counts what follows the length field: 3 flag and header-length bytes, 5 of PTS, 1 sub-stream
  // byte and the piece.
  const size_t pesLength = 3 + 5 + 1 + n;
  Put(out, {0, 0, 1, 0xBD, static_cast<int64_t>(pesLength >> 8), static_cast<int64_t>(pesLength)});
  Put(out, {0x81, 0x80, 5, 0x21 | ((pts >> 29) & 0x0E), pts >> 22, 0x01 | ((pts >> 14) & 0xFE),
            pts >> 7, 0x01 | ((pts << 1) & 0xFE), 0x20});
  out.insert(out.end(), piece, piece + n);
  // The headers before the piece take 29 bytes and the padding packet's own header 6, so n above
  // 2,013 would wrap this unsigned value; 2,000 leaves 13 bytes of 0xFF.
  const size_t pad = kPack - (out.size() - from) - 6;
  Put(out, {0, 0, 1, 0xBE, static_cast<int64_t>(pad >> 8), static_cast<int64_t>(pad)});
  out.insert(out.end(), pad, 0xFF);
}

// Drops the part of a millisecond: 180030 ticks give 00:00:02:000.
std::string IdxTime(int64_t ticks) {
  const int64_t ms = ticks / 90;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld:%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return buf;
}

}  // namespace

FixturePair BuildFixturePair(const std::vector<FixtureSubtitle>& subtitles) {
  FixturePair p;
  p.idx = "# VobSub index file, v7 (do not modify this line!)\nsize: 720x576\npalette: ";
  for (int i = 0; i < 16; ++i) {
    char c[16];
    std::snprintf(c, sizeof c, "%s%02x%02x%02x", i ? ", " : "", i * 16, 255 - i * 16, i * 8);
    p.idx += c;
  }
  p.idx += "\nid: en, index: 0\n";
  for (const FixtureSubtitle& s : subtitles) {
    char line[96];
    std::snprintf(line, sizeof line, "timestamp: %s, filepos: %09llx\n",
                  IdxTime(s.idxTicks).c_str(), static_cast<unsigned long long>(p.sub.size()));
    p.idx += line;
    const size_t pieces = std::max<size_t>(static_cast<size_t>(std::max(s.pieces, 1)),
                                           (s.spu.size() + kLargestPiece - 1) / kLargestPiece);
    for (size_t k = 0; k < pieces; ++k) {
      // Proportional cuts keep piece sizes within one byte of each other and under the limit:
      // 4,500 bytes make three pieces of 1,500. An empty SPU still gets a pack.
      const size_t a = s.spu.size() * k / pieces, b = s.spu.size() * (k + 1) / pieces;
      PiecePack(p.sub, s.pts, s.spu.data() + a, b - a);
    }
  }
  return p;
}

}  // namespace tivrano::testing
