#pragma once
// What every edit command shares (retime, cut, move, forced, keep, delete): FILE read in any
// format the model reads, --track, --subtitles RANGE, and the edited stream written to -o OUT
// in FILE's own format through the formats' table.

#include <QCommandLineParser>

#include <optional>

#include "container/formats.h"
#include "edit/retime.h"
#include "edit/subtitle_range.h"
#include "model/subtitle_store.h"
#include "palette/palette.h"
#include "render/frame.h"

namespace tivrano::cli {

// The synopsis part of the shared options.
inline constexpr const char* kEditOutputUsage = "-o OUT [--overwrite] [--track N]";
inline constexpr const char* kSubtitlesUsage = "[--subtitles RANGE]";

// A time on the command line, in ticks: hh:mm:ss[.fff], mm:ss[.fff], ss[.fff] (seconds) or
// N ms; with a leading + or - where signed says it may have one. Nothing when malformed.
std::optional<int64_t> ParseTimeArgument(const std::string& text, bool signed_);
// A frame rate: 25, 23.976 (read as 24000/1001, as 29.97 and 59.94 are), 24000/1001.
std::optional<FrameRate> ParseFrameRate(const std::string& text);

class EditedStream {
 public:
  // Adds -o OUT, --overwrite, --track N and, when ranged, --subtitles RANGE to parser; input
  // is the name the usage line gives the stream edited.
  EditedStream(QCommandLineParser& parser, bool ranged, const QString& input = "FILE");

  // After ParseCommandLine, with FILE as given: -o present and in FILE's format, OUT not FILE
  // itself unless --overwrite says so, --track and the form of --subtitles. The exit status
  // when the command ends here.
  std::optional<int> CheckOptions(const QString& file, const QString& usage);
  // Reads FILE and lays --subtitles over its count (every subtitle without it). The exit
  // status when the command ends here (messages printed).
  std::optional<int> Load();

  SubtitleStore& store() { return store_; }
  const SubtitleStore& store() const { return store_; }
  const InputInfo& input() const { return input_; }
  // The subtitles --subtitles names, every one without it.
  const SubtitleSelection& selection() const { return selection_; }
  bool ranged() const { return ranged_ && parser_.isSet(subtitlesOpt_); }
  // After CheckOptions: whether writing OUT would replace file (another input of the command).
  bool WritesOver(const QString& file) const;

  // Writes the store to OUT in FILE's format with what FILE brought (palette, frame,
  // language, track name); warnings and errors printed. The exit status.
  int Write() const;
  // The frame Write gives OUT (a VobSub index's size) in place of FILE's: the one an edit
  // placed the subtitles in, a crop's.
  void SetFrame(int width, int height) {
    frameWidth_ = width;
    frameHeight_ = height;
  }

 private:
  QCommandLineParser& parser_;
  bool ranged_ = false;  // --subtitles is one of the options
  QString inputName_;
  const QCommandLineOption outOpt_, overwriteOpt_, trackOpt_, subtitlesOpt_;
  QString file_, out_, usage_;
  std::optional<int> track_;
  std::vector<NumberSpan> spans_;
  SubtitleStore store_;
  InputInfo input_;
  Palette palette_ = Palette::Startup();
  SubtitleSelection selection_;
  int frameWidth_ = 0, frameHeight_ = 0;  // 0: FILE's
};

}  // namespace tivrano::cli
