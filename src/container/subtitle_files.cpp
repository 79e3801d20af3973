#include "container/subtitle_files.h"

#include <cctype>

namespace tivrano {

InputTracks ListInputTracks(const std::string& name) {
  const SubtitleFormatDriver& format = FormatOf(name);
  if (!format.choosableTracks) {
    InputTracks one;
    one.ok = true;
    return one;
  }
  return format.choosableTracks(name);
}

LoadResult LoadPrimaryInput(const std::string& name, std::optional<int> track, SubtitleStore& store,
                            Interaction& ui, const LoadHooks& hooks, const InputOpened& opened) {
  StoreLoader load;
  load.file = [&](const std::string& path) { return LoadPrimaryStream(path, store, ui, hooks); };
  load.image = [&](std::vector<uint8_t> image) {
    return LoadPrimaryImage(std::move(image), store, ui, hooks);
  };
  return FormatOf(name).read({name, track, opened}, load);
}

LoadResult LoadSecondaryInput(const std::string& name, std::optional<int> track,
                              SubtitleStore& store, int64_t lastPrimaryStart, Interaction& ui,
                              const LoadHooks& hooks, const InputOpened& opened) {
  StoreLoader load;
  load.file = [&](const std::string& path) {
    return LoadSecondaryStream(path, store, lastPrimaryStart, ui, hooks);
  };
  load.image = [&](std::vector<uint8_t> image) {
    return LoadSecondaryImage(std::move(image), store, lastPrimaryStart, ui, hooks);
  };
  return FormatOf(name).read({name, track, opened}, load);
}

bool ValidLanguageId(const std::string& lang) {
  if (lang.size() < 2 || lang.size() > 8) return false;
  for (char c : lang) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

OutputResult WriteSubtitleOutput(const SubtitleStore& store, const std::string& path,
                                 const OutputOptions& options) {
  if (!ValidLanguageId(options.lang)) {
    OutputResult r;
    r.error = "Error: language id " + options.lang + " is not 2 to 8 letters, digits or -";
    return r;
  }
  // A file without a subtitle (a 0-byte SUP, a Matroska film without the track) would pass
  // for a sound conversion.
  if (store.Entries() == 0) {
    OutputResult r;
    r.error = "Error: the stream holds no subtitle; " + path + " was not written";
    return r;
  }
  return FormatOf(path).write(store, {path, options});
}

}  // namespace tivrano
