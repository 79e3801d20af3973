#include "vobsub/vobsub.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>

#include "platform/file_helpers.h"
#include "platform/file_writer.h"
#include "platform/text_helpers.h"
#include "stream/loader.h"
#include "stream/timecode.h"
#include "vobsub/program_stream.h"
#include "vobsub/spu_delays.h"

namespace tivrano {

namespace {

// Extension of the last path component, without the dot; "" when none.
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// Cuts the old extension but keeps its dot, and takes the case from its first letter alone:
// "Film.Idx" with "sub" becomes "Film.SUB".
std::string WithExtension(const std::string& path, const std::string& lowerExt) {
  const std::string ext = Extension(path);
  const bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext[0]));
  return path.substr(0, path.size() - ext.size()) + (upper ? AsciiUpper(lowerExt) : lowerExt);
}

// The .sub of a pair whose .idx is realIdx (its links followed): beside it, with its stem, so
// that a pair kept elsewhere and linked in keeps its own .sub.
std::string SubBeside(const std::string& realIdx) {
  if (AsciiLower(Extension(realIdx)) == "idx") return VobSubSubPath(realIdx);
  return realIdx + ".sub";
}

// The .sub of the pair path names: beside the name, or, for an .idx that is a symbolic link
// without a .sub beside it, beside the file the link names, where WriteVobSub puts it.
std::string SubOfPair(const std::string& path, const std::string& idxPath) {
  const std::string beside = VobSubSubPath(path);
  struct stat st {};
  if (::lstat(beside.c_str(), &st) == 0 || ::lstat(idxPath.c_str(), &st) != 0 ||
      !S_ISLNK(st.st_mode)) {
    return beside;
  }
  char* real = ::realpath(idxPath.c_str(), nullptr);
  if (real == nullptr) return beside;
  const std::string linked = SubBeside(real);
  std::free(real);
  return ::lstat(linked.c_str(), &st) == 0 ? linked : beside;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TrackList(const IdxFile& f) {
  std::string s;
  for (const auto& st : f.streams) {
    if (!s.empty()) s += ", ";
    s += std::to_string(st.index) + (st.lang.empty() ? "" : " " + st.lang);
  }
  return s;
}

struct TimedSpu {
  int64_t start = 0;  // 90 kHz ticks, the idx delay included
  size_t spu = 0;     // in DemuxResult::spus
};

struct TimingCounts {
  size_t noPts = 0;       // SPUs whose PES carry no time stamp
  size_t mismatched = 0;  // SPUs whose PTS the index contradicts
  size_t reordered = 0;   // SPUs that start before one ahead of them
};

// The start of each SPU, in stream order. Where the index names an SPU's pack and its PTS
// is more than the index's millisecond away (a clock that restarts inside a VOB, a PTS that
// wrapped at 2^33), the index's time is taken, as ffmpeg and mkvmerge take it; SPUs the
// index does not name keep the shift of the last one it does. The `delay:` in force is
// that of the last entry at or before an SPU's pack.
std::vector<TimedSpu> StartTimes(const DemuxResult& dm, const IdxStream* stream, TimingCounts& n) {
  std::map<int64_t, const IdxEntry*> byPos;
  if (stream) {
    for (const auto& e : stream->entries) byPos.emplace(e.filepos, &e);
  }
  std::vector<TimedSpu> timed;
  timed.reserve(dm.spus.size());
  int64_t last = 0, shift = 0;
  for (size_t k = 0; k < dm.spus.size(); ++k) {
    const DemuxedSpu& s = dm.spus[k];
    const IdxEntry* exact = nullptr;
    int64_t delayMs = 0;
    auto it = byPos.upper_bound(s.packOffset);
    if (it != byPos.begin()) {
      --it;
      delayMs = it->second->delayMs;
      if (it->first == s.packOffset) exact = it->second;
    }
    int64_t start = last;
    if (s.hasPts) {
      if (exact) {
        const bool disagrees = std::llabs(s.pts / 90 - exact->timeMs) > 1;
        shift = disagrees ? exact->timeMs * 90 - s.pts : 0;
        if (disagrees) ++n.mismatched;
      }
      start = s.pts + shift;
    } else {
      ++n.noPts;
      if (exact) start = exact->timeMs * 90;
    }
    last = start;
    timed.push_back({AddTicks(start, delayMs * 90), k});
  }
  return timed;
}

// Players show subtitles by time: an index whose times go back (mkvmerge sorts them too) or
// a restarting clock the index does not cover must not leave the stream out of order.
std::vector<TimedSpu> PutInTimeOrder(std::vector<TimedSpu> timed, TimingCounts& n) {
  int64_t latest = INT64_MIN;
  for (const TimedSpu& t : timed) {
    if (t.start < latest) ++n.reordered;
    latest = std::max(latest, t.start);
  }
  if (n.reordered > 0) {
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedSpu& a, const TimedSpu& b) { return a.start < b.start; });
  }
  return timed;
}

