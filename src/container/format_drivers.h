#pragma once
// The drivers of the table in formats.cpp, one file each.

#include <string>
#include <vector>

#include "container/formats.h"
#include "vobsub/vobsub.h"

namespace tivrano {

extern const SubtitleFormatDriver kSupFormat;
extern const SubtitleFormatDriver kVobSubFormat;
extern const SubtitleFormatDriver kMatroskaFormat;
// Output only: a .sup name written as Blu-ray PGS (OutputOptions::pgs).
extern const SubtitleFormatDriver kPgsFormat;

// The counted subtitles of store as a Blu-ray PGS stream (pgs/pgs_writer.h), on the store's
// own frame and rate for a PGS stream, else on the options' frame. error says why not when
// a subtitle cannot be written or none has a picture.
struct PgsStream {
  bool ok = false;
  std::string error;
  std::vector<uint8_t> bytes;
};
PgsStream EncodePgsStream(const SubtitleStore& store, const OutputOptions& options);
extern const SubtitleFormatDriver kBdnFormat;

// A VobSub stream (a pair's, or a Matroska track's as mkvextract wrote it) into the store:
// info gets what the index brings, request.opened sees it, then the loader reads the SPUs.
// warnings (the extraction's) and the stream's own remarks come as one message first.
LoadResult LoadVobSubStream(VobSubImage stream, InputInfo info, std::vector<std::string> warnings,
                            const InputRequest& request, const StoreLoader& load);

// Lines joined by CR LF, as one message.
std::string JoinedLines(const std::vector<std::string>& lines);

}  // namespace tivrano
