#include "vobsub/program_stream.h"

#include <algorithm>

namespace tivrano {

namespace {

bool StartCodeAt(ByteSpan d, size_t p) {
  return p + 4 <= d.size && d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1;
}

// The next pack start at or after from; d.size when there is none.
size_t NextPack(ByteSpan d, size_t from) {
  for (size_t p = from; p + 4 <= d.size; ++p) {
    if (StartCodeAt(d, p) && d[p + 3] == 0xBA) return p;
  }
  return d.size;
}

// The first byte at or after from that is not 0xFF; d.size when there is none.
size_t PastStuffing(ByteSpan d, size_t from) {
  while (from < d.size && d[from] == 0xFF) ++from;
  return from;
}

// 5 bytes: '001x' or '0011' marker nibble, then 33 bits with marker bits between.
int64_t ReadTimeStamp(const uint8_t* p) {
  return (int64_t{(p[0] >> 1) & 0x07} << 30) | (int64_t{p[1]} << 22) | (int64_t{p[2] >> 1} << 15) |
         (int64_t{p[3]} << 7) | (p[4] >> 1);
}

void WriteTimeStamp(uint8_t* p, uint8_t marker, int64_t t) {
  p[0] = static_cast<uint8_t>((marker << 4) | ((t >> 29) & 0x0E) | 0x01);
  p[1] = static_cast<uint8_t>((t >> 22) & 0xFF);
  p[2] = static_cast<uint8_t>(((t >> 14) & 0xFE) | 0x01);
  p[3] = static_cast<uint8_t>((t >> 7) & 0xFF);
  p[4] = static_cast<uint8_t>(((t << 1) & 0xFE) | 0x01);
}

struct PesPayload {
  bool ok = false;
  bool hasPts = false;
  int64_t pts = 0;
  size_t from = 0;  // first payload byte (the sub-stream byte)
};

// The PES header of the packet whose data lies in [h, end).
PesPayload ReadPesHeader(ByteSpan d, size_t h, size_t end) {
  PesPayload r;
  if (h >= end) return r;
  if ((d[h] & 0xC0) == 0x80) {  // MPEG-2: flags, header length, optional fields
    if (h + 3 > end) return r;
    const size_t from = h + 3 + d[h + 2];
    if (from > end) return r;
    if ((d[h + 1] & 0x80) && d[h + 2] >= 5) {
      r.hasPts = true;
      r.pts = ReadTimeStamp(d.data + h + 3);
    }
    r.from = from;
    r.ok = true;
    return r;
  }
  // MPEG-1: stuffing, optional STD buffer size, then the time stamps or 0x0F.
  size_t p = h;
  for (int i = 0; i < 16 && p < end && d[p] == 0xFF; ++i) ++p;
  if (p < end && (d[p] & 0xC0) == 0x40) p += 2;
  if (p >= end) return r;
  if ((d[p] & 0xF0) == 0x20 || (d[p] & 0xF0) == 0x30) {
    const size_t len = (d[p] & 0xF0) == 0x20 ? 5 : 10;
    if (p + len > end) return r;
    r.hasPts = true;
    r.pts = ReadTimeStamp(d.data + p);
    p += len;
  } else if (d[p] == 0x0F) {
    ++p;
  } else {
    return r;
  }
  r.from = p;
  r.ok = true;
  return r;
}

class SpuAssembler {
 public:
  SpuAssembler(DemuxResult& out, const uint8_t* stream, SpuBytes keep)
      : out_(out), stream_(stream), keep_(keep) {}

