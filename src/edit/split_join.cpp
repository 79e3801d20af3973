/*
 * Cuts and joins subtitle streams by copying runs of their bytes into a new image and parsing that
 * again. KeepSubtitles copies the chosen subtitles and adds a clearing set where a PGS subtitle
 * loses the one that ended it. CutStream picks subtitles by start time, calls KeepSubtitles and
 * moves the rest back with Retime, while JoinStreams shifts the second stream with Retime if a gap
 * is given and appends it. Each ends in ReadEditedImage, which Retime uses as well and which
 * replaces a store only once the new image has loaded.
 */
#include "edit/split_join.h"

#include <algorithm>

#include "edit/retime.h"
#include "pgs/pgs_format.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

std::string Numbered(int32_t i) { return "subtitle " + std::to_string(i + 1); }

// A PGS subtitle whose display set needs the one before it: only an epoch start or an
// acquisition point carries every object and palette it shows.
bool LeansOnTheSetBefore(const SubtitleStore& store, int32_t i) {
  // Seven bytes into the composition's payload, after width, height, rate code and composition
  // number, lies the state byte; its top two bits tell the kind of set.
  const int64_t at = store[i].packet.offset + static_cast<int64_t>(kPgsSegmentHeaderSize) + 7;
  if (at >= static_cast<int64_t>(store.bytes.size())) return false;
  const uint8_t state = store.bytes[static_cast<size_t>(at)] & 0xC0;
  const Composition* c = store.CompositionOf(i);
  // A palette-only update leans on earlier objects whatever its state says.
  return (c && c->paletteOnly) || (state != kPgsEpochStart && state != kPgsAcquisitionPoint);
}

// Subtitle i's bytes: from its packet (its display set) to the next subtitle's.
std::pair<int64_t, int64_t> BytesOf(const SubtitleStore& store, int32_t i) {
  const int64_t size = static_cast<int64_t>(store.bytes.size());
  const int64_t from = std::clamp<int64_t>(store[i].packet.offset, 0, size);
  // Whatever follows the subtitle's own packet, such as a PGS clearing set, goes with it. Bytes
  // ahead of the first subtitle fall in no range, so KeepSubtitles does not copy them.
  const int64_t to = store.Has(i + 1) ? store[i + 1].packet.offset : size;
  return {from, std::clamp<int64_t>(to, from, size)};
}

// A PGS subtitle that the next one's display set takes off the screen, with no set of its own
// that clears it.
bool EndsWithTheNext(const SubtitleStore& store, int32_t i) {
  if (!store[i].stop || !store.Has(i + 1) || store[i + 1].start != *store[i].stop) return false;
  const auto [from, to] = BytesOf(store, i);
  for (int64_t at = from; at + static_cast<int64_t>(kPgsSegmentHeaderSize) <= to;) {
    const auto h = ParsePgsSegmentHeader(store.bytes.data() + at, static_cast<size_t>(to - at));
    if (!h) return true;
    // The subtitle's own composition is passed over by at != from; a later one stamped with the
    // stop is the set that clears it. A header that cannot be read ends the search as if there
    // were none.
    if (at != from && h->type == static_cast<uint8_t>(PgsSegmentType::Composition) &&
        h->pts == *store[i].stop)
      return false;
    at += static_cast<int64_t>(kPgsSegmentHeaderSize) + h->size;
  }
  return true;
}

// "PG", PTS, DTS 0, type, size, payload.
void AppendSegment(std::vector<uint8_t>& image, uint32_t pts, PgsSegmentType type,
                   const std::vector<uint8_t>& payload) {
  // The size field has 16 bits, so a payload must stay below 65536 bytes; the callers here pass 11
  // and 0.
  const auto size = static_cast<uint16_t>(payload.size());
  const uint8_t head[kPgsSegmentHeaderSize] = {'P',
                                               'G',
                                               static_cast<uint8_t>(pts >> 24),
                                               static_cast<uint8_t>(pts >> 16),
                                               static_cast<uint8_t>(pts >> 8),
                                               static_cast<uint8_t>(pts),
                                               0,
                                               0,
                                               0,
                                               0,
                                               static_cast<uint8_t>(type),
                                               static_cast<uint8_t>(size >> 8),
                                               static_cast<uint8_t>(size)};
  image.insert(image.end(), head, head + kPgsSegmentHeaderSize);
  image.insert(image.end(), payload.begin(), payload.end());
}

