/*
 * Turns an input name into subtitles in a store, and a store into an output file, with SUP as the
 * common form. Both public loaders go through LoadInput, which has Open sort the name by
 * extension: a SUP path goes on to the stream loader unread, while a VobSub pair is converted to a
 * SUP image in memory. A Matroska track is first extracted as a pair into a temporary folder and
 * then read like any other pair. Output runs the other way: for Matroska a temporary pair is
 * written first and then muxed. Errors and warnings travel back as text in the results.
 */
#include "container/subtitle_files.h"

#include <QTemporaryDir>

#include <cctype>

#include "container/matroska.h"
#include "edit/sup_writer.h"
#include "vobsub/vobsub.h"

namespace tivrano {

namespace {

// The separator goes in only once s holds something: two lines "a" and "b" give "a", CR LF, "b",
// and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : "\r\n") + l;
  return s;
}

void AddAll(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

std::string TrackLabel(const MkvTrack& t) {
  std::string s = std::to_string(t.id) + ": " + t.codec;
  if (!t.lang.empty()) s += ", " + t.lang;
  if (!t.name.empty()) s += ", " + t.name;
  return s;
}

// The subtitle tracks of a Matroska file, or the message why there is none to read.
struct MkvChoice {
  // Also set when the file could be listed but has no VobSub track. Open relies on this: it takes
  // vobsub.front() only after finding error empty.
  std::string error;
  std::vector<MkvTrack> vobsub;
};

MkvChoice VobSubTracksOf(const std::string& path) {
  MkvChoice c;
  const MkvTracks all = ListMkvTracks(path);
  if (!all.ok) {
    c.error = all.error;
    return c;
  }
  // Subtitle tracks of other codecs are kept as labels only, so the message can tell a file
  // without subtitles from one whose subtitles are in another format.
  std::vector<std::string> others;
  for (const MkvTrack& t : all.tracks) {
    if (t.type != "subtitles") continue;
    if (t.IsVobSub()) {
      c.vobsub.push_back(t);
    } else {
      others.push_back(TrackLabel(t));
    }
  }
  if (c.vobsub.empty()) {
    c.error = others.empty()
                  ? "Error: " + path + " has no subtitle tracks"
                  : "Error: " + path + " has no VobSub subtitle track (" + Joined(others) + ")";
  }
  return c;
}

// What Open found, in one of two forms. With isSup set, sup stays empty and the loader reads
// info.path itself; otherwise sup holds the whole converted image. Neither form counts unless ok
// is set.
struct Opened {
  bool ok = false;
  bool isSup = false;
  std::string error;
  std::vector<std::string> warnings;
  std::vector<uint8_t> sup;
  InputInfo info;
};

void TakeVobSub(Opened& o, VobSubImage&& v) {
  if (!v.ok) {
    o.error = v.error;
    return;
  }
  AddAll(o.warnings, v.warnings);
  o.sup = std::move(v.sup);
  o.info.width = v.width;
  o.info.height = v.height;
  o.info.hasPalette = v.hasPalette;
  o.info.palette = v.palette;
  // Language and track set by the caller win. For a Matroska input they name the track in the
  // container, and the extracted pair's own stream index must not replace that id; an empty
  // container language is still filled from the index.
  if (o.info.lang.empty()) o.info.lang = v.lang;
  if (o.info.track < 0) o.info.track = v.track;
  o.ok = true;
}

Opened Open(const std::string& name, std::optional<int> track) {
  Opened o;
  const TrackedName tn = SplitTrackSuffix(name);
  // The suffix beats the argument: "film.mkv#2" with track 4 reads track 2.
  if (tn.track >= 0) track = tn.track;
  o.info.path = tn.path;
  o.info.format = FormatOfName(name);
  switch (o.info.format) {
    case SubtitleFormat::Sup:
      o.isSup = true;
      o.ok = true;
      return o;
    case SubtitleFormat::VobSub: TakeVobSub(o, ReadVobSub(tn.path, track)); return o;
    case SubtitleFormat::Matroska: break;
  }
  const MkvChoice choice = VobSubTracksOf(tn.path);
  if (!choice.error.empty()) {
    o.error = choice.error;
    return o;
  }
  const MkvTrack* pick = &choice.vobsub.front();
  if (track) {
    // Cleared so that an unknown id ends in the error below and does not fall back to the first
    // track.
    pick = nullptr;
    for (const MkvTrack& t : choice.vobsub) {
      if (t.id == *track) pick = &t;
    }
    if (!pick) {
      std::vector<std::string> labels;
      for (const MkvTrack& t : choice.vobsub) labels.push_back(TrackLabel(t));
      o.error = "Error: " + tn.path + " has no VobSub track " + std::to_string(*track) +
                " (VobSub tracks: " + Joined(labels) + ")";
      return o;
    }
  }
  // The folder is deleted when dir goes out of scope, so the pair has to be read into memory
  // before this function returns.
  QTemporaryDir dir;
  if (!dir.isValid()) {
    o.error = "Error: cannot make a temporary folder: " + dir.errorString().toStdString();
    return o;
  }
  const std::string idx = dir.path().toLocal8Bit().toStdString() + "/track.idx";
  const ToolOutcome x = ExtractVobSubTrack(tn.path, pick->id, idx);
  if (!x.ok) {
    o.error = x.error;
    return o;
  }
  AddAll(o.warnings, x.warnings);
  o.info.track = pick->id;
  o.info.lang = pick->lang;
  // No track is passed on: the chosen id counts Matroska tracks, not the streams of the extracted
  // index.
  VobSubImage v = ReadVobSub(idx, std::nullopt);
  // The extracted pair's names mean nothing to the user: name the Matroska track instead.
  const std::string shown = tn.path + "#" + std::to_string(pick->id);
  // Replaces each occurrence of either temporary name in s, so a message about the .idx or the
  // .sub of track 2 speaks of "film.mkv#2".
  auto rename = [&](std::string& s) {
    for (const std::string& from : {idx, VobSubSubPath(idx)}) {
      for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), shown);
    }
  };
  // Has to come before TakeVobSub, which copies these texts into o.
  rename(v.error);
  for (auto& w : v.warnings) rename(w);
  TakeVobSub(o, std::move(v));
  return o;
}