// The SUP image of the SPUs in order, each copied once from the program stream straight into
// its place, its delays converted there: no SPU is held twice.
FileImage SupImage(ByteSpan ps, const DemuxResult& dm, const std::vector<TimedSpu>& order) {
  size_t size = 0;
  for (const DemuxedSpu& s : dm.spus) size += kPacketHeaderSize + s.size;
  FileImage sup;
  if (size > 0 && !sup.Allocate(size)) throw std::bad_alloc();
  uint8_t* at = sup.data();
  for (const TimedSpu& t : order) {
    const DemuxedSpu& spu = dm.spus[t.spu];
    at[0] = 'S';
    at[1] = 'P';
    WriteLE64(at + 2, t.start);
    uint8_t* body = at + kPacketHeaderSize;
    size_t filled = 0;
    for (size_t k = spu.firstPiece; k < spu.firstPiece + spu.pieceCount; ++k) {
      const SpuPiece& piece = dm.pieces[k];
      const size_t take = std::min(piece.size, spu.size - filled);
      std::memcpy(body + filled, ps.data + piece.from, take);
      filled += take;
    }
    std::memset(body + filled, 0, spu.size - filled);  // cut short: the rest reads as zero
    ConvertSpuDelays(body, spu.size, kVobSubDelayUnitTicks, kDelayUnitTicks);
    at = body + spu.size;
  }
  return sup;
}

// The whole file in an image of its own (the store's kind of memory, not the heap): a
// .sub is the largest thing a VobSub read holds.
std::optional<FileImage> ReadFileImage(const std::string& path) {
  // Non-blocking: a FIFO in the place of a .sub is refused at once, never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<FileImage> image;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    image.emplace();
    const auto size = static_cast<size_t>(st.st_size);
    size_t done = 0;
    if (size > 0 && !image->Allocate(size)) throw std::bad_alloc();
    while (done < size) {
      const ssize_t got = ::pread(fd, image->data() + done, size - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    if (done < size) image.reset();  // cut short or failed while it was read
  }
  ::close(fd);
  return image;
}

}  // namespace

bool IsVobSubName(const std::string& path) {
  const std::string ext = AsciiLower(Extension(path));
  return ext == "idx" || ext == "sub";
}

std::string VobSubIdxPath(const std::string& path) { return WithExtension(path, "idx"); }
std::string VobSubSubPath(const std::string& path) { return WithExtension(path, "sub"); }

VobSubTracks ListVobSubTracks(const std::string& path) {
  VobSubTracks r;
  const std::string idxPath = VobSubIdxPath(path);
  const auto text = ReadWholeFile(idxPath);
  if (!text) {
    r.error = CannotReadMessage(idxPath, NotRegularFileReason(idxPath));
    return r;
  }
  const IdxParseResult idx = ParseIdx(std::string(text->begin(), text->end()));
  if (!idx.ok) {
    r.error = "Error: " + idxPath + " " + idx.error;
    return r;
  }
  for (const auto& s : idx.file.streams) r.tracks.push_back({s.index, s.lang, s.entries.size()});
  r.ok = true;
  return r;
}

VobSubImage ReadVobSub(const std::string& path, std::optional<int> track) {
  const std::string idxPath = VobSubIdxPath(path);
  const std::string subPath = SubOfPair(path, idxPath);
  VobSubImage r;
  const auto idx = ReadWholeFile(idxPath);
  if (!idx) {
    r.error = CannotReadMessage(idxPath, NotRegularFileReason(idxPath));
    return r;
  }
  const std::optional<FileImage> sub = ReadFileImage(subPath);
  if (!sub) {
    r.error = CannotReadMessage(subPath, NotRegularFileReason(subPath));
    return r;
  }
  return ReadVobSubData(std::string(idx->begin(), idx->end()), *sub, track, idxPath, subPath);
}

