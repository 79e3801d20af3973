/*
 * Turns an input name into a filled store, and a store into an output file, by handing the work to
 * the format driver found for the name. A load gives the driver three callbacks, for a path, a
 * file image or a built store, each bound to the caller's store and hooks. Writing checks the
 * language id and the entry count before a driver runs. On both sides running out of memory
 * becomes an error result.
 */
#include "container/subtitle_files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "palette/palette_writer.h"

namespace tivrano {

namespace {

// A stream or a file too large for the memory the process may have is a failure with the
// system's words, as a SUP file too large to map is, not an abort. The store is left empty.
template <typename Read>
LoadResult ReadWithinMemory(const std::string& name, SubtitleStore& store, Read read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    // The read may have stopped with the store partly filled. Other exceptions than bad_alloc pass
    // through to the caller.
    store = SubtitleStore{};
    return CannotReadInput(CannotReadMessage(name, std::strerror(ENOMEM)));
  }
}

}  // namespace

InputTracks ListInputTracks(const std::string& name) {
  const SubtitleFormatDriver& format = FormatOf(name);
  // A driver without a track lister, such as SUP, gives ok with an empty list, which tells
  // "nothing to choose" from a listing that failed.
  if (!format.choosableTracks) {
    InputTracks one;
    one.ok = true;
    return one;
  }
  return format.choosableTracks(name);
}

LoadResult LoadPrimaryInput(const std::string& name, std::optional<int> track, SubtitleStore& store,
                            Interaction& ui, const LoadHooks& hooks, const InputOpened& opened) {
  // The callbacks hold references to this call's arguments, so a driver may use them only during
  // its read and must not keep them.
  StoreLoader load;
  load.file = [&](const std::string& path) { return LoadPrimaryStream(path, store, ui, hooks); };
  load.image = [&](FileImage image) {
    return LoadPrimaryImage(std::move(image), store, ui, hooks);
  };
  load.built = [&](SubtitleStore read, const std::string& path, const std::string& what) {
    return LoadPrimaryBuilt(std::move(read), path, what, store, ui, hooks);
  };
  return ReadWithinMemory(name, store, [&] {
    return FormatOf(name).read({name, track, opened}, load);
  });
}

LoadResult LoadSecondaryInput(const std::string& name, std::optional<int> track,
                              SubtitleStore& store, int64_t lastPrimaryStart, Interaction& ui,
                              const LoadHooks& hooks, const InputOpened& opened) {
  StoreLoader load;
  // lastPrimaryStart goes into all three callbacks, so whichever the driver picks, the secondary
  // loader gets it.
  load.file = [&](const std::string& path) {
    return LoadSecondaryStream(path, store, lastPrimaryStart, ui, hooks);
  };
  load.image = [&](FileImage image) {
    return LoadSecondaryImage(std::move(image), store, lastPrimaryStart, ui, hooks);
  };
  load.built = [&](SubtitleStore read, const std::string& path, const std::string& what) {
    return LoadSecondaryBuilt(std::move(read), path, what, store, lastPrimaryStart, ui, hooks);
  };
  return ReadWithinMemory(name, store, [&] {
    return FormatOf(name).read({name, track, opened}, load);
  });
}

bool ValidLanguageId(const std::string& lang) {
  // "en" and "pt-BR" pass; an empty id, "e" and "en_US" do not.
  if (lang.size() < 2 || lang.size() > 8) return false;
  for (char c : lang) {
    // isalnum is undefined for negative values, which a byte above 127 is where char is signed;
    // hence the cast.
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
  try {
    return OutputFormatOf(path, options).write(store, {path, options});
  } catch (const std::bad_alloc&) {
    OutputResult r;
    r.error = "Error: Cannot write " + path + ": " + std::strerror(ENOMEM);
    return r;
  }
}

OutputResult WritePaletteBeside(const std::string& path, const std::array<uint32_t, 16>& colors) {
  std::string palettePath = path;
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "out.d/film" becomes "out.d/film.pal", and
  // "out.d/film.sup" gives the same name.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    palettePath.resize(dot);
  palettePath += ".pal";
  Palette palette;
  palette.Colors = colors;
  OutputResult r;
  if (const PaletteSaved saved = SavePalette(palette, palettePath); !saved) {
    r.error = saved.message;
    return r;
  }
  r.ok = true;
  return r;
}

OutputResult WriteConvertedOutput(const SubtitleStore& store, const std::string& path,
                                  const OutputOptions& options) {
  const SubtitleFormatDriver& format = OutputFormatOf(path, options);
  // Only a driver that sets packetStream, as SUP does, needs the side file; the VobSub writer is
  // handed the palette itself.
  if (store.IsDvd() && format.packetStream) {
    if (OutputResult r = WritePaletteBeside(path, options.palette); !r.ok) return r;
  }
  return WriteSubtitleOutput(store, path, options);
}

}  // namespace tivrano
