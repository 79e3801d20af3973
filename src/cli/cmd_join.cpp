// tivrano-cli join: a second stream's subtitles after the first one's.

#include <QCommandLineParser>

#include <cstdio>

#include "cli/cli.h"
#include "cli/edit_command.h"
#include "container/subtitle_files.h"
#include "edit/split_join.h"

namespace tivrano::cli {

namespace {

// B, read as FILE is; its palette and index as it brought them.
std::optional<int> LoadSecond(const QString& name, SubtitleStore& store, InputInfo& info) {
  // No value returned means that B can be used; a value is the exit status the caller returns at
  // once. The null pointer is where other commands may pass a palette of their own; what B brought
  // comes back through info.
  CliInteraction ui;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.otherKinds = true;
  if (!LoadPrimaryFile(name, {}, store, ui, hooks, nullptr, &info).Loaded()) return kExitBadInput;
  // A load can succeed and still leave the store empty, so the count is checked apart from Loaded.
  if (store.Count() < 1) {
    std::fprintf(stderr, "Error: %s holds no subtitle\n", LocalPath(name).c_str());
    return kExitBadInput;
  }
  return std::nullopt;
}

}  // namespace

// A is loaded through EditedStream, whose store is also the one joined and written; B gets a store
// of its own that lives only for this call. The argument checks come before either load, so a
// usage error is reported without reading a stream.
int RunJoin(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Write A's subtitles, then B's, to OUT in A's format (the two parts of a film on two\n"
      "discs, say). With --gap, B's first subtitle starts TIME after A's last one ends and\n"
      "the rest of B keeps its distance to it; without it, B keeps its own times, which\n"
      "must not start before A's last subtitle ends. Both streams are DVD subtitles (SUP,\n"
      "VobSub, Matroska) or both Blu-ray PGS on one frame; OUT takes A's palette. Every\n"
      "subtitle keeps its bytes, B's with their times moved. TIME is hh:mm:ss.fff,\n"
      "mm:ss.fff, seconds (1.5) or milliseconds (400ms).");
  parser.addPositionalArgument("A", "first stream");
  parser.addPositionalArgument("B", "second stream (FILE.mkv#N names a Matroska track)");
  EditedStream edited(parser, false, "A");
  const QCommandLineOption gapOpt("gap", "Start B this long after A's last subtitle ends.", "TIME");
  parser.addOption(gapOpt);
  const QString usage =
      QString("Usage: tivrano-cli join A B %1 [--gap TIME]\n").arg(kEditOutputUsage);
  if (auto stop = ParseCommandLine(parser, "join", args, usage, {"A", "B"})) return *stop;
  const QStringList pos = parser.positionalArguments();
  if (auto stop = edited.CheckOptions(pos[0], usage)) return *stop;
  // CheckOptions is given A's name only, so B has to be compared with OUT here, before anything
  // could be written over it.
  if (edited.WritesOver(pos[1])) return UsageError(usage, "OUT is B itself: write another file");
  // No value is not the same as a gap of zero: without one B keeps its own times, with one B is
  // moved to follow A's last subtitle.
  std::optional<int64_t> gap;
  if (parser.isSet(gapOpt)) {
    gap = ParseTimeArgument(LocalPath(parser.value(gapOpt)), false);
    if (!gap) return UsageError(usage, "--gap needs a time such as 2 or 00:00:01.500");
  }
  if (auto stop = edited.Load()) return *stop;
  SubtitleStore second;
  InputInfo secondInfo;
  if (auto stop = LoadSecond(pos[1], second, secondInfo)) return *stop;
  const InputInfo& first = edited.input();
  // The palettes are compared only when both streams brought one. A difference is a warning and
  // does not stop the join.
  if (first.hasPalette && secondInfo.hasPalette && first.palette != secondInfo.palette)
    std::fprintf(stderr, "Warning: B's palette differs from A's; OUT takes A's\n");
  // A's store is changed in place, which is why Write below needs no argument. B's store is given
  // away here and must not be read afterwards.
  const StreamEditResult r = JoinStreams(edited.store(), std::move(second), gap);
  if (!r.ok) {
    PrintLines(stderr, r.error + "\r\n");
    return kExitBadInput;
  }
  return edited.Write();
}

}  // namespace tivrano::cli
