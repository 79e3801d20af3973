// tivrano-cli recolor: "Set for all" (or "Set for actual" on one subtitle) with the values
// the pickers would show, then Save SUP.

#include <QCommandLineParser>

#include <cstdint>
#include <cstdio>

#include "cli/cli.h"
#include "container/subtitle_files.h"
#include "edit/assignment.h"
#include "stream/control_parser.h"
#include "stream/loader.h"

namespace tivrano::cli {

namespace {

// "1,2,3,F": four hexadecimal digits, one per pixel value 0..3.
bool ParseHexDigits(const QString& text, std::array<int, 4>& out) {
  // Empty parts count, so "1,2,,F" gets past the size test and fails in the loop, where the empty
  // part has no digit.
  const QStringList parts = text.split(',');
  if (parts.size() != 4) return false;
  for (int k = 0; k < 4; ++k) {
    const QString p = parts[k].trimmed();
    bool ok = false;
    const int v = p.toInt(&ok, 16);
    // The length test makes it one digit each: "F" gives 15, while "0F", "0x1" and "-1" are
    // refused although some of them would parse as base 16.
    if (!ok || p.size() != 1 || v < 0 || v > 15) return false;
    // Digits are stored as they are read, so after a false return out may be partly overwritten
    // and must not be used.
    out[static_cast<size_t>(k)] = v;
  }
  return true;
}

}  // namespace

// Checks the options, loads the stream, then changes either one subtitle or all of them in the
// store and writes the result. The two paths differ: all subtitles are changed only after the
// questions are accepted, while a single one is changed without asking, so --force matters only to
// the first.
int RunRecolor(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Give the four pixel values of every subtitle of FILE (or of subtitle N only) the palette\n"
      "entries C1..C4 and the opacities O1..O4, one hexadecimal digit each (0..F, pixel values\n"
      "0 to 3), and save the stream as OUT. Only the SET_COLOR and SET_CONTR parameter bytes\n"
      "change. A stream whose subtitles used several colours or opacities in a slot is refused\n"
      "with the window's warning unless --force is given. FILE and OUT may also be VobSub\n"
      "(.idx/.sub) or Matroska (.mkv) files, as for convert.");
  parser.addPositionalArgument("FILE", "SUP file to re-colour");
  const QCommandLineOption outOpt = OutputOption();
  const QCommandLineOption colorsOpt("colors", "Palette entries of pixel values 0..3.",
                                     "C1,C2,C3,C4");
  const QCommandLineOption alphasOpt("opacities", "Opacities of pixel values 0..3.", "O1,O2,O3,O4");
  const QCommandLineOption subOpt("subtitle", "Re-colour subtitle N (from 1) only.", "N");
  const QCommandLineOption forceOpt("force", "Go on where the window would warn.");
  const QCommandLineOption trackOpt = TrackOption("FILE");
  const QCommandLineOption langOpt("lang", "Language id of a VobSub or Matroska OUT.", "LANG",
                                   "en");
  const QCommandLineOption muxOpt(
      "mux-into", "Matroska OUT: a copy of VIDEO with the stream as a new track.", "VIDEO");
  parser.addOptions({outOpt, colorsOpt, alphasOpt, subOpt, forceOpt, trackOpt, langOpt, muxOpt});
  const QString usage =
      "Usage: tivrano-cli recolor FILE -o OUT --colors C1,C2,C3,C4 --opacities O1,O2,O3,O4 "
      "[--subtitle N] [--force] [--track N] [--lang LANG] [--mux-into VIDEO.mkv]\n";
  if (auto stop = ParseCommandLine(parser, "recolor", args, usage, {"FILE"})) return *stop;
  const QStringList pos = parser.positionalArguments();
  InputChoice choice;
  int code = kExitOk;
  if (!ReadTrackOption(parser, trackOpt, usage, choice, &code)) return code;
  // Not every output format can take the stream into a copy of a video, so the format is looked up
  // from OUT's name before anything is loaded.
  if (parser.isSet(muxOpt) && !FormatOf(LocalPath(parser.value(outOpt))).muxes) {
    return UsageError(usage, "--mux-into needs an OUT ending in .mkv");
  }
  // The option's default is "en", so this check also runs when --lang is not given.
  if (!ValidLanguageId(LocalPath(parser.value(langOpt)))) {
    return UsageError(usage, "--lang needs a language id such as en or de");
  }
  // An option given with an empty value counts as set, so both tests are needed.
  if (!parser.isSet(outOpt) || parser.value(outOpt).isEmpty())
    return UsageError(usage, "missing -o OUT");
  PickerValues pickers;
  // The condition also does the reading: ParseHexDigits fills pickers.colors on the way. The
  // opacities are read the same way below, and neither has a default, so both options are
  // required.
  if (!parser.isSet(colorsOpt) || !ParseHexDigits(parser.value(colorsOpt), pickers.colors)) {
    return UsageError(usage, "--colors needs four hexadecimal digits such as 0,1,2,3");
  }
  if (!parser.isSet(alphasOpt) || !ParseHexDigits(parser.value(alphasOpt), pickers.opacities)) {
    return UsageError(usage, "--opacities needs four hexadecimal digits such as 0,F,F,F");
  }
  // Wider than an index on purpose of range: 5000000000 still parses, and is then reported as a
  // subtitle the stream does not have. Zero stays only when --subtitle is absent.
  long long subtitle = 0;
  if (parser.isSet(subOpt)) {
    bool ok = false;
    subtitle = parser.value(subOpt).toLongLong(&ok);
    if (!ok || subtitle < 1) return UsageError(usage, "--subtitle needs a number from 1");
  }

