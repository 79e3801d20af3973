#include "cli/edit_command.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli/cli.h"
#include "container/matroska.h"
#include "container/subtitle_files.h"
#include "vobsub/vobsub.h"

namespace tivrano::cli {

namespace {

// The files a name stands for: both of a VobSub pair, a Matroska file without its "#N".
std::vector<std::string> FilesOf(const std::string& name) {
  const std::string path = SplitTrackSuffix(name).path;
  if (IsVobSubName(path)) return {VobSubIdxPath(path), VobSubSubPath(path)};
  return {path};
}

// True when writing out would replace a file that in is read from (the same name, another
// name of it, or the other half of its pair).
bool WritesOver(const std::string& in, const std::string& out) {
  for (const std::string& a : FilesOf(in)) {
    for (const std::string& b : FilesOf(out)) {
      std::error_code ec;
      if (a == b || std::filesystem::equivalent(a, b, ec)) return true;
    }
  }
  return false;
}

}  // namespace

EditedStream::EditedStream(QCommandLineParser& parser, bool ranged)
    : parser_(parser),
      outOpt_(OutputOption("File to write, in FILE's format (.sup, .idx/.sub or .mkv).")),
      overwriteOpt_("overwrite",
                    "OUT may be FILE itself: the edited stream replaces it once it is wholly "
                    "written (a Matroska FILE never: OUT holds the subtitle track alone)."),
      trackOpt_(TrackOption("FILE")),
      subtitlesOpt_("subtitles",
                    "Edit these subtitles only, numbered as list shows them: 5, 5-40, 5- (to "
                    "the last), -40 (from the first), 1,3,7-9.",
                    "RANGE") {
  parser.addOptions({outOpt_, overwriteOpt_, trackOpt_});
  if (ranged) parser.addOption(subtitlesOpt_);
}

std::optional<int> EditedStream::CheckOptions(const QString& file, const QString& usage) {
  file_ = file;
  out_ = parser_.value(outOpt_);
  usage_ = usage;
  if (!parser_.isSet(outOpt_) || out_.isEmpty()) return UsageError(usage, "missing -o OUT");
  InputChoice choice;
  int code = kExitOk;
  if (!ReadTrackOption(parser_, trackOpt_, usage, choice, &code)) return code;
  track_ = choice.track;
  const std::string in = LocalPath(file), out = LocalPath(out_);
  const SubtitleFormatDriver& format = FormatOf(in);
  if (&FormatOf(out) != &format) {
    return UsageError(usage, QString("OUT must be in FILE's format, %1 (%2); convert changes "
                                     "the format")
                                 .arg(format.name, format.openPatterns));
  }
  if (WritesOver(in, out)) {
    if (format.muxes) {
      return UsageError(usage,
                        "OUT is FILE itself, whose other tracks an OUT holding the subtitle "
                        "track alone would lose: write another file");
    }
    if (!parser_.isSet(overwriteOpt_)) {
      return UsageError(usage, "OUT is FILE itself: give --overwrite to replace it");
    }
  }
  if (parser_.isSet(subtitlesOpt_)) {
    const SubtitleRanges ranges = ParseSubtitleRanges(LocalPath(parser_.value(subtitlesOpt_)));
    if (!ranges.ok)
      return UsageError(usage, QString::fromStdString("--subtitles: " + ranges.error));
    spans_ = ranges.spans;
  }
  return std::nullopt;
}

std::optional<int> EditedStream::Load() {
  CliInteraction ui;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.otherKinds = true;
  InputChoice choice;
  choice.track = track_;
  if (!LoadPrimaryFile(file_, choice, store_, ui, hooks, &palette_, &input_).Loaded())
    return kExitBadInput;
  if (store_.Count() < 1) {
    std::fprintf(stderr, "Error: %s holds no subtitle\n", LocalPath(file_).c_str());
    return kExitBadInput;
  }
  if (!parser_.isSet(subtitlesOpt_)) {
    selection_ = AllSubtitles(store_.Count());
    return std::nullopt;
  }
  const SelectedSubtitles chosen = SelectSubtitles(spans_, store_.Count());
  if (!chosen.ok) return UsageError(usage_, QString::fromStdString("--subtitles: " + chosen.error));
  selection_ = chosen.indices;
  return std::nullopt;
}

int EditedStream::Write() const {
  const FrameSize frame = FrameFor("auto", StreamExtent(store_), input_);
  const std::string lang = ValidLanguageId(input_.lang) ? input_.lang : "en";
  OutputOptions options;
  options.palette = palette_.Colors;
  options.width = FrameWidthOf(frame);
  options.height = FrameHeightOf(frame);
  options.lang = lang;
  options.trackName = input_.name;
  const OutputResult r = WriteSubtitleOutput(store_, LocalPath(out_), options);
  for (const auto& w : r.warnings) PrintLines(stderr, w + "\r\n");
  if (!r.ok) {
    PrintLines(stderr, r.error + "\r\n");
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace tivrano::cli
