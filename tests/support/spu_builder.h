#pragma once
// Hand-made SPUs and SUP files for tests: a small writer of the format, independent of the
// program's own encoder.

#include <cstdint>
#include <string>
#include <vector>

#include "model/file_image.h"
#include "model/subtitle_store.h"

namespace tivrano::testing {

// What one test SPU holds; BuildSpu writes it.
struct SpuDescription {
  uint8_t color0 = 0x32, color1 = 0x10;  // SET_COLOR parameter bytes
  uint8_t alpha0 = 0xFF, alpha1 = 0xF0;  // SET_CONTR parameter bytes
  int x1 = 100, x2 = 119, y1 = 400, y2 = 403;
  uint16_t stopDelay = 90;  // delay of the second (last) sequence
  bool withColor = true, withContr = true, withArea = true, withFields = true;
  bool twoSequences = true;
  bool forced = false;                      // FSTA_DSP in place of STA_DSP
  std::vector<uint8_t> startCommands;       // raw commands after STA_DSP, before SET_COLOR
  std::vector<uint8_t> stopCommands;        // raw commands before STP_DSP in the second sequence
  std::vector<uint8_t> filler;              // bytes between the sequences (next offsets skip them)
  std::vector<uint8_t> top = {0x00, 0x01};  // top field data (rows 0, 2, ...)
  std::vector<uint8_t> bottom = {0x00, 0x02};  // bottom field data (rows 1, 3, ...)
};

// One SPU, header included: fields at offset 4, then the control sequences back to back.
std::vector<uint8_t> BuildSpu(const SpuDescription& shape);

// One packet: "SP", the 8-byte little-endian time stamp, the SPU.
std::vector<uint8_t> BuildPacket(int64_t pts, const std::vector<uint8_t>& spu);

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more);
// The same onto a store's image (a copy per call: for the few packets of a test).
void Append(FileImage& out, const std::vector<uint8_t>& more);

// Appends a packet of spu at start to the store's image and its subtitle, parsed as a load
// parses it (end left 0: the caller sets the end it needs); the store counts every subtitle.
Subtitle& AddPacket(SubtitleStore& store, int64_t start, const std::vector<uint8_t>& spu);

// A stream of `packets` packets of 65,534-byte SPUs written as a sparse file: each SPU is the
// BuildSpu(shape) one with a hole of zero bytes between its fields and its control sequences,
// so that a stream of several GiB costs a few MB of disk. Packet k starts at
// k * (10 + 65534) and has the time stamp k * 90000. Returns false when it cannot be written.
constexpr int64_t kSparseSpuSize = 65534;
bool WriteSparseStream(const std::string& path, int64_t packets, const SpuDescription& shape);

// A temporary folder removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string WriteText(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);

}  // namespace tivrano::testing