// The shared path of both loaders. The two callables carry the store and the loader's other
// arguments, and exactly one of them runs once Open succeeds; after a failure neither they nor
// opened are called.
template <typename LoadSup, typename LoadImage>
LoadResult LoadInput(const std::string& name, std::optional<int> track, Interaction& ui,
                     const InputOpened& opened, LoadSup loadSup, LoadImage loadImage) {
  (void)ui;
  Opened o = Open(name, track);
  if (!o.ok) {
    LoadResult r{LoadOutcome::CannotRead, {}, {}};
    r.messages.push_back(o.error);
    return r;
  }
  if (opened) opened(o.info);
  if (o.isSup) return loadSup(o.info.path);
  LoadResult r = loadImage(std::move(o.sup));
  if (!o.warnings.empty()) r.messages.insert(r.messages.begin(), Joined(o.warnings));
  return r;
}

}  // namespace

SubtitleFormat FormatOfName(const std::string& name) {
  // The suffix goes first, since "film.mkv#2" does not itself end in a Matroska extension.
  const std::string path = SplitTrackSuffix(name).path;
  if (IsMatroskaName(path)) return SubtitleFormat::Matroska;
  if (IsVobSubName(path)) return SubtitleFormat::VobSub;
  return SubtitleFormat::Sup;
}

