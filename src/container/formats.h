#pragma once
// The subtitle file formats behind one table: each format is a driver that claims file names,
// lists the streams a file holds, reads one of them into a store and writes a store. Adding a
// format is adding a driver (one file) and its entry in the table of formats.cpp; nothing that
// reads or writes by name looks at extensions itself.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/subtitle_store.h"
#include "stream/loader.h"

namespace tivrano {

struct SubtitleFormatDriver;

struct InputTrack {
  int id = 0;
  std::string label;       // "2: VobSub, de"
  std::string unreadable;  // why it cannot be read ("not VobSub"); empty when it can
  // The columns of the window's choice: the format ("VobSub", "PGS"), the language and name
  // the file gives it (empty where it gives none), and what else is known ("2 subtitles").
  std::string kind;
  std::string lang;
  std::string name;
  std::string note;
};

struct InputTracks {
  bool ok = false;
  std::string error;
  std::vector<InputTrack> tracks;
};

// What an input brings besides its subtitles: the palette and frame size of its .idx.
struct InputInfo {
  const SubtitleFormatDriver* format = nullptr;
  std::string path;  // the file read (without a "#N" suffix)
  int track = -1;    // the stream or track read; -1 for a file of one stream
  std::string lang;
  std::string name;           // a Matroska track's name; empty when it has none
  int width = 0, height = 0;  // 0: not given
  bool hasPalette = false;
  std::array<uint32_t, 16> palette{};  // RGB words
};

// Called once the input is read and before the loader runs (and shows the first subtitle):
// the place to put an index's palette and frame size on the view.
using InputOpened = std::function<void(const InputInfo&)>;

// The store a reader fills, through the loader of stream/loader.h that suits it (primary or
// secondary): over a SUP file, or over a SUP image the reader made from its own file, or over
// a store it built.
struct StoreLoader {
  std::function<LoadResult(const std::string& path)> file;
  std::function<LoadResult(FileImage image)> image;
  // Over a store the reader built itself from the file at path (a stream of another kind made
  // in memory), named what for a caller that takes DVD streams only.
  std::function<LoadResult(SubtitleStore read, const std::string& path, const std::string& what)>
      built;
};

struct InputRequest {
  std::string name;          // as given: "film.mkv#2" names its track
  std::optional<int> track;  // --track or the window's choice; a "#N" suffix wins
  InputOpened opened;
};

struct OutputOptions {
  std::array<uint32_t, 16> palette{};  // RGB words: the swatches
  int width = 720, height = 576;
  std::string lang = "en";
  std::string muxInto;  // Matroska: the file whose tracks the output copies
  // Matroska: the new track's name (none when empty), and whether it becomes the default
  // subtitle track of muxInto's copy in place of its own.
  std::string trackName;
  bool defaultTrack = false;
  // Write Blu-ray PGS: a .sup name as a PGS stream, a Matroska track as S_HDMV/PGS (a PGS
  // store's track is that without it), the pictures coded anew.
  bool pgs = false;
  uint8_t pgsRate = 0;  // its frame-rate byte (pgs_format.h); 0: the store's, else 23.976
  std::string fps;      // BDN XML: the timecodes' frame rate ("25"); empty: the stream's
};

// Where a writer puts a stream: the file, and what the format needs besides the subtitles.
struct OutputTarget {
  std::string path;
  OutputOptions options;
};

struct OutputResult {
  bool ok = false;
  std::string error;  // the message to show when !ok
  std::vector<std::string> warnings;
};

struct SubtitleFormatDriver {
  const char* name;  // "SUP", "VobSub", "Matroska", "PGS"
  // True when path (without a "#N" track suffix) is a file of this format; null for a format
  // chosen by other means than the name (PGS, which is written to .sup names too).
  bool (*claims)(const std::string& path);
  // The file dialogs' filter ("VobSub (*.idx;*.sub)") and its patterns (the open dialog's
  // null for a format read through another's driver); the save dialog's, null when the
  // window does not offer to save in this format.
  const char* openFilter;
  const char* openPatterns;
  const char* saveFilter;
  const char* savePatterns;
  // The streams of the file named (a "#N" suffix left aside) that the window offers to choose
  // from; null for a format of one stream per file.
  InputTracks (*choosableTracks)(const std::string& name);
  // Every subtitle stream the file holds, readable or not, for the tracks command; null for a
  // format of one stream per file.
  InputTracks (*listedTracks)(const std::string& name);
  // Reads the stream the request names into the store of load. Failures before the loader runs
  // give CannotRead with the store untouched; remarks on a stream that could be read come as
  // one message before the load's own.
  LoadResult (*read)(const InputRequest& request, const StoreLoader& load);
  // Writes the counted subtitles of store to the target.
  OutputResult (*write)(const SubtitleStore& store, const OutputTarget& target);
  // The file is the SUP packet stream itself, which the writers of packets write directly.
  bool packetStream;
  // The output copies the tracks of another file (--mux-into).
  bool muxes;
  // The writer draws each subtitle's picture, so it takes a stream of any kind (PGS too).
  bool drawsAnyKind;
};

// The driver that claims name; SUP when no other does.
const SubtitleFormatDriver& FormatOf(const std::string& name);
// The driver that writes path with options: FormatOf's, but PGS for a .sup name with
// options.pgs.
const SubtitleFormatDriver& OutputFormatOf(const std::string& path, const OutputOptions& options);

// The filters of the window's file dialogs, one per format in the table, separated by "|",
// and their patterns likewise. The open dialog's first filter takes every readable file.
struct DialogFilters {
  std::string descriptions, patterns;
};
DialogFilters OpenDialogFilters();
DialogFilters SaveDialogFilters();
// The save dialog's filters of the formats that write a stream converted to PGS (pgs) or to
// DVD subtitles.
DialogFilters ConversionSaveFilters(bool pgs);
// The output options for the name chosen under the save dialog's filter number filter (-1:
// not known, the name decides): Blu-ray PGS for its filter, whose .sup name SUP also claims.
void ApplySaveDialogFilter(int filter, OutputOptions& options);
// True when the open dialog lists path: its extension is one of a format's open patterns (any
// case).
bool OpenDialogLists(const std::string& path);

// A LoadResult for an input that could not be read, with its message.
LoadResult CannotReadInput(const std::string& message);

}  // namespace tivrano