  // startsHere: the index names this piece's pack as the start of an SPU.
  void Piece(const uint8_t* data, size_t n, bool hasPts, int64_t pts, int64_t packOffset,
             bool startsHere) {
    if (open_ && startsHere) Close(false);  // the next SPU starts before this one was whole
    if (!open_) {
      cur_ = DemuxedSpu{};
      cur_.hasPts = hasPts;
      cur_.pts = pts;
      cur_.packOffset = packOffset;
      cur_.firstPiece = out_.pieces.size();
      have_ = 0;
      open_ = true;
    }
    for (size_t i = 0; i < n && have_ + i < 2; ++i) head_[have_ + i] = data[i];
    out_.pieces.push_back({static_cast<size_t>(data - stream_), n});
    ++cur_.pieceCount;
    if (keep_ == SpuBytes::Copied) cur_.bytes.insert(cur_.bytes.end(), data, data + n);
    have_ += n;
    if (have_ >= 2 && have_ >= ReadBE16(head_)) Close(true);
  }

  void Finish() {
    if (open_) Close(false);
  }

 private:
  void Close(bool whole) {
    open_ = false;
    const size_t size = have_ >= 2 ? ReadBE16(head_) : 0;
    if (size < kSpuHeaderSize) {
      ++out_.dropped;
      out_.pieces.resize(cur_.firstPiece);
      return;
    }
    cur_.complete = whole;
    cur_.size = size;
    if (keep_ == SpuBytes::Copied) cur_.bytes.resize(size, 0);
    out_.spus.push_back(std::move(cur_));
  }

