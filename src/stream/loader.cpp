#include "stream/loader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "platform/text_helpers.h"
#include "stream/control_parser.h"
#include "stream/sup_file.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

constexpr int64_t kSecondaryTailTicks = 100000000;  // about 1111 s after the last start

LoadResult Load(std::optional<std::vector<uint8_t>> memory, const std::string& path,
                SubtitleStore& store, Interaction& ui, const LoadHooks& hooks, bool secondary,
                int64_t lastPrimaryStart) {
  if (secondary) store.counted = -1;
  store.ResetStats();

  BusyPointer busy(ui);
  // Messages name the stream where more than one is at play (the secondary load, or a command
  // given both); the window's primary is named by its file box.
  const std::string named =
      !secondary && !hooks.nameStream
          ? std::string()
          : std::string(secondary ? "the secondary" : "the primary") + " stream " + path;
  auto noSignature = [&](const uint8_t* head, size_t headSize) {
    busy.Off();
    // The packets read so far must not mix with the previous file image: empty the store.
    store.ClearEntries();
    store.bytes.clear();
    if (secondary) store.counted = -1;
    LoadResult r{LoadOutcome::NoSignature, {}, {}};
    r.messages.push_back(NoSignatureMessage(named, DescribeNonSup(head, headSize)));
    return r;
  };
  FileImage image;
  if (memory) {
    image = FileImage(std::move(*memory));
  } else {
    const ReadResult read = ReadSupFile(path, image);
    if (read.status == ReadStatus::Failed) {
      busy.Off();
      LoadResult r{LoadOutcome::CannotRead, {}, {}};
      r.messages.push_back(CannotReadMessage(path, read.reason));
      return r;
    }
    if (read.status == ReadStatus::NoSignature) return noSignature(read.head, read.headSize);
  }

  const uint8_t* file = image.data();
  const auto length = static_cast<int64_t>(image.size());
  store.ClearEntries();
  int64_t pos = 0;
  int32_t n = 0;
  std::string convertMessage;
  while (pos <= length - kBodyFileOffset) {
    const uint8_t* header = file + pos;
    if (header[0] != 'S' || header[1] != 'P') return noSignature(nullptr, 0);
    const int64_t stamp = ReadLE64(header + 2);
    const int32_t size = ReadBE16(header + 10);
    const int32_t ctrl = ReadBE16(header + 12);

    // The body is read where it lies; a packet cut short by the end of the file reads its
    // missing bytes from the image's zero tail.
    const ByteSpan body =
        image.Span(pos + kBodyFileOffset, static_cast<size_t>(std::max(0, size - kSpuHeaderSize)));
    const ControlInfo info = ParseControlSequence(body, size, ctrl, stamp, n, store);

    int64_t next = pos + size + kPacketHeaderSize;
    if (n == 0) {
      const bool shown =
          secondary ? info.Accepted
                    : (hooks.showFirst ? hooks.showFirst({body, info, stamp}) : info.Accepted);
      if (shown) {
        if (hooks.setSubNum) hooks.setSubNum("1");
      } else {
        busy.Off();
        convertMessage = named.empty() ? std::string(kMsgConvertError)
                                       : std::string(kMsgConvertError) +
                                             " (the first subtitle of " + named + ")";
        next = length;  // keep this packet, read no further
        if (hooks.setSubNum) hooks.setSubNum("0");
      }
      if (hooks.repaint) hooks.repaint();
    }

    Subtitle sub;
    sub.start = stamp;
    if (HasStopTime(info.Delay)) sub.stop = AddTicks(stamp, kDelayUnitTicks * info.Delay);
    sub.end = !secondary && sub.stop ? *sub.stop : 0;
    sub.forced = info.Forced;
    sub.control = info;
    sub.packet = {pos, size, ctrl, pos + kBodyFileOffset, std::max(0, size - kSpuHeaderSize)};
    store.subtitles.push_back(sub);
    ++n;
    pos = next;
  }

  store.bytes = std::move(image);  // the buffer moves: spans into it stay valid
  if (hooks.ownCopy) store.bytes.Detach();
  busy.Off();
  store.counted = n;

  std::vector<Subtitle>& subs = store.subtitles;
  if (!secondary) {
    for (int32_t i = 0; i + 1 < n; ++i) {
      if (subs[i].end == 0) subs[i].end = subs[i + 1].start;
    }
  } else if (n > 0) {
    // A secondary subtitle ends at its own stop time, or where the next one starts if that
    // comes first; only one without a stop time of its own runs on to the next start (the
    // last such one into the tail after the last primary subtitle).
    // A stop time that lands on tick 0 counts as none, as the end field's 0 does.
    auto ownStop = [](const Subtitle& s) { return s.stop.value_or(0); };
    for (int32_t i = 0; i + 1 < n; ++i) {
      const int64_t next = subs[i + 1].start;
      subs[i].end = ownStop(subs[i]) != 0 ? std::min(ownStop(subs[i]), next) : next;
    }
    Subtitle& last = subs[n - 1];
    last.end = ownStop(last) != 0
                   ? ownStop(last)
                   : AddTicks(std::max(last.start, lastPrimaryStart), kSecondaryTailTicks);
  }

  LoadResult r{LoadOutcome::Loaded, BuildLoadReport(store, secondary), {}};
  r.stoppedAfterFirst = !convertMessage.empty();
  if (r.stoppedAfterFirst) r.messages.push_back(std::move(convertMessage));
  return r;
}

}  // namespace

