#include "stream/loader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "hddvd/hddvd_reader.h"
#include "pgs/pgs_format.h"
#include "pgs/pgs_reader.h"
#include "platform/text_helpers.h"
#include "stream/control_parser.h"
#include "stream/sup_file.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

constexpr int64_t kSecondaryTailTicks = 100000000;  // about 1111 s after the last start

// One load at work: where it puts what it reads, and the name its messages give the stream.
struct LoadRun {
  SubtitleStore& store;
  const LoadHooks& hooks;
  BusyPointer& busy;
  bool secondary = false;
  std::string named;  // "the secondary stream PATH"; "" for the window's primary
  const std::string& path;
};

// Messages name the stream where more than one is at play (the secondary load, or a command
// given both); the window's primary is named by its file box.
std::string StreamName(const std::string& path, bool secondary, bool nameStream) {
  if (!secondary && !nameStream) return {};
  return std::string(secondary ? "the secondary" : "the primary") + " stream " + path;
}

LoadResult NoSignature(LoadRun& run, const uint8_t* head, size_t headSize) {
  run.busy.Off();
  // The packets read so far must not mix with the previous file image: empty the store.
  run.store.ClearEntries();
  run.store.bytes.clear();
  LoadResult r{LoadOutcome::NoSignature, {}, {}};
  r.messages.push_back(NoSignatureMessage(run.named, DescribeNonSup(head, headSize)));
  return r;
}

// A stream of DVD SUP and HD-DVD SUP packets both is refused as a whole, as a file without the
// signature is: which way to read it cannot be told.
LoadResult MixedKinds(LoadRun& run, int32_t packet, int64_t offset, bool dvdPacket) {
  run.busy.Off();
  run.store.ClearEntries();
  run.store.bytes.clear();
  LoadResult r{LoadOutcome::NoSignature, {}, {}};
  r.messages.push_back(MixedPacketsMessage(run.named, packet, offset, dvdPacket));
  return r;
}

std::string ReadFailureMessage(const LoadRun& run, const ReadResult& read) {
  return read.status == ReadStatus::Changed ? ChangedWhileReadMessage(run.path)
                                            : CannotReadMessage(run.path, read.reason);
}

// A load that stopped part way through the file: what was read of it is no stream, so the
// store is emptied as for a packet without the signature.
LoadResult Unfinished(LoadRun& run, const ReadResult& read) {
  run.busy.Off();
  run.store.ClearEntries();
  run.store.bytes.clear();
  LoadResult r{LoadOutcome::Unfinished, {}, {}};
  r.messages.push_back(ReadFailureMessage(run, read));
  return r;
}

// The file opened for reading; the result of the load when it cannot be.
std::optional<LoadResult> OpenFile(LoadRun& run, SupFileReader& reader) {
  const ReadResult read = reader.Open(run.path, !run.hooks.keepBytes);
  if (read.status == ReadStatus::NoSignature) return NoSignature(run, read.head, read.headSize);
  if (read.status != ReadStatus::Read) {
    // Nothing of the store was touched yet.
    run.busy.Off();
    LoadResult r{LoadOutcome::CannotRead, {}, {}};
    r.messages.push_back(ReadFailureMessage(run, read));
    return r;
  }
  return std::nullopt;
}

// Fills sub from packet n at pos, whose signature the caller has checked; the statistics take
// it in.
void ParsePacket(LoadRun& run, const SupFileReader& reader, int64_t pos, int32_t n, Subtitle& sub) {
  const uint8_t* header = reader.At(pos);
  sub.start = ReadLE64(header + 2);
  const int32_t size = ReadBE16(header + 10);
  const int32_t ctrl = ReadBE16(header + 12);
  sub.packet = {pos, size, ctrl, pos + kBodyFileOffset, std::max(0, size - kSpuHeaderSize)};
  // The body is read where it lies; a packet cut short by the end of the file reads its
  // missing bytes from the image's zero tail.
  const ByteSpan body =
      reader.Span(sub.packet.bodyOffset, static_cast<size_t>(sub.packet.bodySize));
  sub.control = ParseControlSequence(body, size, ctrl, sub.start, n, run.store);
  const uint16_t delay = sub.control.Delay;
  if (HasStopTime(delay)) sub.stop = AddTicks(sub.start, kDelayUnitTicks * delay);
  sub.end = !run.secondary && sub.stop ? *sub.stop : 0;
  sub.forced = sub.control.Forced;
}