VobSubImage ReadVobSubData(const std::string& idxText, ByteSpan sub, std::optional<int> track,
                           const std::string& idxName, const std::string& subName) {
  VobSubImage r;
  const IdxParseResult parsed = ParseIdx(idxText);
  if (!parsed.ok) {
    r.error = "Error: " + idxName + " " + parsed.error;
    return r;
  }
  const IdxFile& idx = parsed.file;
  for (const std::string& w : parsed.warnings)
    r.warnings.push_back("Warning: " + idxName + " " + w);
  r.width = idx.width;
  r.height = idx.height;
  r.hasPalette = idx.hasPalette;
  r.palette = idx.palette;

  const IdxStream* stream = nullptr;
  if (track) {
    for (const auto& s : idx.streams) {
      if (s.index == *track) stream = &s;
    }
    if (!stream && !(idx.streams.empty() && *track == 0)) {
      r.error = "Error: " + idxName + " has no stream " + std::to_string(*track) +
                (idx.streams.empty() ? std::string() : " (streams: " + TrackList(idx) + ")");
      return r;
    }
  } else if (!idx.streams.empty()) {
    stream = &idx.streams.front();
  }
  r.track = stream ? stream->index : 0;
  r.lang = stream ? stream->lang : std::string();

  std::vector<int64_t> starts;
  if (stream) {
    for (const auto& e : stream->entries) starts.push_back(e.filepos);
    std::sort(starts.begin(), starts.end());
  }
  const DemuxResult dm = DemuxSubpictures(sub, r.track, starts, SpuBytes::PlacesOnly);
  if (sub.size > 0 && dm.subStreams.empty() && dm.spus.empty() && dm.damaged > 0) {
    r.error = "Error: " + subName + " is not an MPEG program stream of sub-pictures";
    return r;
  }

  TimingCounts n;
  const std::vector<TimedSpu> order = PutInTimeOrder(StartTimes(dm, stream, n), n);
  r.sup = SupImage(sub, dm, order);
  const size_t incomplete = static_cast<size_t>(std::count_if(
      dm.spus.begin(), dm.spus.end(), [](const DemuxedSpu& s) { return !s.complete; }));

  const std::string in = "Warning: " + subName + ": ";
  if (dm.damaged > 0) {
    r.warnings.push_back(
        in + Plural(static_cast<size_t>(dm.damaged), "damaged place", "damaged places") +
        " skipped up to the next pack");
  }
  if (incomplete > 0) {
    r.warnings.push_back(in + Plural(incomplete, "subtitle is", "subtitles are") +
                         " cut short; the missing bytes read as zero");
  }
  if (dm.dropped > 0) {
    r.warnings.push_back(in + Plural(static_cast<size_t>(dm.dropped), "piece", "pieces") +
                         " too short for a subtitle left out");
  }
  if (n.noPts > 0) {
    r.warnings.push_back(in + Plural(n.noPts, "subtitle has", "subtitles have") +
                         " no time stamp; the index or the previous subtitle's time was used");
  }
  if (n.mismatched > 0) {
    r.warnings.push_back(in + Plural(n.mismatched, "subtitle starts", "subtitles start") +
                         " at another time than " + idxName + " says; the index's time was used");
  }
  if (n.reordered > 0) {
    r.warnings.push_back(in + Plural(n.reordered, "subtitle starts", "subtitles start") +
                         " before one ahead of it in the file; all were put in time order");
  }
  if (stream && !stream->entries.empty() && stream->entries.size() != dm.spus.size()) {
    r.warnings.push_back("Warning: " + idxName + " lists " +
                         Plural(stream->entries.size(), "subtitle", "subtitles") + " of stream " +
                         std::to_string(r.track) + ", " + subName + " holds " +
                         std::to_string(dm.spus.size()));
  }
  r.ok = true;
  return r;
}

