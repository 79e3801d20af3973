// tivrano-cli convert: one stream from one container into another, the formats chosen by
// the names' extensions.

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "cli/cli.h"
#include "cli/text_options.h"
#include "container/bdn_timecode.h"
#include "container/subtitle_files.h"
#include "convert/converted_stream.h"
#include "convert/text_to_pgs.h"
#include "pgs/pgs_format.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "text/text_subtitles.h"

namespace tivrano::cli {

namespace {

// --to dvd and --to pgs: the stream converted and read back, so that every writer of its kind
// takes it; a DVD one's palette goes with it.
bool Converted(SubtitleStore& store, Palette& palette, const ConversionChoice& choice) {
  // ConvertStream's result is held apart and checked first, so on failure this function assigns
  // nothing to store or palette and the caller ends with kExitBadInput.
  ConvertedStream converted = ConvertStream(store, palette, choice);
  if (!converted.ok) {
    PrintLines(stderr, converted.error);
    return false;
  }
  // Stream and palette are replaced together: the colours of the new stream are meant for its own
  // palette, and RunConvert later hands palette.Colors to the writer along with store.
  store = std::move(converted.store);
  palette = converted.palette;
  return true;
}

// --threshold ALPHA[,LIGHT[,DARK]], each 0..255; those left out keep their defaults, DARK
// lowered to LIGHT when only LIGHT is given below it.
std::optional<ReductionThresholds> ThresholdsOf(const QString& value) {
  // split keeps empty parts, so "80,,160" has three parts and fails at the empty one, and an empty
  // value is one empty part and fails too. Leaving a number out works only from the right: "80" or
  // "80,210".
  const QStringList parts = value.split(',');
  if (parts.size() > 3) return std::nullopt;
  ReductionThresholds t;
  // Same order as the numbers in the argument, so part i lands in field i. The limit of three
  // parts above is what keeps the index inside this array.
  uint8_t* const fields[] = {&t.alpha, &t.lightFrom, &t.darkBelow};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    const int v = parts[i].trimmed().toInt(&ok);
    // The range has to be checked before the cast below, which would wrap 256 to 0 without a word.
    if (!ok || v < 0 || v > 255) return std::nullopt;
    *fields[i] = static_cast<uint8_t>(v);
  }
  // With "80,120" the default DARK of 160 would lie above LIGHT and be refused below, though the
  // user never gave it; it becomes 120 instead. A DARK given by the user is not adjusted, so
  // "80,120,160" is rejected.
  if (parts.size() == 2) t.darkBelow = std::min(t.darkBelow, t.lightFrom);
  if (t.darkBelow > t.lightFrom) return std::nullopt;
  return t;
}

// --to pgs: a DVD input is drawn on its index's frame, else the one its pictures call for.
PgsTarget PgsTargetOf(const SubtitleStore& store, const QString& frame, bool letterbox,
                      const InputInfo& info, uint8_t rate) {
  PgsTarget target;
  // RunConvert has already passed frame through ValidFrameValue, so the fallback is for "auto",
  // which names no line count: the output is then drawn for 1080 lines.
  const FrameSize size = FrameSizeFromLines(frame.toStdString()).value_or(FrameSize::HD1080);
  target.frame = {FrameWidthOf(size), FrameHeightOf(size)};
  target.aspect = letterbox ? DvdAspect::Letterbox : DvdAspect::Anamorphic;
  // Asked with "auto" and not with the user's --frame, because that option names the frame to
  // convert to, while this one is the frame the input's pictures were made for. It must be taken
  // from the store before conversion, as the extent changes once the pictures are scaled.
  const FrameSize source = FrameFor("auto", StreamExtent(store), info);
  target.sourceFrame = {FrameWidthOf(source), FrameHeightOf(source)};
  target.rateCode = rate;
  return target;
}

// A text IN (SRT, WebVTT, ASS) drawn into a PGS stream at frame and read into store; what
// was left out and the fonts that fell back are told as warnings.
bool LoadTextInput(const QString& in, const std::string& encoding, const TextStyle& style,
                   FrameDimensions frame, uint8_t rate, SubtitleStore& store) {
  // Three steps, each ending the load on failure: read the text, draw it as a PGS stream in
  // memory, then load that stream as if it had come from a file. After this the store holds
  // pictures, and the rest of RunConvert treats them like those of any other input.
  TextReadResult read;
  if (!ReadTextInput(in, encoding, read)) return false;
  TextConversion drawn = ConvertTextToPgs(read.subtitles, style, frame, rate);
  // Printed before the result is checked, so a failed drawing still shows what was left out or
  // which fonts were replaced.
  for (const std::string& w : drawn.warnings) std::fprintf(stderr, "Warning: %s\n", w.c_str());
  if (!drawn.ok) {
    PrintLines(stderr, drawn.error);
    return false;
  }
  ScriptedInteraction quiet;  // our own stream: nothing to say of it but a failure
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  // The drawn stream is PGS and not DVD, so the loader has to be told to accept other kinds.
  hooks.otherKinds = true;
  // drawn.sup is moved away here; nothing after this line may use it.
  if (!LoadPrimaryImage(std::move(drawn.sup), store, quiet, hooks).Loaded()) {
    std::fprintf(stderr, "Error: the drawn subtitles could not be read back\n");
    return false;
  }
  return true;
}

}  // namespace