// Whether the first subtitle could be shown (the window's view decides for a primary, else
// the acceptance test); when not, convertMessage says so and nothing after it is read.
bool FirstPacketShown(LoadRun& run, const SupFileReader& reader, const Subtitle& first,
                      std::string& convertMessage) {
  const LoadHooks& hooks = run.hooks;
  const ByteSpan body =
      reader.Span(first.packet.bodyOffset, static_cast<size_t>(first.packet.bodySize));
  const bool shown = run.secondary || !hooks.showFirst
                         ? first.control.Accepted
                         : hooks.showFirst({body, first.control, first.start});
  if (!shown) {
    run.busy.Off();
    convertMessage = std::string(kMsgConvertError);
    if (!run.named.empty()) convertMessage += " (the first subtitle of " + run.named + ")";
  }
  if (hooks.firstPacketRead) hooks.firstPacketRead(shown);
  return shown;
}

// Every packet of the file into the store, back to back from byte 0, each parsed as soon as
// its bytes are read; the result of the load when a packet lacks the signature or the file
// changes on the way.
std::optional<LoadResult> ReadPackets(LoadRun& run, SupFileReader& reader,
                                      std::string& convertMessage) {
  const int64_t length = reader.length();
  run.store.ClearEntries();
  // Room for packets of 1 KiB, fewer than a DVD stream holds: the store then grows once at
  // most, and room it does not use is address space that was never touched.
  run.store.subtitles.reserve(static_cast<size_t>(length / 1024) + 16);
  int64_t pos = 0;
  int32_t n = 0;
  while (pos <= length - kBodyFileOffset) {
    reader.Release(pos);
    if (!reader.ReadTo(pos + kBodyFileOffset)) return Unfinished(run, reader.result());
    const uint8_t* header = reader.At(pos);
    if (header[0] != 'S' || header[1] != 'P') return NoSignature(run, nullptr, 0);
    // A DVD SPU of size 0 is damage, unless it is an HD-DVD SPU's 00 00 and 32-bit size.
    if (header[10] == 0 && header[11] == 0) {
      if (!reader.ReadTo(std::min(pos + 16, length))) return Unfinished(run, reader.result());
      if (IsHdDvdSupHead(header, static_cast<size_t>(length - pos)))
        return MixedKinds(run, n, pos, false);
    }
    const int64_t end = pos + kPacketHeaderSize + ReadBE16(header + 10);
    if (!reader.ReadTo(std::min(end, length))) return Unfinished(run, reader.result());
    Subtitle& sub = run.store.subtitles.emplace_back();
    ParsePacket(run, reader, pos, n, sub);
    int64_t next = end;
    // A first subtitle that cannot be shown is kept, and nothing after it is parsed.
    if (n == 0 && !FirstPacketShown(run, reader, sub, convertMessage)) next = length;
    ++n;
    pos = next;
    if (run.hooks.progress) run.hooks.progress(std::min(pos, length), length);
  }
  if (n > 1) run.store.stats.LastTimecode = TimecodeText(run.store.subtitles.back().start);
  // The rest (trailing bytes, the packets after a first one that cannot be shown) is part of
  // the image all the same: Save SUP writes it whole. A walk without the bytes needs none.
  if (!reader.Finish()) return Unfinished(run, reader.result());
  return std::nullopt;
}

// A primary subtitle without a stop time of its own ends where the next one starts.
void SetPrimaryEnds(std::vector<Subtitle>& subs) {
  for (size_t i = 0; i + 1 < subs.size(); ++i) {
    if (subs[i].end == 0) subs[i].end = subs[i + 1].start;
  }
}

// A secondary subtitle ends at its own stop time, or where the next one starts if that comes
// first; only one without a stop time of its own runs on to the next start (the last such one
// into the tail after the last primary subtitle). A stop time that lands on tick 0 counts as
// none, as the end field's 0 does.
void SetSecondaryEnds(std::vector<Subtitle>& subs, int64_t lastPrimaryStart) {
  if (subs.empty()) return;
  auto ownStop = [](const Subtitle& s) { return s.stop.value_or(0); };
  for (size_t i = 0; i + 1 < subs.size(); ++i) {
    const int64_t next = subs[i + 1].start;
    subs[i].end = ownStop(subs[i]) != 0 ? std::min(ownStop(subs[i]), next) : next;
  }
  Subtitle& last = subs.back();
  last.end = ownStop(last) != 0
                 ? ownStop(last)
                 : AddTicks(std::max(last.start, lastPrimaryStart), kSecondaryTailTicks);
}

