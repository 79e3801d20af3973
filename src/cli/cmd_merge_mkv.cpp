// tivrano-cli merge and Matroska: which track an input names, what the merged track carries
// (its name and language) and whether --mux-into's film suits the subtitles.

#include <QFileInfo>

#include <cstdio>

#include "cli/cli.h"
#include "cli/cmd_merge.h"
#include "container/formats.h"
#include "container/matroska.h"
#include "stream/timecode.h"

namespace tivrano::cli {

namespace {

// mkvmerge's "und" (undetermined) tells no more than no language at all.
std::string KnownLanguage(const std::string& lang) { return lang == "und" ? std::string() : lang; }

// An input in the merged track's name: its language, else its track name, else the name it
// was given by, without its folder.
std::string InputLabel(const QString& given, const InputInfo& info) {
  if (std::string lang = KnownLanguage(info.lang); !lang.empty()) return lang;
  if (!info.name.empty()) return info.name;
  return LocalPath(QFileInfo(given).fileName());
}

// The last time a subtitle of the streams starts or stops.
struct LastTime {
  int64_t at = 0;
  bool stop = false;
};
LastTime LastShown(std::initializer_list<const SubtitleStore*> streams) {
  LastTime last;
  for (const SubtitleStore* s : streams) {
    for (int32_t i = 0; i < s->Count(); ++i) {
      const Subtitle& sub = (*s)[i];
      if (sub.start > last.at) last = {sub.start, false};
      if (sub.stop && *sub.stop > last.at) last = {*sub.stop, true};
    }
  }
  return last;
}

const MkvTrack* FirstVideo(const MkvTracks& film) {
  for (const MkvTrack& t : film.tracks) {
    if (t.type == "video" && t.width > 0 && t.height > 0) return &t;
  }
  return nullptr;
}

}  // namespace

std::optional<QString> UnnamedTrackError(const QString& input) {
  const std::string name = LocalPath(input);
  // "film.mkv#2" names its track (and is no Matroska name itself).
  if (!IsMatroskaName(name)) return std::nullopt;
  const SubtitleFormatDriver& format = FormatOf(name);
  // A file that cannot be listed is reported by its load.
  const InputTracks readable = format.choosableTracks(name);
  if (!readable.ok || readable.tracks.size() < 2) return std::nullopt;
  const InputTracks listed = format.listedTracks(name);
  QString text = QString("%1 holds several VobSub tracks: name one as %1#N").arg(input);
  for (const InputTrack& t : listed.tracks) text += "\n" + ArgString(TrackLine(t));
  return text;
}

void NameMergedTrack(const MergeRequest& request, const std::array<InputInfo, 2>& inputs,
                     ConvertedOutput& target) {
  target.DescribeTrack(
      InputLabel(request.primary, inputs[0]) + " + " + InputLabel(request.secondary, inputs[1]),
      KnownLanguage(inputs[0].lang));
}

void WarnIfFilmDiffers(const ConvertedOutput& target, FrameSize frame,
                       std::initializer_list<const SubtitleStore*> written) {
  const std::string film = target.Film();
  if (film.empty()) return;
  // A film that cannot be listed is reported when mkvmerge muxes it.
  const MkvTracks tracks = ListMkvTracks(film);
  if (!tracks.ok) return;
  if (const MkvTrack* video = FirstVideo(tracks);
      video && (video->width != FrameWidthOf(frame) || video->height != FrameHeightOf(frame))) {
    std::fprintf(stderr, "Warning: the video of %s is %dx%d and the subtitles' frame %dx%d\n",
                 film.c_str(), video->width, video->height, FrameWidthOf(frame),
                 FrameHeightOf(frame));
  }
  if (tracks.durationNs < 0) return;
  const int64_t length = tracks.durationNs * 9 / 100000;  // nanoseconds to 90 kHz ticks
  if (const LastTime last = LastShown(written); last.at > length) {
    std::fprintf(stderr, "Warning: %s lasts %s and the last subtitle %s at %s\n", film.c_str(),
                 TimecodeText(length).c_str(), last.stop ? "ends" : "starts",
                 TimecodeText(last.at).c_str());
  }
}

}  // namespace tivrano::cli