// The ids given back are those the loaders take as track: the stream index for a pair, the
// container's track id for Matroska.
InputTracks ListInputTracks(const std::string& name) {
  InputTracks r;
  const std::string path = SplitTrackSuffix(name).path;
  switch (FormatOfName(path)) {
    // Answered from the name alone, so ok does not mean that the file exists.
    case SubtitleFormat::Sup: r.ok = true; return r;
    case SubtitleFormat::VobSub: {
      const VobSubTracks v = ListVobSubTracks(path);
      if (!v.ok) {
        r.error = v.error;
        return r;
      }
      for (const VobSubTrack& t : v.tracks) {
        r.tracks.push_back({t.index, std::to_string(t.index) + ": " +
                                         (t.lang.empty() ? std::string("(no language)") : t.lang) +
                                         ", " + std::to_string(t.subtitles) + " subtitles"});
      }
      r.ok = true;
      return r;
    }
    case SubtitleFormat::Matroska: {
      const MkvChoice c = VobSubTracksOf(path);
      if (!c.error.empty()) {
        r.error = c.error;
        return r;
      }
      for (const MkvTrack& t : c.vobsub) r.tracks.push_back({t.id, TrackLabel(t)});
      r.ok = true;
      return r;
    }
  }
  return r;
}

LoadResult LoadPrimaryInput(const std::string& name, std::optional<int> track, SubtitleStore& store,
                            Interaction& ui, const LoadHooks& hooks, const InputOpened& opened) {
  // Capturing by reference is fine here because LoadInput runs the lambdas before it returns.
  return LoadInput(
      name, track, ui, opened,
      [&](const std::string& path) { return LoadPrimaryStream(path, store, ui, hooks); },
      [&](std::vector<uint8_t> image) {
        return LoadPrimaryImage(std::move(image), store, ui, hooks);
      });
}

LoadResult LoadSecondaryInput(const std::string& name, std::optional<int> track,
                              SubtitleStore& store, int64_t lastPrimaryStart, Interaction& ui,
                              const LoadHooks& hooks, const InputOpened& opened) {
  return LoadInput(
      name, track, ui, opened,
      [&](const std::string& path) {
        return LoadSecondaryStream(path, store, lastPrimaryStart, ui, hooks);
      },
      [&](std::vector<uint8_t> image) {
        return LoadSecondaryImage(std::move(image), store, lastPrimaryStart, ui, hooks);
      });
}

bool ValidLanguageId(const std::string& lang) {
  if (lang.size() < 2 || lang.size() > 8) return false;
  for (char c : lang) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes. "pt-BR" passes, "en_US" does not.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

OutputResult WriteSubtitleOutput(const SubtitleStore& store, const std::string& path,
                                 const OutputOptions& options) {
  OutputResult r;
  // Checked before the format is looked at, so a bad id stops a SUP output too, and nothing has
  // been written by then.
  if (!ValidLanguageId(options.lang)) {
    r.error = "Error: language id " + options.lang + " is not 2 to 8 letters, digits or -";
    return r;
  }
  switch (FormatOfName(path)) {
    case SubtitleFormat::Sup: {
      std::string reason;
      r.ok = WriteSupImage(path, store.SupBytes, &reason);
      if (!r.ok) r.error = CannotWriteMessage(path, reason);
      return r;
    }
    case SubtitleFormat::VobSub: {
      const VobSubWritten w =
          WriteVobSub(path, store, options.palette, options.width, options.height, options.lang);
      r.ok = w.ok;
      r.error = w.error;
      r.warnings = w.warnings;
      return r;
    }
    case SubtitleFormat::Matroska: break;
  }
  // dir must outlive the MuxVobSub call below, which reads the pair from this folder.
  QTemporaryDir dir;
  if (!dir.isValid()) {
    r.error = "Error: cannot make a temporary folder: " + dir.errorString().toStdString();
    return r;
  }
  const std::string idx = dir.path().toLocal8Bit().toStdString() + "/subtitles.idx";
  const VobSubWritten w =
      WriteVobSub(idx, store, options.palette, options.width, options.height, options.lang);
  // Taken before the check, so warnings are kept even when writing the pair fails.
  r.warnings = w.warnings;
  if (!w.ok) {
    r.error = w.error;
    return r;
  }
  const ToolOutcome m = MuxVobSub(idx, options.muxInto, options.lang, path);
  AddAll(r.warnings, m.warnings);
  r.ok = m.ok;
  r.error = m.error;
  return r;
}

}  // namespace tivrano
