/*
 * Builds subtitle packets byte by byte, writes them to memory images or files, and manages the
 * temporary folder those files live in. BuildSpu turns a description into one unit, and
 * BuildPacket puts the ten-byte stream header in front of it. From there AddPacket appends the
 * packet to a store and parses it back into a subtitle entry, while WriteSparseStream repeats one
 * unit through a large file made mostly of holes. TempDir creates its folder on construction and
 * removes it with its contents on destruction.
 */
#include "support/spu_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "stream/control_parser.h"
#include "stream/sup_format.h"

namespace tivrano::testing {

namespace {
// Overwrites two bytes already in v, high byte first; it doesn't grow the vector, so callers
// insert placeholders first. Bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t value) {
  v[at] = static_cast<uint8_t>(value >> 8);
  v[at + 1] = static_cast<uint8_t>(value);
}
}  // namespace

// Sizes and offsets are patched in once the parts they describe have been placed. The order is
// header, top field, bottom field, then control sequences.
std::vector<uint8_t> BuildSpu(const SpuDescription& s) {
  std::vector<uint8_t> spu(4, 0);
  const size_t topAt = spu.size();
  spu.insert(spu.end(), s.top.begin(), s.top.end());
  const size_t bottomAt = spu.size();
  spu.insert(spu.end(), s.bottom.begin(), s.bottom.end());

  const size_t seq1 = spu.size();
  spu.insert(spu.end(), {0, 0, 0, 0});    // delay 0, next filled below
  spu.push_back(s.forced ? 0x00 : 0x01);  // FSTA_DSP or STA_DSP
  spu.insert(spu.end(), s.startCommands.begin(), s.startCommands.end());
  if (s.withColor) spu.insert(spu.end(), {0x03, s.color0, s.color1});
  if (s.withContr) spu.insert(spu.end(), {0x04, s.alpha0, s.alpha1});
  if (s.withArea) {
    // Two 12-bit coordinates share three bytes: x1 = 0 and x2 = 719 (0x2CF) give 00 02 CF.
    spu.insert(spu.end(), {0x05, static_cast<uint8_t>(s.x1 >> 4),
                           static_cast<uint8_t>(((s.x1 & 0xF) << 4) | (s.x2 >> 8)),
                           static_cast<uint8_t>(s.x2), static_cast<uint8_t>(s.y1 >> 4),
                           static_cast<uint8_t>(((s.y1 & 0xF) << 4) | (s.y2 >> 8)),
                           static_cast<uint8_t>(s.y2)});
  }
  if (s.withFields) {
    spu.push_back(0x06);
    spu.insert(spu.end(), {0, 0, 0, 0});
    // Offsets count from the start of the unit, header included: top is 4, and ten bytes of top
    // data put bottom at 14.
    Put16(spu, spu.size() - 4, static_cast<uint32_t>(topAt));
    Put16(spu, spu.size() - 2, static_cast<uint32_t>(bottomAt));
  }
  spu.push_back(0xFF);
  if (s.twoSequences) {
    spu.insert(spu.end(), s.filler.begin(), s.filler.end());
    const size_t seq2 = spu.size();
    // The link has to jump over the filler, which lies between the 0xFF ending the first sequence
    // and the second one.
    Put16(spu, seq1 + 2, static_cast<uint32_t>(seq2));
    spu.insert(spu.end(), {0, 0, 0, 0});
    spu.insert(spu.end(), s.stopCommands.begin(), s.stopCommands.end());
    spu.insert(spu.end(), {0x02, 0xFF});
    Put16(spu, seq2, s.stopDelay);
    Put16(spu, seq2 + 2, static_cast<uint32_t>(seq2));
  } else {
    // A lone sequence carries the stop delay itself; its link to its own offset marks it as the
    // last.
    Put16(spu, seq1, s.stopDelay);
    Put16(spu, seq1 + 2, static_cast<uint32_t>(seq1));
  }
  Put16(spu, 0, static_cast<uint32_t>(spu.size()));
  Put16(spu, 2, static_cast<uint32_t>(seq1));
  return spu;
}

