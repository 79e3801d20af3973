// tivrano-cli render: the view of one subtitle as the window shows it (frame, background,
// subtitle), written as a PNG.

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

#include "cli/cli.h"
#include "container/subtitle_files.h"
#include "imaging/picture_file.h"
#include "imaging/png_file.h"
#include "platform/file_helpers.h"
#include "render/view.h"
#include "stream/loader.h"

namespace tivrano::cli {

// Draws one subtitle into the canvas of a view context and saves that canvas as a PNG. The context
// is shared by all steps: the background and palette go in first, the load draws the first
// subtitle through it, then the frame size is set and the wanted subtitle is drawn. That order
// matters, because the automatic frame size depends on the loaded pictures. Every failure before
// the last step returns without writing the PNG.
int RunRender(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Draw subtitle N (from 1) of FILE as the window shows it: the whole frame, the checker\n"
      "or a background picture stretched over it, and the subtitle blended at its position\n"
      "with its own colours and opacities. Without --palette the start-up palette is used.");
  parser.addPositionalArgument("FILE", "SUP file");
  parser.addPositionalArgument("N", "subtitle number, from 1");
  const QCommandLineOption outOpt = OutputOption("PNG file to write.", "OUT.png");
  const QCommandLineOption frameOpt = FrameOption();
  const QCommandLineOption backOpt(
      "background", "Picture (BMP, GIF, JPEG, PNG) instead of the checker.", "PICTURE");
  const QCommandLineOption paletteOpt = PaletteOption();
  parser.addOptions({outOpt, frameOpt, backOpt, paletteOpt});
  const QString usage = QString(
                            "Usage: tivrano-cli render FILE N -o OUT.png %1 [--background PICTURE] "
                            "[--palette FILE]\n")
                            .arg(kFrameUsage);
  if (auto stop = ParseCommandLine(parser, "render", args, usage, {"FILE", "N"})) return *stop;
  const QStringList pos = parser.positionalArguments();
  bool ok = false;
  const int number = pos[1].toInt(&ok);
  // Numbers start at 1 while the store counts from 0, so 0 is refused here before it could become
  // index -1 below.
  if (!ok || number < 1) return UsageError(usage, "N is a subtitle number from 1");
  if (!parser.isSet(outOpt) || parser.value(outOpt).isEmpty())
    return UsageError(usage, "missing -o OUT.png");
  const QString frame = parser.value(frameOpt);
  if (!ValidFrameValue(frame)) return UsageError(usage, "--frame is 576, 480, 720, 1080 or auto");

  CliInteraction ui;
  Interaction& say = ui;
  ViewContext ctx;
  if (parser.isSet(backOpt)) {
    ctx.frame.pictureBackground = true;
    ctx.frame.graphFile = LocalPath(parser.value(backOpt));
    if (!FileExists(ctx.frame.graphFile)) {
      say.Message("Select a valid graphics file first");
      return kExitBadInput;
    }
    // The window would show black for a picture it cannot read; here that is an error.
    ArgbImage probe;
    // Only the result of this read is used. The decoded pixels are dropped, and the context keeps
    // just the file name.
    const PictureFileError error = ReadPictureFile(ctx.frame.graphFile, probe);
    if (error != PictureFileError::None) {
      std::fprintf(stderr, "tivrano-cli: cannot read the background picture %s: %s\n",
                   ctx.frame.graphFile.c_str(), PictureFileErrorText(error).c_str());
      return kExitBadInput;
    }
  }
  // The palette must be in the context before the load, which already draws the first subtitle
  // with it.
  if (parser.isSet(paletteOpt) && !ApplyPaletteFile(parser.value(paletteOpt), ctx.palette, ui)) {
    return kExitBadInput;
  }

  // The load shows the first subtitle, as in the window, then subtitle N is shown.
  const std::string path = LocalPath(pos[0]);
  SubtitleStore store;
  bool firstShown = false;
  // The hook is given ctx and the address of firstShown, so both must stay alive until the load is
  // done.
  LoadHooks hooks = ShowFirstThroughView(ctx, path, &firstShown);
  hooks.otherKinds = true;
  InputChoice choice;
  // Without this the load could replace the colours just read from the palette file, since it is
  // given a pointer to them.
  choice.keepPalette = parser.isSet(paletteOpt);
  InputInfo input;
  if (!LoadPrimaryFile(pos[0], choice, store, ui, hooks, &ctx.palette, &input).Loaded())
    return kExitBadInput;
  const int32_t i = number - 1;
  // Catches a number past the end: with 10 subtitles, number 11 gives index 10, which the store
  // does not have.
  if (!store.Has(i)) {
    std::fprintf(stderr, "tivrano-cli: %s holds %d subtitle(s); there is no subtitle %d\n",
                 path.c_str(), store.Count(), number);
    return kExitBadInput;
  }
  // A load can succeed although its first subtitle could not be drawn. That matters only if
  // subtitle 1 is the one asked for; any other is still tried.
  if (i == 0 && !firstShown) return kExitBadInput;  // the load has said so already
  ctx.frame.size = FrameFor(frame, StreamExtent(store), input);
  // Subtitle 1 is drawn again too, because the load drew it before the frame size was set on the
  // line above.
  if (!ShowStoreSubtitle(ctx, store, i, path)) {
    say.Message(kMsgConvertError);
    return kExitBadInput;
  }
  // The range stops before its end, so i to i + 1 measures just the subtitle drawn. This only
  // warns; the picture is saved all the same.
  WarnOffFrame(MeasureOffFrame(store, ctx.frame.size, i, i + 1), ctx.frame.size);

  const std::string outPath = LocalPath(parser.value(outOpt));
  const WriteOutcome saved = WritePngFile(outPath, ctx.canvas);
  if (!saved) {
    std::fprintf(stderr, "tivrano-cli: cannot write %s: %s\n", outPath.c_str(),
                 saved.reason.c_str());
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace tivrano::cli
