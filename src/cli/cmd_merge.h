#pragma once
// tivrano-cli merge: one parser reads the arguments of both timings; the exact and the paired
// merge run what it read.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <array>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "render/frame.h"
#include "text/text_render.h"

namespace tivrano {
struct ExactMergeOptions;
struct InputInfo;
struct SecondaryPlaced;
struct SubtitleStore;
}  // namespace tivrano

namespace tivrano::cli {

class ConvertedOutput;

// What a merge was asked for, checked for its timing.
struct MergeRequest {
  QString primary, secondary;
  std::optional<int> offset;  // nullopt: --offset auto (the exact timing only)
  int64_t snapTicks = 9000;   // --snap (the exact timing only)
  bool under = false;         // --under (the exact timing only)
  bool strict = false;        // --strict (the exact timing only)
  bool json = false;          // --json (the exact timing only)
  int threads = 0;            // --threads, 0: one per core (the exact timing only)
  std::optional<QString> palette;
  std::optional<QString> secondaryPalette;  // the exact timing only
  QString frame;                            // a valid --frame value
  bool pgs = false;                         // --format pgs (the exact timing only)
  // A text SECONDARY (SRT, WebVTT, ASS; the exact timing only): drawn on the primary's frame
  // in style, its bytes in encoding (empty: UTF-8 or its byte order mark's).
  bool text = false;
  TextStyle style;
  std::string encoding;
};

// "Error: Secondary file NAME is empty: it holds no subtitle".
std::string EmptySecondaryMessage(const QString& secondary);

// Writes the packets into out's format, then prints summary once the file is there.
int FinishWithSummary(ConvertedOutput& target, const std::array<uint32_t, 16>& palette,
                      FrameSize frame, const std::string& summary);

// An input that names a Matroska file without "#N" when the file holds several VobSub tracks:
// which one is meant is not known. The usage error's message, listing the tracks as the
// tracks command does.
std::optional<QString> UnnamedTrackError(const QString& input);

// The merged track, from what the loads of the inputs (primary, secondary) told: named after
// both ("eng + fre"), in the primary's language unless --lang was given.
void NameMergedTrack(const MergeRequest& request, const std::array<InputInfo, 2>& inputs,
                     ConvertedOutput& target);

// With --mux-into, a warning on standard error for each way the film does not suit the
// subtitles: its video is not frame, or the streams written run past its end.
void WarnIfFilmDiffers(const ConvertedOutput& target, FrameSize frame,
                       std::initializer_list<const SubtitleStore*> written);

// Each merge writes into target; returns the exit status.
int RunExactMerge(const MergeRequest& request, ConvertedOutput& target);
int RunPairedMerge(const MergeRequest& request, ConvertedOutput& target);

// The inputs' frame for the exact merge, into options (--frame, else the one an input's
// index names, else the one the pictures call for); the primary's pictures outside it are
// warned of.
FrameSize ChooseMergeFrame(const MergeRequest& request, const SubtitleStore& primary,
                           const SubtitleStore& secondary, const std::array<InputInfo, 2>& inputs,
                           ExactMergeOptions& options);

// The exact merge written as Blu-ray PGS (--format pgs, or a primary of another kind than DVD)
// from the loaded streams; options as the exact merge read them.
int RunPgsMerge(const MergeRequest& request, ConvertedOutput& target, const SubtitleStore& primary,
                const SubtitleStore& secondary, const std::array<InputInfo, 2>& inputs,
                const ExactMergeOptions& options);

// The numbers as a JSON array; where a merge put the secondary (offset, placed apart, outside
// the frame) into o, under the field names of merge --json.
QJsonArray NumbersJson(const std::vector<int32_t>& numbers);
void AddPlacementJson(const SecondaryPlaced& r, QJsonObject& o);

// The automatic offset, and how many secondary subtitles were placed apart from it, on
// standard error.
void PrintChosenOffset(const SecondaryPlaced& r);

}  // namespace tivrano::cli