// The timestamp is little-endian, unlike the fields inside the unit: 90000 (0x15F90) starts 90 5F
// 01. A negative pts keeps its two's complement bytes.
std::vector<uint8_t> BuildPacket(int64_t pts, const std::vector<uint8_t>& spu) {
  std::vector<uint8_t> p = {'S', 'P'};
  auto v = static_cast<uint64_t>(pts);
  for (int i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
  p.insert(p.end(), spu.begin(), spu.end());
  return p;
}

bool WriteSparseStream(const std::string& path, int64_t packets, const SpuDescription& shape) {
  const std::vector<uint8_t> spu = BuildSpu(shape);
  const size_t ctrl = static_cast<size_t>(spu[2] << 8 | spu[3]);
  // The built unit must not exceed kSparseSpuSize, or this unsigned difference wraps.
  const size_t hole = static_cast<size_t>(kSparseSpuSize) - spu.size();
  // The control block moves back by the hole: its offsets (control, both next fields) too.
  std::vector<uint8_t> control(spu.begin() + static_cast<long>(ctrl), spu.end());
  // With a single sequence this equals ctrl, and the one link patched next is enough. Otherwise
  // the second sequence's link to itself has to move too.
  const size_t seq2 = static_cast<size_t>(spu[ctrl + 2] << 8 | spu[ctrl + 3]);
  Put16(control, 2, static_cast<uint32_t>(seq2 + hole));
  if (seq2 != ctrl) Put16(control, seq2 - ctrl + 2, static_cast<uint32_t>(seq2 + hole));
  std::vector<uint8_t> head(spu.begin(), spu.begin() + static_cast<long>(ctrl));
  Put16(head, 0, static_cast<uint32_t>(kSparseSpuSize));
  Put16(head, 2, static_cast<uint32_t>(ctrl + hole));

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  // Ten bytes of packet header precede each unit. The control block ends exactly at the step, so
  // the next packet follows directly and the skipped bytes read as zeros.
  const int64_t step = 10 + kSparseSpuSize;
  for (int64_t k = 0; k < packets && ok; ++k) {
    const std::vector<uint8_t> header = BuildPacket(k * 90000, head);
    ok = ::fseeko(f, k * step, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
         ::fseeko(f, k * step + 10 + static_cast<int64_t>(ctrl + hole), SEEK_SET) == 0 &&
         std::fwrite(control.data(), 1, control.size(), f) == control.size();
  }
  // Closing comes first so that it happens even after a failed write; it also reports errors from
  // flushing buffered data.
  return std::fclose(f) == 0 && ok;
}

void Append(FileImage& out, const std::vector<uint8_t>& more) {
  std::vector<uint8_t> bytes = out.ToVector();
  Append(bytes, more);
  out = FileImage(std::move(bytes));
}

Subtitle& AddPacket(SubtitleStore& store, int64_t start, const std::vector<uint8_t>& spu) {
  const auto offset = static_cast<int64_t>(store.bytes.size());
  Append(store.bytes, BuildPacket(start, spu));
  Subtitle sub;
  sub.start = start;
  const auto size = static_cast<int32_t>(spu.size());
  const int32_t ctrl = spu.size() >= 4 ? ReadBE16(spu.data() + 2) : 0;
  sub.packet = {offset, size, ctrl, offset + kBodyFileOffset, std::max(0, size - kSpuHeaderSize)};
  store.subtitles.push_back(sub);
  Subtitle& added = store.subtitles.back();
  // The entry is pushed before this because the control walk reads the packet's body back through
  // the store.
  added.control = WalkControlSequence(store.Body(store.Entries() - 1), ctrl);
  added.forced = added.control.Forced;
  if (HasStopTime(added.control.Delay))
    added.stop = AddTicks(start, kDelayUnitTicks * added.control.Delay);
  store.counted = store.Entries();
  return added;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so path_ can be set only after the call.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tivrano-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may have taken write permission away; give it back so the folder can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A folder gets its permissions back before the iterator steps into it. Errors go to ec, so
    // nothing here throws from the destructor.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string p = File(name);
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::string TempDir::WriteText(const std::string& name, const std::string& text) const {
  return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tivrano::testing
