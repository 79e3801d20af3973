// tivrano-cli retime: the subtitles' times shifted, converted between frame rates, corrected
// through two points, short ones lengthened and overlaps removed.

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstdio>

#include "cli/cli.h"
#include "cli/edit_command.h"
#include "edit/retime.h"

namespace tivrano::cli {

namespace {

// Retiming options are read in two stages, and this text is the error for a malformed --sync in
// both. ReadMapOptions checks what can be judged from the command line alone and leaves the sync
// points as text. After the load, ReadSyncPoints turns them into indices, since only then is the
// number of subtitles known. Both fill one RetimeArguments, whose Retiming is applied to the store
// before it is written.
constexpr const char* kSyncForm = "--sync needs two points N1=T1 N2=T2 such as 5=00:01:02.5";

// "--sync 5=1:00 40=40:00" as one value: QCommandLineParser gives an option one argument.
QStringList JoinSyncPoints(QStringList args) {
  // The bound keeps i + 1 and i + 2 inside the list. It is tested afresh each round, which matters
  // because the body can shorten the list.
  for (qsizetype i = 0; i + 2 < args.size(); ++i) {
    // "--sync", "5=1:00", "40=40:00" becomes "--sync", "5=1:00 40=40:00". A following argument
    // without "=" or starting with "-" is left alone, so a file name or the next option is not
    // swallowed.
    if (args[i] == "--sync" && args[i + 2].contains('=') && !args[i + 2].startsWith('-')) {
      args[i + 1] += ' ' + args[i + 2];
      args.removeAt(i + 2);
    }
  }
  return args;
}

// N=T: a subtitle number from 1 and the time its start is to have.
std::optional<SyncPoint> SyncPointOf(const QString& text, int32_t count) {
  // Splits at the first "=": "5=00:01:02.5" gives number 5 and the time after it.
  const qsizetype eq = text.indexOf('=');
  if (eq < 0) return std::nullopt;
  bool ok = false;
  const int n = text.left(eq).toInt(&ok);
  const auto time = ParseTimeArgument(LocalPath(text.mid(eq + 1)), false);
  if (!ok || n < 1 || !time) return std::nullopt;
  // Index -1 marks a well-formed point whose subtitle does not exist, so that the caller can say
  // so instead of complaining about the form. With 10 subtitles, 10 gives index 9 and 11 gives -1.
  if (n > count) return SyncPoint{-1, *time};
  return SyncPoint{n - 1, *time};
}

// The points stay as text beside the finished settings until the stream has been loaded.
struct RetimeArguments {
  Retiming retiming;
  QStringList syncPoints;
};

// An empty result means go on; a value is the exit code to return. ReadSyncPoints follows the same
// convention.
std::optional<int> ReadMapOptions(const QCommandLineParser& parser, const QString& usage,
                                  RetimeArguments& a) {
  if (parser.isSet("shift")) {
    const auto shift = ParseTimeArgument(LocalPath(parser.value("shift")), true);
    if (!shift)
      return UsageError(usage, "--shift needs a time such as +1.5, -00:00:02.250 or -400ms");
    a.retiming.shift = *shift;
  }
  if (parser.isSet("fps")) {
    const QStringList rates = parser.value("fps").split(':');
    // Both stay empty unless there are exactly two parts, so "25", "25:24:23" and an unreadable
    // rate all end in the one test below.
    std::optional<FrameRate> from, to;
    if (rates.size() == 2) {
      from = ParseFrameRate(LocalPath(rates[0]));
      to = ParseFrameRate(LocalPath(rates[1]));
    }
    if (!from || !to) return UsageError(usage, "--fps needs two rates FROM:TO such as 25:23.976");
    a.retiming.fps = std::array<FrameRate, 2>{*from, *to};
  }
  if (parser.isSet("sync")) {
    // Spaces and commas both separate points, so the value joined by JoinSyncPoints and a typed
    // "5=1:00,40=40:00" split alike.
    a.syncPoints = parser.value("sync").split(QRegularExpression("[ ,]+"), Qt::SkipEmptyParts);
    if (a.syncPoints.size() != 2) return UsageError(usage, kSyncForm);
    // Each of the two sets the scale of the times, so only one can apply.
    if (parser.isSet("fps")) return UsageError(usage, "--fps and --sync exclude each other");
  }
  if (parser.isSet("min-duration")) {
    bool ok = false;
    const qlonglong ms = parser.value("min-duration").toLongLong(&ok);
    if (!ok || ms < 1 || ms > 3600000)
      return UsageError(usage, "--min-duration needs milliseconds from 1 to 3600000");
    // Converts milliseconds to ticks of the 90 kHz clock that the streams' time stamps use: 1500
    // ms becomes 135000.
    a.retiming.minDuration = ms * 90;
  }
  a.retiming.fixOverlaps = parser.isSet("fix-overlaps");
  // Without any of the five there would be nothing to change, so the command is refused rather
  // than writing the stream unaltered.
  if (!parser.isSet("shift") && !parser.isSet("fps") && !parser.isSet("sync") &&
      !parser.isSet("min-duration") && !a.retiming.fixOverlaps) {
    return UsageError(usage,
                      "retime needs --shift, --fps, --sync, --min-duration or --fix-overlaps");
  }
  return std::nullopt;
}

// The sync points once the stream's count is known.
std::optional<int> ReadSyncPoints(const QString& usage, int32_t count, RetimeArguments& a) {
  if (a.syncPoints.isEmpty()) return std::nullopt;
  std::array<SyncPoint, 2> points;
  for (int k = 0; k < 2; ++k) {
    const auto p = SyncPointOf(a.syncPoints[k], count);
    if (!p) return UsageError(usage, kSyncForm);
    // The message takes the number from the typed text, because the index no longer holds it.
    if (p->index < 0)
      return UsageError(usage, QString("--sync: there is no subtitle %1: the stream has %2")
                                   .arg(a.syncPoints[k].section('=', 0, 0))
                                   .arg(count));
    points[static_cast<size_t>(k)] = *p;
  }
  // Set only after both points have passed, so Retime sees either two valid points or none.
  a.retiming.sync = points;
  return std::nullopt;
}

}  // namespace

// The order of calls is fixed by what each needs: options are checked before the load, sync points
// after it, and the store is changed before it is written. Each step returns an exit code when the
// command has to stop.
int RunRetime(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Change the times of FILE's subtitles (of RANGE only with --subtitles) and write the\n"
      "stream to OUT, in FILE's format. The steps run in this order: --fps or --sync, then\n"
      "--shift, then --min-duration, then --fix-overlaps. Only the bytes that hold times\n"
      "change: a DVD packet's time stamp and its control sequences' delays, the PTS and DTS\n"
      "of a PGS display set and of the set that clears it. A subtitle that would start\n"
      "before 0, past what the format holds, or before the one ahead of it is refused and\n"
      "nothing is written. TIME is hh:mm:ss.fff, mm:ss.fff, seconds (1.5) or milliseconds\n"
      "(400ms).");
  parser.addPositionalArgument("FILE",
                               "stream to retime: SUP (DVD or Blu-ray PGS), VobSub or Matroska");
  EditedStream edited(parser, true);
  parser.addOptions(
      {QCommandLineOption("shift", "Move the subtitles by TIME, later with +, earlier with -.",
                          "±TIME"),
       QCommandLineOption("fps",
                          "A film of rate FROM played at rate TO: every time times FROM / TO. "
                          "23.976, 29.97 and 59.94 are 24000/1001, 30000/1001 and 60000/1001.",
                          "FROM:TO"),
       QCommandLineOption("sync",
                          "The linear correction that starts subtitle N1 at T1 and N2 at T2 "
                          "(numbers as list shows them).",
                          "N1=T1 N2=T2"),
       QCommandLineOption("min-duration",
                          "Lengthen subtitles shorter than MS milliseconds, up to the next "
                          "start at most.",
                          "MS"),
       QCommandLineOption("fix-overlaps",
                          "Stop a subtitle that runs into the next one where the next starts.")});
  const QString usage = QString(
                            "Usage: tivrano-cli retime FILE %1 %2 [--shift ±TIME] [--fps "
                            "FROM:TO | --sync N1=T1 N2=T2] [--min-duration MS] "
                            "[--fix-overlaps]\n")
                            .arg(kEditOutputUsage, kSubtitlesUsage);
  // The points must be joined before parsing, or the second one would be taken for another
  // positional argument beside FILE.
  if (auto stop = ParseCommandLine(parser, "retime", JoinSyncPoints(args), usage, {"FILE"}))
    return *stop;
  if (auto stop = edited.CheckOptions(parser.positionalArguments()[0], usage)) return *stop;
  RetimeArguments a;
  if (auto stop = ReadMapOptions(parser, usage, a)) return *stop;
  if (auto stop = edited.Load()) return *stop;
  if (auto stop = ReadSyncPoints(usage, edited.store().Count(), a)) return *stop;
  // Read after the load and handed over with the other settings, so that Retime gets everything in
  // one structure.
  a.retiming.selection = edited.selection();
  const RetimeResult r = Retime(edited.store(), a.retiming);
  // Warnings are printed before the result is tested, so they also appear when the retiming is
  // refused.
  for (const std::string& w : r.warnings) std::fprintf(stderr, "Warning: %s\n", w.c_str());
  if (!r.ok) {
    PrintLines(stderr, r.error + "\r\n");
    return kExitBadInput;
  }
  return edited.Write();
}

}  // namespace tivrano::cli