SpuPacketView ParseSupPacket(ByteSpan packet) {
  SpuPacketView v;
  if (packet.size < static_cast<size_t>(kBodyFileOffset)) return v;
  v.body = ByteSpan(packet.data + kBodyFileOffset, packet.size - kBodyFileOffset);
  v.control = WalkControlSequence(v.body, ReadBE16(packet.data + kPacketHeaderSize + 2));
  v.start = ReadLE64(packet.data + 2);
  return v;
}

bool ShowableWithoutView(const SpuPacketView& packet) {
  return packet.control.Accepted && packet.control.HasArea();
}

std::string DescribeNonSup(const uint8_t* head, size_t size) {
  auto starts = [&](std::initializer_list<uint8_t> magic) {
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), head);
  };
  auto startsText = [&](const char* text) {
    const size_t n = std::strlen(text);
    return size >= n && std::memcmp(head, text, n) == 0;
  };
  if (!head) return {};
  if (starts({'P', 'G'})) return "a Blu-ray PGS stream";
  if (starts({0x00, 0x00, 0x01, 0xBA})) return "an MPEG program stream, a VobSub .sub or a VOB";
  if (starts({0x1A, 0x45, 0xDF, 0xA3})) return "a Matroska or WebM file";
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "a PNG picture";
  if (startsText("# VobSub index file")) return "a VobSub .idx index";
  return {};
}

std::string NoSignatureMessage(const std::string& stream, const std::string& what) {
  std::string m = kMsgNoSignature;
  if (!stream.empty()) m += " in " + stream;
  if (!what.empty()) m += " (this is " + what + ", not a DVD SUP stream)";
  return m;
}

std::string StoppedAfterFirstMessage(const std::string& path) {
  return "Reading of " + path + " stopped after its first subtitle, which could not be converted";
}

std::string CannotReadMessage(const std::string& path, const std::string& reason) {
  return "Error: Cannot read file " + path + (reason.empty() ? "" : "\r\n" + reason);
}

LoadResult LoadPrimaryStream(const std::string& path, SubtitleStore& store, Interaction& ui,
                             const LoadHooks& hooks) {
  return Load(std::nullopt, path, store, ui, hooks, false, 0);
}

LoadResult LoadPrimaryImage(std::vector<uint8_t> image, SubtitleStore& store, Interaction& ui,
                            const LoadHooks& hooks) {
  return Load(std::move(image), {}, store, ui, hooks, false, 0);
}

LoadResult LoadSecondaryImage(std::vector<uint8_t> image, SubtitleStore& store,
                              int64_t lastPrimaryStart, Interaction& ui, const LoadHooks& hooks) {
  return Load(std::move(image), {}, store, ui, hooks, true, lastPrimaryStart);
}

LoadResult LoadSecondaryStream(const std::string& path, SubtitleStore& store,
                               int64_t lastPrimaryStart, Interaction& ui, const LoadHooks& hooks) {
  return Load(std::nullopt, path, store, ui, hooks, true, lastPrimaryStart);
}

std::string UsageList(const ColorUsageTable& usage, int col) {
  std::string list;
  for (int v = 0; v < 16; ++v) {
    if (usage[v * 8 + col] != 1) continue;
    if (!list.empty()) list += ", ";
    list += HexDigitChar(v);
  }
  return list;
}

std::string BuildLoadReport(SubtitleStore& store, bool secondary) {
  LoadStats& st = store.stats;
  const std::string crlf = "\r\n";
  auto num = [](int64_t v) { return std::to_string(v); };
  std::string r;
  r +=
      (secondary ? "Found secondary Subtitles: " : "Found Subtitles: ") + num(store.Count()) + crlf;
  r += "Parse errors: " + num(st.ParseErrors) + crlf;
  r += "Max subtitle width: " + num(st.MaxWidth) + " (" + num(st.MinX) + " to " +
       num(int64_t{st.MinX} + st.MaxWidth - 1) + ")" + crlf;
  r += "Max subtitle height: " + num(st.MaxHeight) + " (" + num(st.MinY) + " to " +
       num(int64_t{st.MinY} + st.MaxHeight - 1) + ")" + crlf;
  r += "Max size (kb): " + num(st.MaxSpuSize / 1000) + crlf;
  r += "First timecode: " + st.FirstTimecode + crlf;
  r += "Last timecode: " + st.LastTimecode + crlf;
  r += "Max duration (seconds): " + FormatHashDot00(st.MaxDurationMs / 1000.0) + crlf;
  r += std::string("Subtitles without duration : ") + (st.NoDurationSeen ? "Yes" : "No") + crlf;
  const MultiUse multi = MultiUseOf(store.colorUsage);
  st.MultiColors = st.MultiColors || multi.colors;
  st.MultiAlphas = st.MultiAlphas || multi.alphas;
  for (int k = 1; k <= 4; ++k) {
    r += "Color " + num(k) + " uses palette color: " + UsageList(store.colorUsage, k - 1) +
         "  and opacity: " + UsageList(store.colorUsage, k + 3) + crlf;
  }
  if (secondary && (st.MultiColors || st.MultiAlphas)) {
    r += crlf;
    r += "Warning: Secondary subtitles have multiple colors or multiple transparancies" + crlf;
    r += "Overlaying may not work properly" + crlf;
  }
  return r;
}

}  // namespace tivrano
