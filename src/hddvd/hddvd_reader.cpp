#include "hddvd/hddvd_reader.h"

#include <algorithm>
#include <optional>

#include "hddvd/hddvd_format.h"
#include "pgs/ycbcr.h"

namespace tivrano {

namespace {

int64_t ReadStamp(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

int64_t AfterDelay(int64_t stamp, uint16_t delay) {
  int64_t r = 0;
  if (__builtin_add_overflow(stamp, kHdDvdDelayTicks * delay, &r)) return INT64_MAX;
  return r;
}

// What the control sequences of one SPU say.
struct SpuControls {
  std::optional<uint16_t> startDelay, stopDelay;
  bool forced = false;
  const uint8_t* palette = nullptr;  // 768 bytes in the image
  const uint8_t* alpha = nullptr;    // 256 bytes
  bool hasArea = false;
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  bool hasFields = false;
  uint32_t even = 0, odd = 0;
};

// Walks the sequences of the SPU at spu (size bytes, all inside the image). False on damage:
// a sequence or a command that runs past the SPU, an unknown command, a next field that
// points back.
bool WalkControls(const uint8_t* spu, uint32_t size, uint32_t first, SpuControls& c) {
  uint32_t at = first;
  for (;;) {
    if (at < kHdDvdSpuHeaderSize || at > size || size - at < 6) return false;
    const uint16_t delay = static_cast<uint16_t>((spu[at] << 8) | spu[at + 1]);
    const uint32_t next = HdDvdU32(spu + at + 2);
    uint32_t p = at + 6;
    bool ended = false;
    while (!ended) {
      if (p >= size) return false;
      const auto command = static_cast<HdDvdCommand>(spu[p++]);
      auto take = [&](uint32_t n) {
        if (size - p < n) return false;
        p += n;
        return true;
      };
      switch (command) {
        case HdDvdCommand::ForcedStart:
          c.forced = true;
          if (!c.startDelay) c.startDelay = delay;
          break;
        case HdDvdCommand::Start:
          if (!c.startDelay) c.startDelay = delay;
          break;
        case HdDvdCommand::Stop: c.stopDelay = delay; break;
        case HdDvdCommand::Palette:
          c.palette = spu + p;
          if (!take(kHdDvdPaletteBytes)) return false;
          break;
        case HdDvdCommand::Alpha:
          c.alpha = spu + p;
          if (!take(kHdDvdAlphaBytes)) return false;
          break;
        case HdDvdCommand::Area: {
          const uint8_t* a = spu + p;
          if (!take(6)) return false;
          c.hasArea = true;
          c.x1 = (a[0] << 4) | (a[1] >> 4);
          c.x2 = ((a[1] & 0x0F) << 8) | a[2];
          c.y1 = (a[3] << 4) | (a[4] >> 4);
          c.y2 = ((a[4] & 0x0F) << 8) | a[5];
          break;
        }
        case HdDvdCommand::Fields:
          if (size - p < 8) return false;
          c.hasFields = true;
          c.even = HdDvdU32(spu + p);
          c.odd = HdDvdU32(spu + p + 4);
          p += 8;
          break;
        case HdDvdCommand::End: ended = true; break;
        default: return false;  // its length is unknown: nothing after it can be read
      }
    }
    if (next == at) return true;
    if (next < at) return false;  // a loop
    at = next;
  }
}

// The palette as ARGB: Y Cr Cb through the HD frame's matrix, alpha stored as 255 - alpha.
// Without a palette command the entries are black, without an alpha command opaque.
std::array<ArgbWord, 256> ResolvePalette(const SpuControls& c) {
  std::array<ArgbWord, 256> words{};
  for (size_t i = 0; i < 256; ++i) {
    YCrCbA v;
    if (c.palette) {
      v.y = c.palette[3 * i];
      v.cr = c.palette[3 * i + 1];
      v.cb = c.palette[3 * i + 2];
    }
    v.a = static_cast<uint8_t>(255 - (c.alpha ? c.alpha[i] : 0));
    words[i] = ArgbOfYCrCb(v, UsesBt709(kHdDvdFrameHeight));
  }
  return words;
}

// Where a field's code lies: from its offset to whichever of the other field, the control
// sequences and the SPU's end comes first after it.
ImageRange FieldRange(int64_t spuOffset, uint32_t from, uint32_t other, uint32_t control,
                      uint32_t size) {
  uint32_t to = size;
  if (other > from) to = std::min(to, other);
  if (control > from) to = std::min(to, control);
  return ImageRange{spuOffset + from, static_cast<int64_t>(to) - from};
}

class HdDvdStreamReader {
 public:
  explicit HdDvdStreamReader(SubtitleStore& store) : store_(store), image_(store.bytes) {}
  HdDvdReadResult Run();

 private:
  // Reads the packet at pos; the offset of the next one, or nullopt when the stream is mixed.
  std::optional<size_t> ReadPacket(size_t pos, int32_t number);
  void Keep(size_t pos, uint32_t spuSize, uint32_t control, const SpuControls& c);
  size_t NextPacketHead(size_t from) const;

  SubtitleStore& store_;
  ByteSpan image_;
  HdDvdReadResult result_;
};

HdDvdReadResult HdDvdStreamReader::Run() {
  if (!IsHdDvdPacketHead(image_.data, image_.size)) {
    result_.error = "not an HD-DVD SUP stream";
    return result_;
  }
  store_.kind = StreamKind::HdDvdSup;
  store_.frame = StreamFrame{kHdDvdFrameWidth, kHdDvdFrameHeight, 0};
  store_.ClearEntries();
  size_t pos = 0;
  for (int32_t number = 0; pos < image_.size; ++number) {
    const std::optional<size_t> next = ReadPacket(pos, number);
    if (!next) {
      store_.ClearEntries();
      result_.error = "DVD SUP packets among HD-DVD SUP ones";
      return result_;
    }
    pos = *next;
  }
  store_.counted = store_.Entries();
  store_.stats.ParseErrors = result_.parseErrors;
  result_.ok = true;
  return result_;
}

size_t HdDvdStreamReader::NextPacketHead(size_t from) const {
  while (from < image_.size && !IsHdDvdPacketHead(image_.data + from, image_.size - from)) ++from;
  return from;
}

std::optional<size_t> HdDvdStreamReader::ReadPacket(size_t pos, int32_t number) {
  const uint8_t* head = image_.data + pos;
  const size_t left = image_.size - pos;
  if (left >= 12 && head[0] == 'S' && head[1] == 'P' && (head[10] != 0 || head[11] != 0)) {
    result_.mixed = true;  // a DVD SPU's 16-bit size where HD-DVD has 00 00
    result_.mixedPacket = number;
    result_.mixedOffset = static_cast<int64_t>(pos);
    return std::nullopt;
  }
  if (!IsHdDvdPacketHead(head, left) ||
      left < static_cast<size_t>(kHdDvdPacketHeaderSize + kHdDvdSpuHeaderSize)) {
    ++result_.parseErrors;  // damage or a cut end: look for the next packet
    return NextPacketHead(pos + 1);
  }
  const uint8_t* spu = head + kHdDvdPacketHeaderSize;
  const uint32_t size = HdDvdU32(spu + 2);
  const uint32_t control = HdDvdU32(spu + 6);
  if (size > left - kHdDvdPacketHeaderSize) {  // cut by the end of the file
    ++result_.parseErrors;
    return image_.size;
  }
  SpuControls c;
  const bool shows = WalkControls(spu, size, control, c) && c.startDelay && c.hasArea &&
                     c.x2 >= c.x1 && c.y2 >= c.y1 && c.hasFields && c.even >= kHdDvdSpuHeaderSize &&
                     c.even < size && c.odd >= kHdDvdSpuHeaderSize && c.odd < size;
  if (shows) {
    Keep(pos, size, control, c);
  } else {
    ++result_.parseErrors;
  }
  return pos + kHdDvdPacketHeaderSize + size;
}

void HdDvdStreamReader::Keep(size_t pos, uint32_t spuSize, uint32_t control, const SpuControls& c) {
  const int64_t stamp = ReadStamp(image_.data + pos + 2);
  const auto spuOffset = static_cast<int64_t>(pos) + kHdDvdPacketHeaderSize;
  Subtitle s;
  s.start = AfterDelay(stamp, *c.startDelay);
  if (c.stopDelay && *c.stopDelay > *c.startDelay) s.stop = AfterDelay(stamp, *c.stopDelay);
  s.forced = c.forced;
  s.control.X1 = static_cast<int16_t>(c.x1);
  s.control.X2 = static_cast<int16_t>(c.x2);
  s.control.Y1 = static_cast<int16_t>(c.y1);
  s.control.Y2 = static_cast<int16_t>(c.y2);
  s.control.Delay = c.stopDelay.value_or(0);
  s.control.TopFieldOffset = static_cast<int32_t>(c.even);
  s.control.BottomFieldOffset = static_cast<int32_t>(c.odd);
  s.control.Accepted = true;
  s.control.Forced = c.forced;
  const auto size32 = static_cast<int32_t>(std::min<uint32_t>(spuSize, INT32_MAX));
  s.packet = PacketPlace{static_cast<int64_t>(pos), size32,
                         static_cast<int32_t>(std::min<uint32_t>(control, INT32_MAX)),
                         spuOffset + kHdDvdSpuHeaderSize, size32 - kHdDvdSpuHeaderSize};

  ShownObject o;
  o.x = c.x1;
  o.y = c.y1;
  o.width = c.x2 - c.x1 + 1;
  o.height = c.y2 - c.y1 + 1;
  o.forced = c.forced;
  // The even lines' code first, then the odd lines'.
  o.coded = {FieldRange(spuOffset, c.even, c.odd, control, spuSize),
             FieldRange(spuOffset, c.odd, c.even, control, spuSize)};
  Composition composition;
  composition.objects.push_back(std::move(o));
  composition.palette = ResolvePalette(c);
  store_.subtitles.push_back(s);
  store_.compositions.push_back(std::move(composition));
  ++result_.packets;
}

}  // namespace

HdDvdReadResult ReadHdDvdStream(SubtitleStore& store) { return HdDvdStreamReader(store).Run(); }

}  // namespace tivrano