// The statistics of the report over a PGS or HD-DVD stream's subtitles, as the walk of a DVD SPU
// gathers them.
void GatherCompositionStats(SubtitleStore& store) {
  LoadStats& st = store.stats;
  for (int32_t i = 0; i < store.Entries(); ++i) {
    const Subtitle& s = store[i];
    st.MaxSpuSize = std::max(st.MaxSpuSize, s.packet.spuSize);
    const std::string tc = TimecodeText(s.start);
    if (i == 0) st.FirstTimecode = tc;
    st.LastTimecode = tc;
    st.MaxWidth = std::max<int32_t>(st.MaxWidth, s.Width());
    st.MaxHeight = std::max<int32_t>(st.MaxHeight, s.Height());
    st.MinX = std::min<int32_t>(st.MinX, s.X());
    st.MinY = std::min<int32_t>(st.MinY, s.Y());
    if (s.stop) {
      st.MaxDurationMs = std::max<int32_t>(
          st.MaxDurationMs,
          static_cast<int32_t>(std::min<int64_t>((*s.stop - s.start) / 90, INT32_MAX)));
    } else {
      st.NoDurationSeen = true;
    }
  }
}

void SetEnds(SubtitleStore& store, bool secondary, int64_t lastPrimaryStart) {
  if (secondary) {
    SetSecondaryEnds(store.subtitles, lastPrimaryStart);
  } else {
    SetPrimaryEnds(store.subtitles);
  }
}

// A stream its own reader has read into the store: the same ends, hooks and report as a DVD
// stream's packets.
LoadResult FinishOtherKind(LoadRun& run, bool secondary, int64_t lastPrimaryStart) {
  SubtitleStore& store = run.store;
  for (Subtitle& s : store.subtitles) s.end = !secondary && s.stop ? *s.stop : 0;
  SetEnds(store, secondary, lastPrimaryStart);
  GatherCompositionStats(store);
  const auto size = static_cast<int64_t>(store.bytes.size());
  if (run.hooks.progress) run.hooks.progress(size, size);
  if (run.hooks.firstPacketRead) run.hooks.firstPacketRead(store.Count() > 0);
  run.busy.Off();
  return LoadResult{LoadOutcome::Loaded, BuildLoadReport(store, secondary), {}};
}

// A Blu-ray PGS stream: its display sets through the PGS reader.
LoadResult LoadPgs(LoadRun& run, FileImage image, bool secondary, int64_t lastPrimaryStart) {
  run.store.bytes = std::move(image);
  ReadPgsStream(run.store);
  return FinishOtherKind(run, secondary, lastPrimaryStart);
}

// An HD-DVD SUP stream: its packets through the HD-DVD reader, which refuses DVD ones among
// them.
LoadResult LoadHdDvd(LoadRun& run, FileImage image, bool secondary, int64_t lastPrimaryStart) {
  run.store.bytes = std::move(image);
  const HdDvdReadResult read = ReadHdDvdStream(run.store);
  if (read.mixed) return MixedKinds(run, read.mixedPacket, read.mixedOffset, true);
  return FinishOtherKind(run, secondary, lastPrimaryStart);
}