  DemuxResult& out_;
  const uint8_t* stream_;
  SpuBytes keep_;
  DemuxedSpu cur_;
  uint8_t head_[2] = {};
  size_t have_ = 0;
  bool open_ = false;
};

}  // namespace

DemuxResult DemuxSubpictures(ByteSpan d, int index, const std::vector<int64_t>& spuStarts,
                             SpuBytes bytes) {
  DemuxResult r;
  r.spus.reserve(spuStarts.size());  // the index's count, as a rule
  r.pieces.reserve(spuStarts.size());
  SpuAssembler spus(r, d.data, bytes);
  size_t pos = 0;
  int64_t packOffset = 0;
  int64_t lastPiecePack = -1;  // a pack that starts an SPU may hold more of its pieces
  auto resync = [&](size_t from) {
    ++r.damaged;
    pos = NextPack(d, from);
  };
  while (pos + 4 <= d.size) {
    if (d[pos] == 0xFF) {  // muxers fill a pack's end with 0xFF instead of a padding packet
      const size_t next = PastStuffing(d, pos);
      if (next == d.size || (StartCodeAt(d, next) && d[next + 3] == 0xBA)) {
        pos = next;
        continue;
      }
    }
    if (!StartCodeAt(d, pos)) {
      resync(pos + 1);
      continue;
    }
    const uint8_t code = d[pos + 3];
    if (code == 0xBA) {
      size_t len = 0;
      if (pos + 5 <= d.size && (d[pos + 4] & 0xC0) == 0x40) {
        len = pos + 14 <= d.size ? 14 + (d[pos + 13] & 0x07) : 0;
      } else if (pos + 5 <= d.size && (d[pos + 4] & 0xF0) == 0x20) {
        len = 12;
      }
      if (len == 0 || pos + len > d.size) {
        resync(pos + 1);
        continue;
      }
      packOffset = static_cast<int64_t>(pos);
      pos += len;
      continue;
    }
    if (code == 0xB9) {  // program end
      pos += 4;
      continue;
    }
    if (code < 0xBB || pos + 6 > d.size) {
      resync(pos + 1);
      continue;
    }
    size_t end = pos + 6 + ReadBE16(d.data + pos + 4);
    if (end > d.size) {  // a PES cut short by the end of the file: keep what is there
      ++r.damaged;
      end = d.size;
    }
    if (code == 0xBD) {
      const PesPayload pes = ReadPesHeader(d, pos + 6, end);
      if (!pes.ok) {
        resync(pos + 1);
        continue;
      }
      if (pes.from < end && (d[pes.from] & 0xE0) == kSubpictureStream0) {
        const int sub = d[pes.from] & 0x1F;
        r.subStreams.insert(sub);
        if (sub == index) {
          const bool startsHere =
              packOffset != lastPiecePack &&
              std::binary_search(spuStarts.begin(), spuStarts.end(), packOffset);
          spus.Piece(d.data + pes.from + 1, end - pes.from - 1, pes.hasPts, pes.pts, packOffset,
                     startsHere);
          lastPiecePack = packOffset;
        }
      }
    }
    pos = end;
  }
  spus.Finish();
  return r;
}

void AppendSpuPacks(std::vector<uint8_t>& out, ByteSpan spu, int64_t pts) {
  pts &= kPtsModulo - 1;
  size_t pos = 0;
  bool first = true;
  while (first || pos < spu.size) {
    uint8_t pack[kPsPackSize];
    // Pack header, MPEG-2, 14 bytes: SCR = pts, mux rate 25200 (10.08 Mbit/s), no stuffing.
    pack[0] = 0;
    pack[1] = 0;
    pack[2] = 1;
    pack[3] = 0xBA;
    pack[4] = static_cast<uint8_t>(0x44 | ((pts >> 27) & 0x38) | ((pts >> 28) & 0x03));
    pack[5] = static_cast<uint8_t>((pts >> 20) & 0xFF);
    pack[6] = static_cast<uint8_t>(0x04 | ((pts >> 12) & 0xF8) | ((pts >> 13) & 0x03));
    pack[7] = static_cast<uint8_t>((pts >> 5) & 0xFF);
    pack[8] = static_cast<uint8_t>(0x04 | ((pts << 3) & 0xF8));  // SCR extension 0
    pack[9] = 0x01;
    const uint32_t mux = 25200;
    pack[10] = static_cast<uint8_t>((mux >> 14) & 0xFF);
    pack[11] = static_cast<uint8_t>((mux >> 6) & 0xFF);
    pack[12] = static_cast<uint8_t>(((mux << 2) & 0xFC) | 0x03);
    pack[13] = 0xF8;

    // PES of private stream 1: start (4), length (2), '10' flags, PTS flag, header length,
    // [PTS], [stuffing], sub-stream byte, SPU piece.
    const size_t headerFixed = 14 + 6 + 3 + (first ? 5 : 0) + 1;
    const size_t room = kPsPackSize - headerFixed;
    const size_t take = std::min(room, spu.size - pos);
    const size_t gap = room - take;
    const size_t stuffing = gap > 0 && gap < 6 ? gap : 0;  // too small for a padding packet
    const size_t headerLen = (first ? 5 : 0) + stuffing;
    const size_t pesLen = 3 + headerLen + 1 + take;
    size_t p = 14;
    pack[p++] = 0;
    pack[p++] = 0;
    pack[p++] = 1;
    pack[p++] = 0xBD;
    WriteBE16(pack + p, static_cast<uint32_t>(pesLen));
    p += 2;
    pack[p++] = 0x81;  // MPEG-2 PES, original
    pack[p++] = first ? 0x80 : 0x00;
    pack[p++] = static_cast<uint8_t>(headerLen);
    if (first) {
      WriteTimeStamp(pack + p, 0x2, pts);
      p += 5;
    }
    for (size_t i = 0; i < stuffing; ++i) pack[p++] = 0xFF;
    pack[p++] = kSubpictureStream0;
    std::copy_n(spu.data + pos, take, pack + p);
    p += take;
    pos += take;
    if (p < kPsPackSize) {  // padding stream to the end of the pack
      const size_t pad = kPsPackSize - p - 6;
      pack[p++] = 0;
      pack[p++] = 0;
      pack[p++] = 1;
      pack[p++] = 0xBE;
      WriteBE16(pack + p, static_cast<uint32_t>(pad));
      p += 2;
      std::fill_n(pack + p, pad, 0xFF);
    }
    out.insert(out.end(), pack, pack + kPsPackSize);
    first = false;
  }
}

}  // namespace tivrano
