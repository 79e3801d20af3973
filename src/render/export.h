#pragma once
// Names and list of the picture export: a folder of PNGs and an spumux list beside the stream.
// The list is always a whole spumux document (<subpictures><stream> ... </stream>
// </subpictures>) with one <spu .../> line per exported subtitle, so that spumux reads it as
// it stands.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/picture.h"
#include "model/subtitle_store.h"
#include "palette/palette.h"
#include "platform/file_writer.h"

namespace tivrano {

// The stream name without its extension: a "." in the file name itself only, as in the name
// proposal of the SUP writers (…/names/x stays …/names/x, release.2/film keeps its folder),
// and not its first character (".sup" is a hidden name, not an extension).
std::string ExportBase(const std::string& streamName);
inline std::string ExportFolder(const std::string& streamName) {
  return ExportBase(streamName) + "_SubPng";
}
inline std::string ExportListFile(const std::string& streamName) {
  return ExportBase(streamName) + "_spu.xml";
}

// The list line without its CR LF; a forced subtitle carries force="yes".
std::string ExportListLine(int64_t start, uint16_t delay, const std::string& pngPath, int16_t x1,
                           int16_t y1, bool forced = false);
// The same with the end as a time (a stream that has no stop delays, PGS); none without one.
std::string ExportListLine(int64_t start, std::optional<int64_t> end, const std::string& pngPath,
                           int16_t x1, int16_t y1, bool forced = false);

// Where a stop delay ends a subtitle that starts at start; none for a delay without a stop.
std::optional<int64_t> DelayEnd(int64_t start, uint16_t delay);

// Where subtitle i's list line says it ends: a DVD SPU's stop delay, another kind's own stop.
std::optional<int64_t> ExportEndOf(const SubtitleStore& store, int32_t i);

// A whole list document holding lines (each without CR LF), CR LF line ends.
std::string ExportListDocument(const std::vector<std::string>& lines);

// The list text with line added before the closing tags. A text without them (empty, or a list
// of bare lines as older versions wrote) becomes a whole document around its lines.
std::string ListWithLine(const std::string& existing, const std::string& line);

// Adds line to the list file listName, through a temporary file and a rename. A symbolic link
// at listName is replaced by the list, never read or written through: the export made the
// name up, so a link there was planted.
WriteOutcome AddListLine(const std::string& listName, const std::string& line);

// Writes the picture of a shown subtitle that is being exported; like the list, it replaces a
// symbolic link at path instead of writing through it.
WriteOutcome WriteExportedPicture(const std::string& path, const ArgbImage& image);
WriteOutcome WriteExportedPicture(const std::string& path, const Picture& picture);

// "Error: Cannot open Spufile <list> !"
std::string ListErrorMessage(const std::string& listName);

// What an export of a whole stream did.
struct StreamExport {
  int32_t exported = 0;               // subtitles listed with their picture in place
  std::vector<std::string> problems;  // one line per subtitle left out, in stream order
  std::string listMessage;            // ListErrorMessage when the list could not be written
  bool folderMade = false;            // the new picture folder is in place
  bool listWritten = false;           // a fresh list replaced the old one
  bool Complete() const { return problems.empty() && listMessage.empty(); }
};

// Exports every subtitle of store as the view exports one it shows (the same picture, the
// same list line), the pictures encoded on a pool of threads into a new folder that then
// replaces the picture folder as a whole (FolderWriter: the old set goes only then, and a
// link at any name is replaced, not followed), and then writes a fresh list of the exported
// subtitles in stream order. A subtitle that cannot be shown is left out ("Subtitle N: Error
// converting subtitle!"). A picture that cannot be written ("Subtitle N: cannot write PATH:
// REASON") stops the export there: nothing of it is put in place, the old pictures and list
// stay as they were, and none counts as exported. Subtitles that start in the
// same hundredth of a second get a picture each: the first the time name, the later ones _2, _3,
// ... before .png. progress(done, total) is called now and then from one thread at a time.
StreamExport ExportStream(const SubtitleStore& store, const Palette& palette,
                          const std::string& streamName,
                          const std::function<void(int32_t, int32_t)>& progress = {});

}  // namespace tivrano