namespace {

// Takes the packs gathered so far; false stops the writing.
using PackSink = std::function<bool(const std::vector<uint8_t>& packs)>;

struct SubPacks {
  bool ok = false;
  std::string error;  // a stream that cannot be written; empty when put stopped it
  std::vector<std::string> warnings;
  std::vector<std::pair<int64_t, int64_t>> entries;  // (start, .sub offset) per subtitle
};

// The .sub of the counted subtitles of store, appended to packs. With a put, packs is handed
// to it and emptied whenever it holds a MiB and at the end, so that a file takes the .sub
// without the whole of it in memory.
SubPacks WriteSubPacks(const SubtitleStore& store, std::vector<uint8_t>& packs,
                       const PackSink& put = {}) {
  constexpr size_t kHandOver = size_t{1} << 20;
  SubPacks r;
  auto handOver = [&](int64_t& written) {
    if (!put || packs.empty()) return true;
    if (!put(packs)) return false;
    written += static_cast<int64_t>(packs.size());
    packs.clear();
    return true;
  };
  r.entries.reserve(static_cast<size_t>(store.Count()));
  std::vector<uint8_t> spu;  // kept from one subtitle to the next
  int64_t written = 0;       // bytes handed over
  for (int32_t i = 0; i < store.Count() && store.HasEntry(i); ++i) {
    const int32_t size = store[i].packet.spuSize;
    if (size < kSpuHeaderSize) {
      r.warnings.push_back("Warning: subtitle " + std::to_string(i + 1) + " has an SPU size of " +
                           std::to_string(size) + " and was left out");
      continue;
    }
    const int64_t start = store[i].start;
    if (start < 0 || start >= kPtsModulo) {
      r.error = "Error: subtitle " + std::to_string(i + 1) + " starts at " + TimecodeText(start) +
                " (" + std::to_string(start) + " ticks); VobSub time stamps hold 0 to " +
                std::to_string(kPtsModulo - 1) + " ticks; nothing was written";
      return r;
    }
    spu.assign(static_cast<size_t>(size), 0);
    const int64_t from = int64_t{store[i].packet.offset} + kPacketHeaderSize;
    const int64_t avail = static_cast<int64_t>(store.bytes.size()) - from;
    if (from >= 0 && avail > 0) {
      std::copy_n(store.bytes.begin() + from, std::min<int64_t>(avail, size), spu.begin());
    }
    ConvertSpuDelays(spu, kDelayUnitTicks, kVobSubDelayUnitTicks);
    r.entries.emplace_back(start, written + static_cast<int64_t>(packs.size()));
    AppendSpuPacks(packs, spu, start);
    if (packs.size() >= kHandOver && !handOver(written)) return r;
  }
  r.ok = handOver(written);
  return r;
}

}  // namespace

VobSubPair BuildVobSub(const SubtitleStore& store, const std::array<uint32_t, 16>& paletteRgb,
                       int width, int height, const std::string& lang) {
  VobSubPair r;
  SubPacks packs = WriteSubPacks(store, r.sub);
  r.warnings = std::move(packs.warnings);
  if (!packs.ok) {
    r.error = packs.error;
    r.sub.clear();
    return r;
  }
  r.idx = BuildIdxText(width, height, paletteRgb, lang.empty() ? "en" : lang, packs.entries);
  r.ok = true;
  return r;
}

VobSubWritten WriteVobSub(const std::string& path, const SubtitleStore& store,
                          const std::array<uint32_t, 16>& paletteRgb, int width, int height,
                          const std::string& lang) {
  VobSubWritten w;
  auto cannotWrite = [&w](const std::string& name, const FileWriter& file) {
    w.error = "Error: Cannot write " + name + ": " + file.reason();
    return w;
  };
  const std::string idxPath = VobSubIdxPath(path);
  FileWriter idx(idxPath);
  if (!idx.ok()) return cannotWrite(idxPath, idx);
  const std::string subPath = SubBeside(idx.target());
  FileWriter sub(subPath);
  if (!sub.ok()) return cannotWrite(subPath, sub);
  // The packs go to the file as they come: a .sub is 2 KiB or more per subtitle.
  std::vector<uint8_t> gathered;
  SubPacks packs = WriteSubPacks(store, gathered,
                                 [&sub](const std::vector<uint8_t>& p) { return sub.Write(p); });
  w.warnings = std::move(packs.warnings);
  if (!packs.ok) {
    if (packs.error.empty()) return cannotWrite(subPath, sub);
    w.error = packs.error;
    return w;
  }
  // Line by line, as the .sub: the whole text would be the largest block of the convert.
  idx.Write(IdxHeaderText(width, height, paletteRgb, lang.empty() ? "en" : lang));
  std::string line;
  for (const auto& [ticks, pos] : packs.entries) {
    line.clear();
    AppendIdxTimestamp(line, ticks, pos);
    idx.Write(line);
  }
  // The .idx is what a reader opens: it appears only once the .sub it points into is there.
  if (!CommitPair(sub, idx)) {
    return sub.reason().empty() ? cannotWrite(idxPath, idx) : cannotWrite(subPath, sub);
  }
  w.ok = true;
  return w;
}

}  // namespace tivrano