// A display set that clears the screen at pts: a composition of no object, then its end.
void AppendClearingSet(const SubtitleStore& store, uint32_t pts, std::vector<uint8_t>& image) {
  const auto w = static_cast<uint16_t>(store.frame.width),
             h = static_cast<uint16_t>(store.frame.height);
  // Size and rate code come from the store's frame so that the added set agrees with the stream.
  // The numbers go high byte first: a width of 1920 is 0x07, 0x80.
  AppendSegment(
      image, pts, PgsSegmentType::Composition,
      {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w), static_cast<uint8_t>(h >> 8),
       static_cast<uint8_t>(h), store.frame.rateCode, 0, 0, kPgsNormal, 0, 0, 0});
  AppendSegment(image, pts, PgsSegmentType::End, {});
}

}  // namespace

bool ReadEditedImage(std::vector<uint8_t> image, SubtitleStore& store, std::string& error) {
  ScriptedInteraction quiet;
  LoadHooks hooks;
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  hooks.otherKinds = true;
  // Loaded into a store of its own, so a failed load leaves the caller's store untouched.
  SubtitleStore read;
  if (!LoadPrimaryImage(std::move(image), read, quiet, hooks).Loaded()) {
    error = "Error: the edited stream could not be read back";
    return false;
  }
  store = std::move(read);
  return true;
}

StreamEditResult KeepSubtitles(SubtitleStore& store, const SubtitleSelection& selection) {
  StreamEditResult r;
  // Flags rather than the list itself: the output follows stream order, and a repeated index
  // copies its subtitle once.
  std::vector<bool> kept(static_cast<size_t>(std::max(store.Count(), 0)), false);
  for (const int32_t i : selection) {
    if (store.Has(i)) kept[static_cast<size_t>(i)] = true;
  }
  std::vector<uint8_t> image;
  for (int32_t i = 0; i < store.Count(); ++i) {
    if (!kept[static_cast<size_t>(i)]) continue;
    // Looking one subtitle back is enough: if that one is kept, it has passed the same test in its
    // own turn.
    if (store.kind == StreamKind::Pgs && i > 0 && !kept[static_cast<size_t>(i) - 1] &&
        LeansOnTheSetBefore(store, i)) {
      r.error = "Error: " + Numbered(i) + " shows objects of the display set of " +
                Numbered(i - 1) + ", which would be left out; keep both or neither";
      return r;
    }
    const auto [from, to] = BytesOf(store, i);
    image.insert(image.end(), store.bytes.begin() + from, store.bytes.begin() + to);
    const bool nextKept = store.Has(i + 1) && kept[static_cast<size_t>(i) + 1];
    // If this subtitle stops at 9000 only because the next starts at 9000, leaving the next out
    // would leave it on screen, so an empty set at 9000 takes over.
    if (store.kind == StreamKind::Pgs && !nextKept && EndsWithTheNext(store, i))
      AppendClearingSet(store, static_cast<uint32_t>(*store[i].stop), image);
    ++r.subtitles;
  }
  if (r.subtitles == 0) {
    r.error = "Error: no subtitle would be left";
    return r;
  }
  r.ok = ReadEditedImage(std::move(image), store, r.error);
  return r;
}

