// VobSub: an .idx and its .sub (either named), read and written by vobsub/.

#include "container/format_drivers.h"
#include "container/matroska.h"
#include "vobsub/vobsub.h"

namespace tivrano {

namespace {

InputTracks VobSubStreams(const std::string& name) {
  InputTracks r;
  const VobSubTracks v = ListVobSubTracks(SplitTrackSuffix(name).path);
  if (!v.ok) {
    r.error = v.error;
    return r;
  }
  for (const VobSubTrack& t : v.tracks) {
    const std::string count =
        std::to_string(t.subtitles) + (t.subtitles == 1 ? " subtitle" : " subtitles");
    // Index 0 with language "en" and one subtitle is labelled "0: en, 1 subtitle"; the count is
    // also kept apart in its own field.
    r.tracks.push_back({t.index,
                        std::to_string(t.index) + ": " +
                            (t.lang.empty() ? std::string("(no language)") : t.lang) + ", " + count,
                        {},
                        "VobSub",
                        t.lang,
                        {},
                        count});
  }
  r.ok = true;
  return r;
}

LoadResult ReadPair(const InputRequest& request, const StoreLoader& load) {
  InputInfo info;
  info.format = &kVobSubFormat;
  info.path = SplitTrackSuffix(request.name).path;
  VobSubImage pair = ReadVobSub(info.path, request.track);
  // A failed read is passed on too: LoadVobSubStream tests ok first.
  return LoadVobSubStream(std::move(pair), std::move(info), {}, request, load);
}

// Palette, frame size and language come from the output options, not from the store. Warnings are
// handed back whether or not the write succeeded.
OutputResult WritePair(const SubtitleStore& store, const OutputTarget& target) {
  const OutputOptions& o = target.options;
  const VobSubWritten w = WriteVobSub(target.path, store, o.palette, o.width, o.height, o.lang);
  return {w.ok, w.error, w.warnings};
}

}  // namespace

LoadResult LoadVobSubStream(VobSubImage stream, InputInfo info, std::vector<std::string> warnings,
                            const InputRequest& request, const StoreLoader& load) {
  // Leaves before the opened callback and the load, so a failed read reports no input and does not
  // touch the store.
  if (!stream.ok) return CannotReadInput(stream.error);
  warnings.insert(warnings.end(), stream.warnings.begin(), stream.warnings.end());
  info.width = stream.width;
  info.height = stream.height;
  info.hasPalette = stream.hasPalette;
  info.palette = stream.palette;
  // A language or a track number of 0 or more that the caller already set stands; the stream's own
  // values only fill the gaps.
  if (info.lang.empty()) info.lang = stream.lang;
  if (info.track < 0) info.track = stream.track;
  // Called once info is complete and before the load starts, so the caller knows the frame,
  // palette and track by then.
  if (request.opened) request.opened(info);
  LoadResult r = load.image(std::move(stream.sup));
  // The caller's warnings come first, then the stream's, joined into one message ahead of the
  // loader's; this holds for a failed load as well.
  if (!warnings.empty()) r.messages.insert(r.messages.begin(), JoinedLines(warnings));
  return r;
}

const SubtitleFormatDriver kVobSubFormat = [] {
  SubtitleFormatDriver d{};
  d.name = "VobSub";
  d.claims = IsVobSubName;
  d.openFilter = "VobSub (*.idx;*.sub)";
  d.openPatterns = "*.idx;*.sub";
  // Saved by its index's name; the .sub goes beside it.
  d.saveFilter = "VobSub (*.idx)";
  d.savePatterns = "*.idx";
  d.choosableTracks = d.listedTracks = VobSubStreams;
  d.read = ReadPair;
  d.write = WritePair;
  return d;
}();

}  // namespace tivrano