// Works in three stages: check every option, load IN, then convert and write. All usage errors
// come before the palette file or the stream is loaded, so a wrong option costs no load and leaves
// no output. The option checks depend on their order, since toPgs, toDvd and pgs.pgs are built up
// step by step and later checks rely on what earlier ones have ruled out.
int RunConvert(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Read IN and write its subtitles to OUT, each in the format its extension names:\n"
      ".sup (SUP), .idx or .sub (a VobSub pair, both files written), .mkv (Matroska, through\n"
      "mkvtoolnix; IN may name its track as FILE.mkv#N). The SPUs are copied; only their\n"
      "delays change unit between SUP (1000 ticks) and VobSub (1024). A VobSub output takes\n"
      "its palette from --palette, else from IN's index, else the start-up palette; its size\n"
      "from --frame, else from IN's index, else the frame the pictures call for.\n"
      "With --format pgs, OUT (.sup or .mkv) is Blu-ray PGS: each subtitle's picture and\n"
      "times as they are, its colours through the BT.601 matrix (BT.709 above 576 lines).\n"
      "--to dvd converts instead: every picture scaled to the DVD frame (--frame 576, the\n"
      "default, or 480; --aspect 16:9 anamorphic, the default, or 4:3 letterbox) and reduced\n"
      "to one 16-colour palette with four colours a subtitle; times and forced flags kept.\n"
      "A .sup OUT gets that palette beside it, in OUT's name ending in .pal.\n"
      "--threshold ALPHA[,LIGHT[,DARK]] reduces by the classic thresholds instead of by\n"
      "clustering the colours: a pixel of alpha below ALPHA is transparent, the others are\n"
      "the fill at or above luma LIGHT, the outline below DARK, the anti-alias shade between\n"
      "(0 to 255; defaults 80,210,160).\n"
      "Every DVD picture starts on an even line and has an even height; --full-frame makes\n"
      "each the whole frame, transparent around the subtitle, as some players need.\n"
      "--to pgs converts to Blu-ray PGS (OUT .sup or .mkv): every picture scaled to --frame\n"
      "1080 (the default), 720, 576 or 480 (a DVD one placed by --aspect), its colours\n"
      "smoothed at the edges into at most 255 entries; times and forced flags kept.\n"
      ".xml (BDN XML) writes each subtitle's picture as a PNG beside it (OUT_0001.png, ...),\n"
      "timed in frames of --fps, else of IN's rate (25 for 576 lines, 29.97 drop-frame for\n"
      "480, else 23.976). An .xml IN (BDN XML) is read as the Blu-ray PGS stream its PNGs\n"
      "make, timed by its timecodes.\n"
      "A text IN (.srt, .vtt, .ass, .ssa) is drawn by libass and needs --to dvd or pgs: each\n"
      "stretch of its time line that shows text one subtitle, exact to the millisecond. Its\n"
      "text is UTF-8 or UTF-16 with a byte order mark, else --encoding names it (cp1252, ...).\n"
      "SRT and WebVTT take the style of --font (DejaVu Sans), --size (5), --outline (0.3) and\n"
      "--margin (5, from the bottom), the sizes in per cent of the frame's height; ASS keeps\n"
      "its own. For DVD the text is drawn at 1080 lines, then converted as --to dvd does.");
  parser.addPositionalArgument("IN", "stream to read");
  parser.addPositionalArgument("OUT", "file to write");
  const QCommandLineOption trackOpt = TrackOption("IN");
  const QCommandLineOption langOpt(
      "lang", "Language id of a VobSub or Matroska output (default: IN's, else en).", "LANG");
  const QCommandLineOption muxOpt(
      "mux-into", "Matroska output: a copy of VIDEO with the subtitles as a new track.", "VIDEO");
  const QCommandLineOption paletteOpt = PaletteOption();
  const QCommandLineOption frameOpt = FrameOption();
  const QCommandLineOption formatOpt("format", "pgs: write Blu-ray PGS.", "FORMAT");
  const QCommandLineOption fpsOpt(
      "fps",
      "Frame rate PGS output names: 23.976, 24, 25, 29.97, 50 or 59.94 "
      "(default: IN's, else 23.976). BDN XML output counts its timecodes in frames of "
      "RATE, also 30 or 60.",
      "RATE");
  const QCommandLineOption toOpt("to", "Convert the pictures to another kind: dvd or pgs.", "KIND");
  const QCommandLineOption aspectOpt(
      "aspect", "--to dvd or pgs: 16:9 (anamorphic, the default) or 4:3 (letterbox).", "RATIO");
  const QCommandLineOption thresholdOpt(
      "threshold",
      "--to dvd: reduce by alpha and luma thresholds, ALPHA[,LIGHT[,DARK]] (default 80,210,160).",
      "ALPHA[,LIGHT[,DARK]]");
  const QCommandLineOption fullFrameOpt(
      "full-frame", "--to dvd: every picture the whole frame, transparent around the subtitle.");
  const TextInputOptions textOpts;
  parser.addOptions({trackOpt, langOpt, muxOpt, paletteOpt, frameOpt, formatOpt, fpsOpt, toOpt,
                     aspectOpt, thresholdOpt, fullFrameOpt});
  parser.addOptions(textOpts.All());
  const QString usage =
      QString(
          "Usage: tivrano-cli convert IN OUT [--track N] [--lang LANG] [--mux-into VIDEO.mkv] "
          "[--palette FILE] %1 [--format pgs] [--fps RATE] [--to dvd [--aspect 16:9|4:3] "
          "[--threshold ALPHA[,LIGHT[,DARK]]] [--full-frame]] [--to pgs [--aspect 16:9|4:3]] "
          "[--encoding NAME] [--font FAMILY] [--size %%] [--outline %%] [--margin %%]\n")
          .arg(kFrameUsage);
  // The value is the exit status, which is 0 after --help, so it is returned as it is. Going on
  // means both IN and OUT are there, which makes pos[0] and pos[1] below valid.
  if (auto stop = ParseCommandLine(parser, "convert", args, usage, {"IN", "OUT"})) return *stop;
  const QStringList pos = parser.positionalArguments();
  InputChoice choice;
  int code = kExitOk;
  if (!ReadTrackOption(parser, trackOpt, usage, choice, &code)) return code;
  const QString out = pos[1];
  if (parser.isSet(muxOpt) && !FormatOf(LocalPath(out)).muxes) {
    return UsageError(usage, "--mux-into needs an OUT ending in .mkv");
  }
  if (parser.isSet(langOpt) && !ValidLanguageId(LocalPath(parser.value(langOpt)))) {
    return UsageError(usage, "--lang needs a language id such as en or de");
  }
  const QString frame = parser.value(frameOpt);
  if (!ValidFrameValue(frame)) return UsageError(usage, "--frame is 576, 480, 720, 1080 or auto");
  PgsOutputChoice pgs;
  const bool bdn = FormatOf(LocalPath(out)).drawsAnyKind;  // BDN XML: timed in frames
  if (parser.isSet(formatOpt)) {
    if (parser.value(formatOpt) != "pgs") return UsageError(usage, "--format is pgs");
    pgs.pgs = true;
  }
  const bool toPgs = parser.isSet(toOpt) && parser.value(toOpt) == "pgs";
  // Has to come before the next line, which sets pgs.pgs for --to pgs as well; checked afterwards,
  // every --to pgs would look like a conflict with --format pgs.
  if (toPgs && pgs.pgs) return UsageError(usage, "--to pgs and --format pgs exclude each other");
  pgs.pgs = pgs.pgs || toPgs;
  if (parser.isSet(fpsOpt)) {
    // Looked up for both outputs but required only for PGS. BDN XML also takes rates such as 30,
    // which the PGS help does not list; the rate byte then falls back to 0, and the option's text
    // itself goes to WriteOutputFile for the timecodes.
    const auto rate = PgsRateCode(parser.value(fpsOpt).toUtf8().constData());
    if (bdn) {
      if (!BdnRateOf(LocalPath(parser.value(fpsOpt)), false))
        return UsageError(usage, "--fps is 23.976, 24, 25, 29.97, 30, 50, 59.94 or 60");
    } else if (!pgs.pgs) {
      return UsageError(usage, "--fps needs --format pgs");
    }
    if (!bdn && !rate) return UsageError(usage, "--fps is 23.976, 24, 25, 29.97, 50 or 59.94");
    pgs.rate = rate.value_or(0);
  }
  // pgs.pgs is set by either option here, so toPgs picks the message that names the one the user
  // typed.
  if (pgs.pgs && !FormatOf(LocalPath(out)).packetStream && !FormatOf(LocalPath(out)).muxes) {
    return UsageError(usage, toPgs ? "--to pgs needs an OUT ending in .sup or .mkv"
                                   : "--format pgs needs an OUT ending in .sup or .mkv");
  }
  // True at first for any --to value other than pgs, such as "--to hd"; the next line turns those
  // away, so from there on toDvd means exactly dvd.
  const bool toDvd = parser.isSet(toOpt) && !toPgs;
  if (toDvd && parser.value(toOpt) != "dvd") return UsageError(usage, "--to takes dvd or pgs");
  // The default "auto" passes because the option was not set, and dvdSize below makes it 576. An
  // explicit "--frame auto" is refused, like 720 and 1080.
  if (toDvd && frame != "576" && frame != "480" && parser.isSet(frameOpt)) {
    return UsageError(usage, "--to dvd takes --frame 576 or 480");
  }
  // The default is filled in here and not in the option, so that isSet still tells whether the
  // user gave --aspect, which is an error without --to.
  const QString aspect = parser.isSet(aspectOpt) ? parser.value(aspectOpt) : "16:9";
  if (aspect != "16:9" && aspect != "4:3") return UsageError(usage, "--aspect is 16:9 or 4:3");
  if (parser.isSet(aspectOpt) && !toDvd && !toPgs)
    return UsageError(usage, "--aspect needs --to dvd or pgs");
  if (toDvd && pgs.pgs) return UsageError(usage, "--to dvd and --format pgs exclude each other");
  DvdTarget target;
  if (parser.isSet(fullFrameOpt) && !toDvd) return UsageError(usage, "--full-frame needs --to dvd");
  target.fullFrame = parser.isSet(fullFrameOpt);
  if (parser.isSet(thresholdOpt)) {
    if (!toDvd) return UsageError(usage, "--threshold needs --to dvd");
    // An empty result means a malformed value here, as the option was given. Without --threshold
    // the field stays as DvdTarget sets it and the colours are clustered.
    target.thresholds = ThresholdsOf(parser.value(thresholdOpt));
    if (!target.thresholds) {
      return UsageError(usage,
                        "--threshold is ALPHA[,LIGHT[,DARK]], each 0 to 255, DARK at most LIGHT");
    }
  }

  // Decided by IN's name alone, before anything is loaded, because the checks of the text options
  // below need it.
  const bool textIn = TextFormatOfPath(LocalPath(pos[0])).has_value();
  TextStyle style;
  std::string encoding;
  if (auto error = textOpts.Read(parser, textIn, style, encoding)) return UsageError(usage, *error);
  if (textIn && !toDvd && !toPgs) return UsageError(usage, "a text IN needs --to dvd or pgs");

  CliInteraction ui;
  // Palettes by rising priority: the start-up one, then that of IN's index, then --palette. The
  // file is applied before the load, so keepPalette is needed to stop the index's palette from
  // replacing it.
  Palette palette = Palette::Startup();
  if (parser.isSet(paletteOpt)) {
    if (!ApplyPaletteFile(parser.value(paletteOpt), palette, ui)) return kExitBadInput;
    choice.keepPalette = true;
  }
  SubtitleStore store;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.otherKinds = true;  // a .sup of another kind is copied as it is
  InputInfo info;
  if (textIn) {
    // --to pgs draws straight at the output frame, so "--frame 720" gives 720 lines and no second
    // scaling. For DVD, "--frame 480" still draws at 1080 lines and leaves the reduction to the
    // conversion below.
    const FrameSize drawn =
        toPgs ? FrameSizeFromLines(frame.toStdString()).value_or(FrameSize::HD1080)
              : FrameSize::HD1080;
    // A rate of 0 means --fps was not given. The drawing gets a definite rate code, as text has no
    // rate of its own to fall back on.
    const uint8_t rate = pgs.rate ? pgs.rate : PgsRateCode("23.976").value_or(0x10);
    if (!LoadTextInput(pos[0], encoding, style, {FrameWidthOf(drawn), FrameHeightOf(drawn)}, rate,
                       store)) {
      return kExitBadInput;
    }
  } else if (!LoadPrimaryFile(pos[0], choice, store, ui, hooks, &palette, &info).Loaded()) {
    return kExitBadInput;
  }
  // Anything but "480" gives 576, which covers the default "auto". Worked out for every run, but
  // only a DVD conversion uses it.
  const FrameSize dvdSize = frame == "480" ? FrameSize::SD480 : FrameSize::SD576;
  target.frame = {FrameWidthOf(dvdSize), FrameHeightOf(dvdSize)};
  target.aspect = aspect == "4:3" ? DvdAspect::Letterbox : DvdAspect::Anamorphic;
  if (toDvd || (toPgs && !textIn)) {  // text is drawn at the PGS frame already
    ConversionChoice conversion;
    conversion.kind = toDvd ? ConversionKind::Dvd : ConversionKind::Pgs;
    conversion.dvd = target;
    if (toPgs) conversion.pgs = PgsTargetOf(store, frame, aspect == "4:3", info, pgs.rate);
    if (!Converted(store, palette, conversion)) return kExitBadInput;
  }
  // Tested after the conversion, since it is the kind of the resulting store that counts: a
  // Blu-ray stream going to .idx stops here, but with --to dvd the store is DVD by now and passes.
  if (!store.IsDvd() && !FormatOf(LocalPath(out)).packetStream && !pgs.pgs && !bdn) {
    // Its pictures would have to be scaled and reduced to four colours first (a PGS track,
    // --format pgs, and BDN XML take them as they are).
    const char* kind = store.kind == StreamKind::Pgs ? "a Blu-ray PGS" : "an HD-DVD SUP";
    std::fprintf(stderr,
                 "Error: %s is %s stream: it converts to a .sup only, which keeps it as it "
                 "is; VobSub and Matroska output need a DVD stream (--to dvd makes one; --format "
                 "pgs writes a PGS track into Matroska)\n",
                 LocalPath(pos[0]).c_str(), kind);
    return kExitBadInput;
  }
  // A DVD conversion names the frame its pictures were scaled to. Guessing from the extent could
  // pick another one, for example when the subtitles fill only a small part of the picture.
  const FrameSize size = toDvd ? dvdSize : FrameFor(frame, StreamExtent(store), info);
  // The input's own language unless told otherwise.
  std::string lang = parser.isSet(langOpt) ? LocalPath(parser.value(langOpt)) : info.lang;
  // A --lang value was checked above, so this catches an input whose language is missing or not a
  // valid id.
  if (!ValidLanguageId(lang)) lang = "en";
  // A converted DVD stream in a .sup gets its palette beside it.
  return WriteOutputFile(store, out, palette.Colors, size, lang, parser.value(muxOpt), pgs,
                         bdn ? LocalPath(parser.value(fpsOpt)) : std::string(), toDvd || toPgs);
}

}  // namespace tivrano::cli