  CliInteraction ui;
  // The load gets a pointer to this palette and can replace its colours; whatever it holds
  // afterwards is passed to the writer.
  Palette palette = Palette::Startup();
  const std::string file = LocalPath(pos[0]);
  SubtitleStore store;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  InputInfo input;
  if (!LoadPrimaryFile(pos[0], choice, store, ui, hooks, &palette, &input).Loaded())
    return kExitBadInput;
  // Worked out from the loaded pictures and the input's details, then used only when OUT is
  // written.
  const FrameSize size = FrameFor("auto", StreamExtent(store), input);
  // Ends the command for an empty stream before either kind of change, so neither has to deal with
  // a store without subtitles.
  if (store.Count() < 1) {
    std::fprintf(stderr, "Error: %s holds no subtitle\n", file.c_str());
    return kExitBadInput;
  }

  if (parser.isSet(subOpt)) {
    // A number past what an index holds names no subtitle (it once wrapped onto subtitle 1).
    const int32_t index = subtitle <= INT32_MAX ? static_cast<int32_t>(subtitle - 1) : -1;
    // Number 5 becomes index 4. A number past the range becomes -1, and on failure the message
    // prints the number as typed, not the index.
    if (!SetForActual(store, index, pickers)) {
      std::fprintf(stderr, "Error: no subtitle %lld; the stream has %d\n", subtitle, store.Count());
      return kExitBadInput;
    }
  } else {
    // The questions are printed; without --force they are answered with Cancel.
    ui.confirmAnswer = parser.isSet(forceOpt) ? MsgAnswer::Ok : MsgAnswer::Cancel;
    // The questions are built from the colours and opacities the store holds now, so they must
    // come before SetForAll overwrites them. A refusal returns without writing OUT.
    if (!ConfirmEach(ui, SetForAllQuestions(store))) return kExitBadInput;
    SetForAll(store, pickers);
  }

  return WriteOutputFile(store, parser.value(outOpt), palette.Colors, size,
                         LocalPath(parser.value(langOpt)), parser.value(muxOpt));
}

}  // namespace tivrano::cli