LoadResult Load(std::optional<FileImage> memory, const std::string& path, SubtitleStore& store,
                Interaction& ui, const LoadHooks& hooks, bool secondary, int64_t lastPrimaryStart) {
  store.ResetStats();
  BusyPointer busy(ui);
  LoadRun run{store, hooks, busy, secondary, StreamName(path, secondary, hooks.nameStream), path};
  // An image from memory is read already.
  SupFileReader reader = memory ? SupFileReader(std::move(*memory)) : SupFileReader();
  if (!memory) {
    if (std::optional<LoadResult> none = OpenFile(run, reader)) return *none;
  }
  const ByteSpan head = reader.Head();
  if (LooksLikePgs(head.data, head.size)) {
    if (!hooks.otherKinds) return NoSignature(run, head.data, head.size);
    // The PGS reader takes the image whole.
    if (!reader.Finish()) return Unfinished(run, reader.result());
    return LoadPgs(run, reader.TakeImage(), secondary, lastPrimaryStart);
  }
  if (IsHdDvdSupHead(head.data, head.size)) {
    if (!hooks.otherKinds) return NoSignature(run, head.data, head.size);
    // The HD-DVD reader takes the image whole too.
    if (!reader.Finish()) return Unfinished(run, reader.result());
    return LoadHdDvd(run, reader.TakeImage(), secondary, lastPrimaryStart);
  }
  store.kind = StreamKind::DvdSup;
  store.frame = StreamFrame{};
  std::string convertMessage;
  if (std::optional<LoadResult> bad = ReadPackets(run, reader, convertMessage)) return *bad;

  store.bytes = reader.TakeImage();  // the buffer moves: spans into it stay valid (a walk's
                                     // store holds no image)
  busy.Off();
  store.counted = store.Entries();
  SetEnds(store, secondary, lastPrimaryStart);

  LoadResult r{LoadOutcome::Loaded, BuildLoadReport(store, secondary), {}};
  r.stoppedAfterFirst = !convertMessage.empty();
  if (r.stoppedAfterFirst) r.messages.push_back(std::move(convertMessage));
  return r;
}

