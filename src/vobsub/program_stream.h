#pragma once
// The MPEG program stream of a VobSub .sub: reading the SPUs of one sub-picture stream out of
// it, and writing SPUs into 2,048-byte packs.
//
// Pack:    00 00 01 BA, then 10 bytes + stuffing (MPEG-2: '01' SCR, mux rate, stuffing
//          length in the low 3 bits of the last byte) or 8 bytes (MPEG-1: '0010' SCR).
// PES:     00 00 01 id, length (2, big-endian), that many bytes. Private stream 1 (0xBD)
//          carries the sub-pictures: its PES header (PTS on the first PES of an SPU, on
//          every one with some muxers), then one sub-stream byte (0x20 + stream index) and a
//          piece of the SPU. An SPU spans as many PES as it needs; its first two bytes give
//          its whole size.
// Others:  system header 0xBB, padding 0xBE, audio/video and anything else with a PES
//          length are skipped; 00 00 01 B9 ends the program.

#include <cstdint>
#include <set>
#include <vector>

#include "stream/sup_format.h"

namespace tivrano {

constexpr int kPsPackSize = 2048;
constexpr uint8_t kSubpictureStream0 = 0x20;
constexpr int64_t kPtsModulo = int64_t{1} << 33;  // PTS and SCR are 33-bit tick counts

// Where one PES payload of an SPU lies in the program stream.
struct SpuPiece {
  size_t from = 0;
  size_t size = 0;
};

struct DemuxedSpu {
  std::vector<uint8_t> bytes;  // the whole SPU, exactly its size field long (SpuBytes::Copied)
  size_t firstPiece = 0;       // its PES payloads, in order, in DemuxResult::pieces; more
  size_t pieceCount = 0;       // bytes than size may follow in the last
  size_t size = 0;             // its size field
  bool hasPts = false;
  int64_t pts = 0;         // 90 kHz ticks, 0 .. 2^33 - 1
  int64_t packOffset = 0;  // offset of the pack in which the SPU starts
  bool complete = true;    // false: cut short, the missing bytes are zeros
};

struct DemuxResult {
  std::vector<DemuxedSpu> spus;  // in stream order
  std::vector<SpuPiece> pieces;  // of all SPUs, one flat list: no allocation per SPU
  int damaged = 0;               // places where the stream had to be searched for the next pack
  int dropped = 0;               // SPUs too short to hold their own header
  std::set<int> subStreams;      // sub-picture stream indices seen (0 .. 31)
};

enum class SpuBytes {
  Copied,      // each DemuxedSpu holds its bytes
  PlacesOnly,  // pieces and size only: the caller copies from the stream, without a copy
               // of every SPU held at once
};

// The SPUs of sub-picture stream `index` (sub-stream 0x20 + index), each assembled to its
// size field: a PES with a PTS continues an SPU that is not yet whole. spuStarts (ascending)
// are the offsets of packs where the index says an SPU starts: the stream's first piece in
// such a pack starts one, and an SPU still being assembled there is cut short. Never reads
// outside ps.
DemuxResult DemuxSubpictures(ByteSpan ps, int index, const std::vector<int64_t>& spuStarts = {},
                             SpuBytes bytes = SpuBytes::Copied);

// The packs that carry one SPU at time pts (0 .. 2^33 - 1), appended to out: the PTS and SCR
// in the first, the SPU split across packs, the last pack filled up with a padding stream
// (or, for a gap too small for one, with PES header stuffing).
void AppendSpuPacks(std::vector<uint8_t>& out, ByteSpan spu, int64_t pts);

}  // namespace tivrano