StreamEditResult CutStream(SubtitleStore& store, const CutSpan& span) {
  SubtitleSelection inSpan;
  for (int32_t i = 0; store.Has(i); ++i) {
    const int64_t t = store[i].start;
    // The start of the span is included and its end is not, so two cuts that meet at one time
    // share no subtitle.
    if (t >= span.from && (!span.to || t < *span.to)) inSpan.push_back(i);
  }
  if (inSpan.empty()) {
    StreamEditResult r;
    r.error = "Error: no subtitle starts between " + TimecodeText(span.from) + " and " +
              (span.to ? TimecodeText(*span.to) : std::string("the end"));
    return r;
  }
  // KeepSubtitles already replaces the store it is given, and Retime can still fail after it.
  // Working on a copy keeps the caller's stream whole until both have succeeded.
  SubtitleStore cut = store;
  StreamEditResult r = KeepSubtitles(cut, inSpan);
  if (!r.ok) return r;
  if (!span.keepTimes && span.from != 0) {
    Retiming rebase;
    rebase.selection = AllSubtitles(cut.Count());
    // A cut from 60000 moves a start of 65000 to 5000. Each subtitle kept starts at or after
    // span.from, so no start goes below 0.
    rebase.shift = -span.from;
    const RetimeResult moved = Retime(cut, rebase);
    if (!moved.ok) {
      r.ok = false;
      r.error = moved.error;
      return r;
    }
  }
  store = std::move(cut);
  return r;
}

int64_t LastEnd(const SubtitleStore& store) {
  if (store.Count() < 1) return 0;
  const Subtitle& last = store[store.Count() - 1];
  // An end of 0 counts as not known, and the start stands in for it.
  return last.end != 0 ? last.end : last.start;
}

StreamEditResult JoinStreams(SubtitleStore& a, SubtitleStore b, std::optional<int64_t> gap) {
  StreamEditResult r;
  // PGS streams must also share one frame size; DVD streams are not compared by frame.
  const bool sameKind =
      a.kind == b.kind &&
      (a.IsDvd() || (a.frame.width == b.frame.width && a.frame.height == b.frame.height));
  if (!sameKind || a.kind == StreamKind::HdDvdSup) {
    r.error = "Error: the streams are of different kinds or frames (" + StreamKindText(a) + "; " +
              StreamKindText(b) + "); join takes two DVD or two PGS streams of one frame";
    if (a.kind == StreamKind::HdDvdSup && b.kind == a.kind)
      r.error = "Error: HD-DVD SUP streams cannot be joined; DVD and Blu-ray PGS ones can";
    return r;
  }
  if (a.Count() < 1 || b.Count() < 1) {
    r.error = "Error: a stream without subtitles cannot be joined";
    return r;
  }
  const int64_t end = LastEnd(a);
  // Without a gap the second stream keeps its own times, so it may start exactly at the first
  // one's end but not before.
  if (!gap && b[0].start < end) {
    r.error = "Error: the second stream starts at " + TimecodeText(b[0].start) +
              ", before the first one's last subtitle ends at " + TimecodeText(end) +
              "; give --gap to place it after";
    return r;
  }
  if (gap) {
    Retiming after;
    after.selection = AllSubtitles(b.Count());
    // With an end of 50000, a gap of 2000 and a first start of 10000 the shift is 42000, which
    // puts that start at 52000. b is passed by value, so the caller's stream keeps its times.
    after.shift = end + *gap - b[0].start;
    const RetimeResult moved = Retime(b, after);
    if (!moved.ok) {
      // Cuts the 7 characters of a leading "Error: " so that the message does not carry it twice.
      r.error = "Error: in the second stream: " +
                moved.error.substr(moved.error.rfind("Error: ", 0) == 0 ? 7 : 0);
      return r;
    }
  }
  // Plain appending is enough, since the packet offsets are worked out afresh when the joined
  // image is read.
  std::vector<uint8_t> image = a.bytes.ToVector();
  image.insert(image.end(), b.bytes.begin(), b.bytes.end());
  r.subtitles = a.Count() + b.Count();
  r.ok = ReadEditedImage(std::move(image), a, r.error);
  return r;
}

}  // namespace tivrano
