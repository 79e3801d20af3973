// Matroska: the VobSub and Blu-ray PGS tracks of a file, extracted by mkvextract into a
// temporary pair (or .sup) and read as one; a stream written as a pair (or as PGS:
// OutputOptions::pgs, or a PGS store) and muxed by mkvmerge (into a copy of --mux-into's file).

#include <QCoreApplication>

#include <sys/stat.h>

#include "container/format_drivers.h"
#include "container/matroska.h"
#include "edit/sup_writer.h"
#include "platform/file_helpers.h"
#include "platform/temporary_folder.h"

namespace tivrano {

namespace {

std::string TrackLabel(const MkvTrack& t) {
  std::string s = std::to_string(t.id) + ": " + t.codec;
  if (!t.lang.empty()) s += ", " + t.lang;
  if (!t.name.empty()) s += ", " + t.name;
  return s;
}

// The temporary folders of the tools are named after the program, as QTemporaryDir names them
// ("tivrano-cli-XXXXXX").
std::string TemporaryPrefix() {
  const QString app = QCoreApplication::applicationName();
  return app.isEmpty() ? "tivrano" : app.toLocal8Bit().toStdString();
}

// A step in the temporary folder that failed for want of room says which folder is full: the
// files its message names are not the user's, and TMPDIR is the way out.
std::string NamingAFullFolder(std::string error, const TemporaryFolder& dir) {
  if (dir.Full() || error.find("No space left") != std::string::npos) {
    error += "\r\nError: the temporary folder " + dir.parent() +
             " is full; set TMPDIR to a folder with more room";
  }
  return error;
}

// The subtitle tracks of a Matroska file that can be read, or the message why there is none.
struct MkvChoice {
  std::string error;
  std::vector<MkvTrack> vobsub;  // VobSub and PGS tracks
};

bool Readable(const MkvTrack& t) { return t.IsVobSub() || t.IsPgs(); }

MkvChoice VobSubTracksOf(const std::string& path) {
  MkvChoice c;
  const MkvTracks all = ListMkvTracks(path);
  if (!all.ok) {
    c.error = all.error;
    return c;
  }
  std::vector<std::string> others;
  for (const MkvTrack& t : all.tracks) {
    if (t.type != "subtitles") continue;
    if (Readable(t)) {
      c.vobsub.push_back(t);
    } else {
      others.push_back(TrackLabel(t));
    }
  }
  if (c.vobsub.empty()) {
    c.error = others.empty() ? "Error: " + path + " has no subtitle tracks"
                             : "Error: " + path + " has no VobSub subtitle track (" +
                                   JoinedLines(others) + ")";
  }
  return c;
}

InputTracks ReadableTracks(const std::string& name) {
  InputTracks r;
  const MkvChoice c = VobSubTracksOf(SplitTrackSuffix(name).path);
  if (!c.error.empty()) {
    r.error = c.error;
    return r;
  }
  for (const MkvTrack& t : c.vobsub)
    r.tracks.push_back({t.id, TrackLabel(t), {}, t.codec, t.lang, t.name, {}});
  r.ok = true;
  return r;
}

InputTracks SubtitleTracks(const std::string& name) {
  InputTracks r;
  const MkvTracks all = ListMkvTracks(SplitTrackSuffix(name).path);
  if (!all.ok) {
    r.error = all.error;
    return r;
  }
  for (const MkvTrack& t : all.tracks) {
    if (t.type != "subtitles") continue;
    const std::string unreadable = Readable(t) ? "" : "not VobSub";
    r.tracks.push_back({t.id, TrackLabel(t), unreadable, t.codec, t.lang, t.name, unreadable});
  }
  if (r.tracks.empty()) {
    r.error = "Error: " + name + " has no subtitle tracks";
    return r;
  }
  r.ok = true;
  return r;
}

// The track asked for (the first VobSub one when none is), or null with the message why not.
const MkvTrack* ChosenTrack(const MkvChoice& choice, const std::string& path,
                            std::optional<int> track, std::string& error) {
  if (!track) return &choice.vobsub.front();
  for (const MkvTrack& t : choice.vobsub) {
    if (t.id == *track) return &t;
  }
  std::vector<std::string> labels;
  for (const MkvTrack& t : choice.vobsub) labels.push_back(TrackLabel(t));
  error = "Error: " + path + " has no VobSub track " + std::to_string(*track) +
          " (VobSub tracks: " + JoinedLines(labels) + ")";
  return nullptr;
}

// The extracted pair's names mean nothing to the user: the messages name the track instead.
void NameTrackInstead(VobSubImage& v, const std::string& idx, const std::string& shown) {
  auto rename = [&](std::string& s) {
    for (const std::string& from : {idx, VobSubSubPath(idx)}) {
      for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), shown);
    }
  };
  rename(v.error);
  for (auto& w : v.warnings) rename(w);
}

InputInfo TrackInfo(const std::string& path, const MkvTrack& track) {
  InputInfo info;
  info.format = &kMatroskaFormat;
  info.path = path;
  info.track = track.id;
  info.lang = track.lang;
  info.name = track.name;
  return info;
}

