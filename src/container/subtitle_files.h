#pragma once
// Subtitle streams by file name: a SUP file, a VobSub pair (.idx or .sub named) or a
// VobSub track of a Matroska file ("film.mkv", "film.mkv#2"), loaded into a store as a SUP
// file is; and a store written in the format the output name names. The formats themselves
// are the drivers of formats.h.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "container/formats.h"
#include "model/subtitle_store.h"
#include "platform/interaction.h"
#include "stream/loader.h"

namespace tivrano {

// The streams of the file to choose from: the VobSub streams of a pair, or the VobSub
// subtitle tracks of a Matroska file; none for a SUP file.
InputTracks ListInputTracks(const std::string& name);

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

// A language id as .idx files and mkvmerge take it: 2 to 8 letters, digits or "-".
bool ValidLanguageId(const std::string& lang);

// Writes the counted subtitles of store to path in the format the name names. SUP writes
// the file image whole, as Save SUP does.
OutputResult WriteSubtitleOutput(const SubtitleStore& store, const std::string& path,
                                 const OutputOptions& options);

// colors as a palette file beside path, in its name with .pal in place of its extension:
// for a DVD .sup, which has no room for its palette.
OutputResult WritePaletteBeside(const std::string& path, const std::array<uint32_t, 16>& colors);

// Writes a stream that a conversion made (convert/converted_stream.h) as WriteSubtitleOutput
// does; a DVD stream in a .sup, which has no room for its palette, gets options.palette beside
// it in path's name with .pal in place of its extension, written first so that a failure leaves
// no SUP without its colours.
OutputResult WriteConvertedOutput(const SubtitleStore& store, const std::string& path,
                                  const OutputOptions& options);

}  // namespace tivrano