// A stream built by its format's reader, moved in whole.
LoadResult LoadBuilt(SubtitleStore read, const std::string& path, const std::string& what,
                     SubtitleStore& store, Interaction& ui, const LoadHooks& hooks, bool secondary,
                     int64_t lastPrimaryStart) {
  store.ResetStats();
  BusyPointer busy(ui);
  LoadRun run{store, hooks, busy, secondary, StreamName(path, secondary, hooks.nameStream), path};
  if (!hooks.otherKinds) {
    busy.Off();
    store.ClearEntries();
    store.bytes.clear();
    LoadResult r{LoadOutcome::NoSignature, {}, {}};
    r.messages.push_back(NoSignatureMessage(run.named, what));
    return r;
  }
  store = std::move(read);
  store.ResetStats();
  return FinishOtherKind(run, secondary, lastPrimaryStart);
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
  if (IsHdDvdSupHead(head, size)) return "an HD-DVD SUP stream";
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

std::string MixedPacketsMessage(const std::string& stream, int32_t packet, int64_t offset,
                                bool dvdPacket) {
  std::string m = kMsgMixedPackets;
  m += " in " + (stream.empty() ? std::string("the stream") : stream);
  m += " (packet " + std::to_string(int64_t{packet} + 1) + ", at byte " + std::to_string(offset) +
       ", is " + (dvdPacket ? "a DVD SUP" : "an HD-DVD SUP") + " packet)";
  return m;
}

std::string StoppedAfterFirstMessage(const std::string& path) {
  return "Reading of " + path + " stopped after its first subtitle, which could not be converted";
}

std::string ChangedWhileReadMessage(const std::string& path) {
  return "Error: " + path + " changed while it was being read";
}

std::string CannotReadMessage(const std::string& path, const std::string& reason) {
  return "Error: Cannot read file " + path + (reason.empty() ? "" : "\r\n" + reason);
}

LoadResult LoadPrimaryStream(const std::string& path, SubtitleStore& store, Interaction& ui,
                             const LoadHooks& hooks) {
  return Load(std::nullopt, path, store, ui, hooks, false, 0);
}

LoadResult LoadPrimaryImage(FileImage image, SubtitleStore& store, Interaction& ui,
                            const LoadHooks& hooks) {
  return Load(std::move(image), {}, store, ui, hooks, false, 0);
}

LoadResult LoadSecondaryImage(FileImage image, SubtitleStore& store, int64_t lastPrimaryStart,
                              Interaction& ui, const LoadHooks& hooks) {
  return Load(std::move(image), {}, store, ui, hooks, true, lastPrimaryStart);
}

LoadResult LoadPrimaryBuilt(SubtitleStore read, const std::string& path, const std::string& what,
                            SubtitleStore& store, Interaction& ui, const LoadHooks& hooks) {
  return LoadBuilt(std::move(read), path, what, store, ui, hooks, false, 0);
}

LoadResult LoadSecondaryBuilt(SubtitleStore read, const std::string& path, const std::string& what,
                              SubtitleStore& store, int64_t lastPrimaryStart, Interaction& ui,
                              const LoadHooks& hooks) {
  return LoadBuilt(std::move(read), path, what, store, ui, hooks, true, lastPrimaryStart);
}

LoadResult LoadSecondaryStream(const std::string& path, SubtitleStore& store,
                               int64_t lastPrimaryStart, Interaction& ui, const LoadHooks& hooks) {
  return Load(std::nullopt, path, store, ui, hooks, true, lastPrimaryStart);
}

// The table has eight cells per palette value: columns 0 to 3 for the colours of the four pixel
// values, 4 to 7 for their opacities. Colour 10 on pixel value 2 sets cell 82, so column 2 lists
// "A".
std::string UsageList(const ColorUsageTable& usage, int col) {
  std::string list;
  for (int v = 0; v < 16; ++v) {
    if (usage[v * 8 + col] != 1) continue;
    if (!list.empty()) list += ", ";
    list += HexDigitChar(v);
  }
  return list;
}

std::string StreamKindText(const SubtitleStore& store) {
  std::string kind;
  switch (store.kind) {
    case StreamKind::DvdSup: kind = "DVD SUP"; break;
    case StreamKind::HdDvdSup: kind = "HD-DVD SUP"; break;
    case StreamKind::Pgs: kind = "Blu-ray PGS"; break;
  }
  const StreamFrame& f = store.frame;
  if (f.width > 0 && f.height > 0) {
    kind += ", frame " + std::to_string(f.width) + "x" + std::to_string(f.height);
    const std::string rate = store.kind == StreamKind::Pgs ? PgsRateText(f.rateCode) : "";
    if (!rate.empty()) kind += " at " + rate + " fps";
  }
  return kind;
}

std::string BuildLoadReport(SubtitleStore& store, bool secondary) {
  LoadStats& st = store.stats;
  const std::string crlf = "\r\n";
  auto num = [](int64_t v) { return std::to_string(v); };
  std::string r;
  r +=
      (secondary ? "Found secondary Subtitles: " : "Found Subtitles: ") + num(store.Count()) + crlf;
  if (!store.IsDvd()) r += "Stream: " + StreamKindText(store) + crlf;
  r += "Parse errors: " + num(st.ParseErrors) + crlf;
  // Without an accepted subtitle the extremes are still their starting values: say so.
  const std::string noneAccepted = "none, no subtitle accepted";
  r += "Max subtitle width: " +
       (st.MaxWidth > 0 ? num(st.MaxWidth) + " (" + num(st.MinX) + " to " +
                              num(int64_t{st.MinX} + st.MaxWidth - 1) + ")"
                        : noneAccepted) +
       crlf;
  r += "Max subtitle height: " +
       (st.MaxHeight > 0 ? num(st.MaxHeight) + " (" + num(st.MinY) + " to " +
                               num(int64_t{st.MinY} + st.MaxHeight - 1) + ")"
                         : noneAccepted) +
       crlf;
  r += "Max size (kb): " + num(st.MaxSpuSize / 1000) + crlf;
  r += "First timecode: " + st.FirstTimecode + crlf;
  r += "Last timecode: " + st.LastTimecode + crlf;
  r += "Max duration (seconds): " +
       (st.MaxDurationMs >= 0 ? FormatHashDot00(st.MaxDurationMs / 1000.0)
                              : std::string("none, no subtitle has a duration")) +
       crlf;
  r += std::string("Subtitles without duration : ") + (st.NoDurationSeen ? "Yes" : "No") + crlf;
  // The four colour slots and their palette entries are a DVD stream's alone.
  if (!store.IsDvd()) return r;
  const MultiUse multi = MultiUseOf(store.colorUsage);
  st.MultiColors = st.MultiColors || multi.colors;
  st.MultiAlphas = st.MultiAlphas || multi.alphas;
  for (int k = 1; k <= 4; ++k) {
    r += "Color " + num(k) + " uses palette color: " + UsageList(store.colorUsage, k - 1) +
         "  and opacity: " + UsageList(store.colorUsage, k + 3) + crlf;
  }
  if (secondary && (st.MultiColors || st.MultiAlphas)) {
    r += crlf;
    r += kMsgSecondaryMultiUse + crlf;
    r += "Overlaying may not work properly" + crlf;
  }
  return r;
}

}  // namespace tivrano
