/*
 * Carries an edit command from its options to the written file. EditedStream registers the shared
 * options in its constructor, then needs its calls in order: CheckOptions after parsing, Load, the
 * command's own edit of store(), and Write. CheckOptions keeps the names, track and spans that the
 * later steps use, and Load fills the store, palette and input details that Write hands on. The
 * first two return an exit status to stop with, or nothing to go on. The parsers for times and
 * frame rates stand apart and work in whole-number fractions to keep decimals exact.
 */
#include "cli/edit_command.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli/cli.h"
#include "container/matroska.h"
#include "container/subtitle_files.h"
#include "stream/sup_format.h"
#include "vobsub/vobsub.h"

namespace tivrano::cli {

namespace {

// The files a name stands for: both of a VobSub pair, a Matroska file without its "#N".
std::vector<std::string> FilesOf(const std::string& name) {
  // The "#N" has to go first, or the name would match neither the VobSub test nor a file on disk.
  const std::string path = SplitTrackSuffix(name).path;
  if (IsVobSubName(path)) return {VobSubIdxPath(path), VobSubSubPath(path)};
  return {path};
}

// True when writing out would replace a file that in is read from (the same name, another
// name of it, or the other half of its pair).
bool ReplacesInput(const std::string& in, const std::string& out) {
  // Comparing every file of one name with every file of the other catches an .idx given as FILE
  // and its .sub given as OUT.
  for (const std::string& a : FilesOf(in)) {
    for (const std::string& b : FilesOf(out)) {
      std::error_code ec;
      // The text comparison also works for files that do not exist yet; equivalent finds links and
      // other spellings of one path. With ec it reports a missing file as false instead of
      // throwing.
      if (a == b || std::filesystem::equivalent(a, b, ec)) return true;
    }
  }
  return false;
}

// Decimal digits as a number; nothing for an empty or too long text or another character.
std::optional<int64_t> DigitsOf(const std::string& t, size_t maxDigits = 12) {
  // The length limit keeps n from overflowing: 12 digits stay below 10^12. Signs and spaces are
  // refused too, so callers strip a sign first.
  if (t.empty() || t.size() > maxDigits) return std::nullopt;
  int64_t n = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// "12.345" as the fraction num / den.
std::optional<FrameRate> DecimalOf(const std::string& t) {
  // "12.345" gives whole 12, part 345 and den 1000, hence 12345/1000. Without a dot, substr takes
  // the whole text and den is 1. Digits are needed on both sides of a dot, so "12." and ".5" are
  // refused.
  const size_t dot = t.find('.');
  const auto whole = DigitsOf(t.substr(0, dot), 7);
  if (!whole) return std::nullopt;
  if (dot == std::string::npos) return FrameRate{*whole, 1};
  const std::string frac = t.substr(dot + 1);
  const auto part = DigitsOf(frac, 9);
  if (!part) return std::nullopt;
  int64_t den = 1;
  for (size_t k = 0; k < frac.size(); ++k) den *= 10;
  return FrameRate{*whole * den + *part, den};
}

}  // namespace

// The text is consumed from the left: sign, then the fields that end in a colon, then the seconds.
// The "ms" form branches off before the fields and takes a whole number only.
std::optional<int64_t> ParseTimeArgument(const std::string& text, bool signed_) {
  std::string t = text;
  int sign = 1;
  // When signed_ is false the sign stays in the text, and DigitsOf then refuses it.
  if (signed_ && !t.empty() && (t[0] == '+' || t[0] == '-')) {
    sign = t[0] == '-' ? -1 : 1;
    t.erase(0, 1);
  }
  // "1500ms" gives 1500 * 90 = 135000 ticks.
  if (t.size() > 2 && t.compare(t.size() - 2, 2, "ms") == 0) {
    const auto ms = DigitsOf(t.substr(0, t.size() - 2));
    if (!ms) return std::nullopt;
    return sign * *ms * 90;
  }
  // Fields before the seconds: minutes, then hours.
  int64_t minutes = 0;
  int fields = 0;
  // Each pass cuts off one field: "1:02:03" makes minutes 1, then 1 * 60 + 2 = 62, and leaves
  // "03". Only a second field must be below 60, so "90:00" is ninety minutes while "1:75:00" is
  // refused, as is a third colon.
  for (size_t colon; (colon = t.find(':')) != std::string::npos; t.erase(0, colon + 1)) {
    const auto v = DigitsOf(t.substr(0, colon), 6);
    if (!v || ++fields > 2 || (fields == 2 && *v >= 60)) return std::nullopt;
    minutes = minutes * 60 + *v;
  }
  const auto seconds = DecimalOf(t);
  // Seconds are held below 60 only after a colon; "90.5" alone is valid.
  if (!seconds || (fields > 0 && seconds->num >= 60 * seconds->den)) return std::nullopt;
  // To the nearest tick.
  const int64_t ticks = (seconds->num * kTicksPerSecond * 2 + seconds->den) / (2 * seconds->den);
  // The sign covers the whole sum, so "-1:30" is minus 90 seconds.
  return sign * (minutes * 60 * kTicksPerSecond + ticks);
}

// A fraction is taken as written, while a decimal may be replaced by the NTSC rate it rounds.
std::optional<FrameRate> ParseFrameRate(const std::string& text) {
  std::optional<FrameRate> rate;
  if (const size_t slash = text.find('/'); slash != std::string::npos) {
    const auto num = DigitsOf(text.substr(0, slash), 7), den = DigitsOf(text.substr(slash + 1), 7);
    if (num && den) rate = FrameRate{*num, *den};
  } else {
    rate = DecimalOf(text);
    // The NTSC rates are written rounded: 23.976 is 24000/1001.
    if (rate && rate->den > 1) {
      // n is the rate times 1.001, rounded to a whole number: 23.976 gives 24, and 24000/1001 is
      // within 0.0005 of it, so that is used. 23.98 also gives 24 but lies about 0.004 away and
      // stays 2398/100.
      const int64_t n = (rate->num * 1001 + rate->den * 500) / (rate->den * 1000);
      const double exact = static_cast<double>(n) * 1000.0 / 1001.0;
      const double given = static_cast<double>(rate->num) / static_cast<double>(rate->den);
      if (n > 0 && std::abs(exact - given) < 0.0005) rate = FrameRate{n * 1000, 1001};
    }
  }
  // Zero passes the digit checks, so "0" and "25/0" are stopped here.
  if (!rate || rate->num <= 0 || rate->den <= 0) return std::nullopt;
  return rate;
}

// The parser is held by reference and asked again later, so it must outlive this object. Construct
// this before the command line is parsed, or its options will be unknown.
EditedStream::EditedStream(QCommandLineParser& parser, bool ranged, const QString& input)
    : parser_(parser),
      ranged_(ranged),
      inputName_(input),
      outOpt_(OutputOption(
          QString("File to write, in %1's format (.sup, .idx/.sub or .mkv).").arg(input))),
      overwriteOpt_("overwrite",
                    QString("OUT may be %1 itself: the edited stream replaces it once it is "
                            "wholly written (a Matroska %1 never: OUT holds the subtitle track "
                            "alone).")
                        .arg(input)),
      trackOpt_(TrackOption(input)),
      subtitlesOpt_("subtitles",
                    "Edit these subtitles only, numbered as list shows them: 5, 5-40, 5- (to "
                    "the last), -40 (from the first), 1,3,7-9.",
                    "RANGE") {
  parser.addOptions({outOpt_, overwriteOpt_, trackOpt_});
  if (ranged) parser.addOption(subtitlesOpt_);
}

// The checks run before Load reads any subtitle, and the first that fails ends the command.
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
  // Formats are compared by the address of their driver, so both names must lead to the same
  // driver object.
  if (&FormatOf(out) != &format) {
    return UsageError(usage, QString("OUT must be in %1's format, %2 (%3); convert changes "
                                     "the format")
                                 .arg(inputName_, format.name, format.openPatterns));
  }
  if (ReplacesInput(in, out)) {
    // This comes before the --overwrite test because that option must not lift the refusal.
    if (format.muxes) {
      return UsageError(usage, QString("OUT is %1 itself, whose other tracks an OUT holding the "
                                       "subtitle track alone would lose: write another file")
                                   .arg(inputName_));
    }
    if (!parser_.isSet(overwriteOpt_)) {
      return UsageError(
          usage, QString("OUT is %1 itself: give --overwrite to replace it").arg(inputName_));
    }
  }
  // Only the form of the ranges can be checked now; Load lays them over the count once it is
  // known.
  if (ranged()) {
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
  if (!ranged()) {
    selection_ = AllSubtitles(store_.Count());
    return std::nullopt;
  }
  // Ranges that do not fit the count end as a usage error, with the usage text kept by
  // CheckOptions.
  const SelectedSubtitles chosen = SelectSubtitles(spans_, store_.Count());
  if (!chosen.ok) return UsageError(usage_, QString::fromStdString("--subtitles: " + chosen.error));
  selection_ = chosen.indices;
  return std::nullopt;
}

// Compares against out_, which is not set before CheckOptions.
bool EditedStream::WritesOver(const QString& file) const {
  return ReplacesInput(LocalPath(file), LocalPath(out_));
}

int EditedStream::Write() const {
  // A fallback frame chosen from the subtitles' extent, used when neither the edit nor FILE gives
  // a size.
  const FrameSize frame = FrameFor("auto", StreamExtent(store_), input_);
  const std::string lang = ValidLanguageId(input_.lang) ? input_.lang : "en";
  OutputOptions options;
  options.palette = palette_.Colors;
  // FILE's own frame as it said it, a cropped one too, unless the edit placed it anew.
  const bool given = input_.width > 0 && input_.height > 0;
  // An edit's frame goes first, then FILE's, then the fallback. FILE's size counts only when both
  // its sides are known.
  options.width = frameWidth_ > 0 ? frameWidth_ : given ? input_.width : FrameWidthOf(frame);
  options.height = frameHeight_ > 0 ? frameHeight_ : given ? input_.height : FrameHeightOf(frame);
  options.lang = lang;
  options.trackName = input_.name;
  const OutputResult r = WriteSubtitleOutput(store_, LocalPath(out_), options);
  // Warnings are printed before the result is tested, so a failed write shows them too.
  for (const auto& w : r.warnings) PrintLines(stderr, w + "\r\n");
  if (!r.ok) {
    PrintLines(stderr, r.error + "\r\n");
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace tivrano::cli