// A PGS track is its .sup file: read whole into memory, so that the loader's messages name
// no temporary file, then loaded as a .sup is.
LoadResult ReadPgsTrack(const InputRequest& request, const StoreLoader& load,
                        const std::string& path, const MkvTrack& track, TemporaryFolder& dir) {
  const std::string sup = dir.File("track.sup");
  const ToolOutcome x = ExtractPgsTrack(path, track.id, sup);
  if (!x.ok) return CannotReadInput(NamingAFullFolder(x.error, dir));
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(sup);
  if (!bytes) {
    return CannotReadInput(NamingAFullFolder(
        "Error: cannot read the track extracted from " + path + "#" + std::to_string(track.id),
        dir));
  }
  if (request.opened) request.opened(TrackInfo(path, track));
  LoadResult r = load.image(std::move(*bytes));
  // Remarks come as one message before the load's own, as for a VobSub track.
  if (!x.warnings.empty()) r.messages.insert(r.messages.begin(), JoinedLines(x.warnings));
  return r;
}

LoadResult ReadTrack(const InputRequest& request, const StoreLoader& load) {
  const TrackedName tn = SplitTrackSuffix(request.name);
  const std::optional<int> track = tn.track >= 0 ? std::optional<int>(tn.track) : request.track;
  const MkvChoice choice = VobSubTracksOf(tn.path);
  if (!choice.error.empty()) return CannotReadInput(choice.error);
  std::string error;
  const MkvTrack* pick = ChosenTrack(choice, tn.path, track, error);
  if (!pick) return CannotReadInput(error);
  TemporaryFolder dir(TemporaryPrefix());
  if (!dir.ok()) {
    return CannotReadInput(
        NamingAFullFolder("Error: cannot make a temporary folder: " + dir.error(), dir));
  }
  if (pick->IsPgs()) return ReadPgsTrack(request, load, tn.path, *pick, dir);
  const std::string idx = dir.File("track.idx");
  dir.File("track.sub");  // mkvextract writes it beside the index
  const ToolOutcome x = ExtractVobSubTrack(tn.path, pick->id, idx);
  if (!x.ok) return CannotReadInput(NamingAFullFolder(x.error, dir));
  InputInfo info = TrackInfo(tn.path, *pick);
  VobSubImage v = ReadVobSub(idx, std::nullopt);
  NameTrackInstead(v, idx, tn.path + "#" + std::to_string(pick->id));
  return LoadVobSubStream(std::move(v), std::move(info), x.warnings, request, load);
}

bool WritesPgs(const SubtitleStore& store, const OutputOptions& o) {
  return o.pgs || store.kind == StreamKind::Pgs;
}

// The stream mkvmerge takes as the new track: a VobSub pair, or a PGS .sup (a PGS store's own
// bytes unless told to code it anew). False, with r's error, when it cannot be written.
bool WriteTrackFile(const SubtitleStore& store, const OutputOptions& o, const std::string& path,
                    OutputResult& r) {
  if (!WritesPgs(store, o)) {
    const VobSubWritten w = WriteVobSub(path, store, o.palette, o.width, o.height, o.lang);
    r.warnings = w.warnings;
    r.error = w.error;
    return w.ok;
  }
  std::string reason;
  if (store.kind == StreamKind::Pgs && !o.pgs) {
    if (!WriteSupImage(path, store.bytes, &reason)) r.error = CannotWriteMessage(path, reason);
    return r.error.empty();
  }
  const PgsStream s = EncodePgsStream(store, o);
  if (!s.ok) {
    r.error = "Error: the PGS track was not written: " + s.error;
    return false;
  }
  const WriteOutcome written = WriteFile(path, s.bytes);
  if (!written) r.error = CannotWriteMessage(path, written.reason);
  return written.ok;
}

OutputResult WriteMuxed(const SubtitleStore& store, const OutputTarget& target) {
  OutputResult r;
  // Refused (a FIFO, a file the user may not write) before anything is made. A new file can be
  // made again; a file replaced (a film muxed in place) must survive a crash, so only then does
  // the commit wait for the disk.
  struct stat existing {};
  WriteOptions options;
  options.sync = ::stat(target.path.c_str(), &existing) == 0;
  FileWriter out(target.path, options);
  if (!out.ok()) {
    r.error = CannotWriteMessage(target.path, out.reason());
    return r;
  }
  TemporaryFolder dir(TemporaryPrefix());
  if (!dir.ok()) {
    r.error = NamingAFullFolder("Error: cannot make a temporary folder: " + dir.error(), dir);
    return r;
  }
  const OutputOptions& o = target.options;
  const bool pgs = WritesPgs(store, o);
  const std::string trackFile = dir.File(pgs ? "subtitles.sup" : "subtitles.idx");
  if (!pgs) dir.File("subtitles.sub");
  if (!WriteTrackFile(store, o, trackFile, r)) {
    r.error = NamingAFullFolder(r.error, dir);
    return r;
  }
  MuxedTrack track;
  track.lang = o.lang;
  track.name = o.trackName;
  track.makeDefault = o.defaultTrack && !o.muxInto.empty();
  const ToolOutcome m = MuxSubtitleTrack(trackFile, o.muxInto, track, out, target.path);
  r.warnings.insert(r.warnings.end(), m.warnings.begin(), m.warnings.end());
  r.ok = m.ok;
  r.error = m.error;
  return r;
}

}  // namespace

const SubtitleFormatDriver kMatroskaFormat = [] {
  SubtitleFormatDriver d{};
  d.name = "Matroska";
  d.claims = IsMatroskaName;
  d.openFilter = "Matroska (*.mkv)";
  d.openPatterns = "*.mkv";
  d.choosableTracks = ReadableTracks;
  d.listedTracks = SubtitleTracks;
  d.read = ReadTrack;
  d.write = WriteMuxed;
  d.muxes = true;
  return d;
}();

}  // namespace tivrano
