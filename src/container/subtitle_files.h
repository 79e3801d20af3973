#pragma once
// Subtitle streams by file name: a SUP file, a VobSub pair (.idx or .sub named) or a
// VobSub track of a Matroska file ("film.mkv", "film.mkv#2"), loaded into a store as a SUP
// file is; and a store written as SUP, VobSub or Matroska by the output name's extension.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/interaction.h"
#include "stream/loader.h"
#include "stream/subtitle_store.h"

namespace tivrano {

enum class SubtitleFormat { Sup, VobSub, Matroska };

// By the extension (a "#N" track suffix of a Matroska name left aside); SUP otherwise.
SubtitleFormat FormatOfName(const std::string& name);

struct InputTrack {
  int id = 0;
  std::string label;  // "2: VobSub, de"
};

struct InputTracks {
  bool ok = false;
  std::string error;
  std::vector<InputTrack> tracks;  // the streams that can be read; empty for a SUP file
};

// The VobSub streams of a pair, or the VobSub subtitle tracks of a Matroska file.
InputTracks ListInputTracks(const std::string& name);

// What an input brings besides its subtitles: the palette and frame size of its .idx.
struct InputInfo {
  SubtitleFormat format = SubtitleFormat::Sup;
  std::string path;  // the file read (without a "#N" suffix)
  int track = -1;    // the stream or track read; -1 for SUP
  std::string lang;
  int width = 0, height = 0;  // 0: not given
  bool hasPalette = false;
  std::array<uint32_t, 16> palette{};  // RGB words
};

// Called once the input is read and before the loader runs (and shows the first subtitle):
// the place to put an index's palette and frame size on the view.
using InputOpened = std::function<void(const InputInfo&)>;

// The loaders of stream/loader.h for any input name. track: the idx index or Matroska
// track id (the first VobSub one when not given; a "#N" suffix counts as given). Failures
// before the SUP loader runs (unreadable index, no such track, missing mkvtoolnix) give
// CannotRead with the store untouched; remarks on a stream that could be read come as one
// message before the load's own. Nothing is shown: the messages are in the result.
LoadResult LoadPrimaryInput(const std::string& name, std::optional<int> track, SubtitleStore& store,
                            Interaction& ui, const LoadHooks& hooks,
                            const InputOpened& opened = {});
LoadResult LoadSecondaryInput(const std::string& name, std::optional<int> track,
                              SubtitleStore& store, int64_t lastPrimaryStart, Interaction& ui,
                              const LoadHooks& hooks, const InputOpened& opened = {});

struct OutputOptions {
  std::array<uint32_t, 16> palette{};  // RGB words: the swatches
  int width = 720, height = 576;
  std::string lang = "en";
  std::string muxInto;  // Matroska: the file whose tracks the output copies
};

struct OutputResult {
  bool ok = false;
  std::string error;  // the message to show when !ok
  std::vector<std::string> warnings;
};

// A language id as .idx files and mkvmerge take it: 2 to 8 letters, digits or "-".
bool ValidLanguageId(const std::string& lang);

// Writes the counted subtitles of store to path in the format its extension names. SUP
// writes the file image whole, as Save SUP does.
OutputResult WriteSubtitleOutput(const SubtitleStore& store, const std::string& path,
                                 const OutputOptions& options);

// The window's file dialogs: every readable file first, then one filter per format.
inline constexpr const char* kOpenFilterDescriptions =
    "Subtitle Files (*.SUP;*.idx;*.sub;*.mkv)|SUP Files (*.SUP)|VobSub (*.idx;*.sub)|Matroska "
    "(*.mkv)";
inline constexpr const char* kOpenFilterPatterns =
    "*.SUP;*.idx;*.sub;*.mkv|*.SUP|*.idx;*.sub|*.mkv";
inline constexpr const char* kSaveFilterDescriptions = "SUP Files (*.SUP)|VobSub (*.idx)";
inline constexpr const char* kSaveFilterPatterns = "*.SUP|*.idx";

}  // namespace tivrano
