// tivrano-cli move: subtitles moved in their frame, or the frame cropped, and the stream saved.

#include <QCommandLineParser>

#include <cstdio>
#include <optional>

#include "cli/cli.h"
#include "cli/edit_command.h"
#include "edit/placement.h"

namespace tivrano::cli {

namespace {

// "12,-4": `count` integers separated by commas.
std::optional<std::vector<int>> ParseIntegers(const QString& text, int count) {
  // An empty text still splits into one empty part, and a trailing comma adds one, so "12,-4," has
  // three parts and is refused where two are wanted.
  const QStringList parts = text.split(',');
  if (parts.size() != count) return std::nullopt;
  std::vector<int> out;
  for (const QString& p : parts) {
    bool ok = false;
    // Trimming lets "12, -4" through. toInt clears ok for an empty part, a fraction or a number
    // too large for int, so no partly read list gets out.
    const int v = p.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

// The frame the subtitles are placed in: a PGS stream's own; for a DVD one the frame --frame
// names, else the one FILE's index gives (a cropped one too), else the one its pictures call
// for.
PlacementFrame FrameOf(const SubtitleStore& store, const QString& frame, const InputInfo& input) {
  // A PGS stream that states its size ignores --frame altogether. One whose size is zero falls
  // through to the choices made for a DVD stream.
  if (!store.IsDvd() && store.frame.width > 0 && store.frame.height > 0)
    return {store.frame.width, store.frame.height};
  // The index's size is returned as it stands, without going through FrameSize, so a cropped size
  // such as 720 x 400 is kept exactly. A frame named with --frame skips this line and overrules
  // the index.
  if (frame == "auto" && input.width > 0 && input.height > 0) return {input.width, input.height};
  const FrameSize size = FrameFor(frame, StreamExtent(store), input);
  return {FrameWidthOf(size), FrameHeightOf(size)};
}

// Zero takes the plural, as in "0 subtitles".
std::string Plural(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Checks every option first, then loads the stream, changes the places in the loaded store and
// writes last. A bad option therefore ends the command before FILE is loaded, and a refused
// placement ends it before the write.
int RunMove(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Move the subtitles of FILE in their frame and save the stream as OUT, in FILE's format.\n"
      "Exactly one of --by, --to, --center, --into-picture and --crop. Only the bytes that hold\n"
      "a place change: a DVD subtitle's display area, a PGS display set's object places and\n"
      "windows. A picture never leaves the frame: one that would is kept at its edge, and the\n"
      "count of those is printed. A PGS stream's frame is its own; a DVD stream's is the one\n"
      "--frame gives.");
  parser.addPositionalArgument("FILE", "subtitle stream to move (.sup, .idx/.sub, .mkv)");
  // Comes before ParseCommandLine because the parser must know the output and --subtitles options
  // by then, and they are not added in this function.
  EditedStream edited(parser, true);
  const QCommandLineOption byOpt("by", "Move each subtitle DX pixels right and DY down.", "DX,DY");
  const QCommandLineOption toOpt("to", "Put each subtitle's top left corner at X,Y.", "X,Y");
  const QCommandLineOption centerOpt(
      "center", "Centre each subtitle horizontally in the frame; its rows stay.");
  const QCommandLineOption pictureOpt(
      "into-picture",
      "Keep the subtitles inside the picture of a letterboxed film of aspect ratio RATIO "
      "(2.35, 2.35:1, 16:9): the picture is frame width / RATIO high, centred in the frame, and "
      "a subtitle above or below it moves down or up into it.",
      "RATIO");
  const QCommandLineOption cropOpt(
      "crop",
      "Crop the frame to the rectangle at X,Y of W x H: the frame becomes W x H and every "
      "subtitle moves by -X,-Y. A DVD subtitle loses its rows outside the new frame (an odd "
      "count off the top one more, so that its fields stay in order); what still reaches past "
      "it (columns, a PGS object) is moved back in.",
      "X,Y,W,H");
  const QCommandLineOption frameOpt = FrameOption();
  parser.addOptions({byOpt, toOpt, centerOpt, pictureOpt, cropOpt, frameOpt});
  const QString usage = QString(
                            "Usage: tivrano-cli move FILE %1 (--by DX,DY | --to X,Y | --center | "
                            "--into-picture RATIO | --crop X,Y,W,H) %2 %3\n")
                            .arg(kEditOutputUsage, kSubtitlesUsage, kFrameUsage);
  // Has to run before positionalArguments()[0] is read on the next line, which needs a FILE to be
  // there.
  if (auto stop = ParseCommandLine(parser, "move", args, usage, {"FILE"})) return *stop;
  if (auto stop = edited.CheckOptions(parser.positionalArguments()[0], usage)) return *stop;
  if (!ValidFrameValue(parser.value(frameOpt)))
    return UsageError(usage, "--frame needs 576, 480, 720, 1080 or auto");
  int ways = 0;
  // The chain of branches below depends on exactly one being set: it takes the first match, and
  // its last else assumes --crop. Giving --by with --center counts 2 and giving none counts 0;
  // both are refused.
  for (const auto* o : {&byOpt, &toOpt, &centerOpt, &pictureOpt, &cropOpt})
    ways += parser.isSet(*o) ? 1 : 0;
  if (ways != 1)
    return UsageError(usage, "give exactly one of --by, --to, --center, --into-picture, --crop");
  // CropFrame is given no selection, so a range could have no effect on it.
  if (parser.isSet(cropOpt) && edited.ranged())
    return UsageError(usage, "--crop changes the frame of every subtitle: no --subtitles");

  MoveRequest move;
  // Stays empty for the four kinds of move. Whether it holds a value later decides which placement
  // function runs and which frame size is saved.
  std::optional<CropRequest> crop;
  if (parser.isSet(byOpt)) {
    const auto v = ParseIntegers(parser.value(byOpt), 2);
    if (!v) return UsageError(usage, "--by needs two numbers such as 0,-40");
    move.kind = MoveRequest::Kind::By;
    move.dx = (*v)[0];
    move.dy = (*v)[1];
  } else if (parser.isSet(toOpt)) {
    const auto v = ParseIntegers(parser.value(toOpt), 2);
    // Places are counted from the frame's corner, so negatives are refused here, while --by
    // accepts them as a direction.
    if (!v || (*v)[0] < 0 || (*v)[1] < 0)
      return UsageError(usage, "--to needs two numbers from 0 such as 100,480");
    move.kind = MoveRequest::Kind::To;
    move.x = (*v)[0];
    move.y = (*v)[1];
  } else if (parser.isSet(centerOpt)) {
    move.kind = MoveRequest::Kind::Center;
  } else if (parser.isSet(pictureOpt)) {
    const auto ratio = ParseAspectRatio(parser.value(pictureOpt).toStdString());
    if (!ratio) return UsageError(usage, "--into-picture needs a ratio of 1 or more such as 2.35");
    move.kind = MoveRequest::Kind::IntoPicture;
    move.ratio = *ratio;
  } else {
    // X and Y may be 0, but width and height must be at least 1. Whether the rectangle fits the
    // frame cannot be tested yet, because the frame is known only after the load.
    const auto v = ParseIntegers(parser.value(cropOpt), 4);
    if (!v || (*v)[0] < 0 || (*v)[1] < 0 || (*v)[2] <= 0 || (*v)[3] <= 0)
      return UsageError(usage, "--crop needs X,Y,W,H such as 0,140,1920,800");
    crop = CropRequest{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
  }

  if (auto stop = edited.Load()) return *stop;
  SubtitleStore& store = edited.store();
  // Must follow Load, which supplies both the store and the input's details that the choice of
  // frame depends on.
  const PlacementFrame frame = FrameOf(store, parser.value(frameOpt), edited.input());
  // Either call edits the store in place. With a crop, move keeps its defaults and is not passed
  // on.
  const PlacementResult placed =
      crop ? CropFrame(store, *crop, frame) : MoveSubtitles(store, edited.selection(), move, frame);
  if (!placed.ok) {
    std::fprintf(stderr, "Error: %s; nothing was written\n", placed.error.c_str());
    return kExitBadInput;
  }
  std::string said = Plural(placed.moved, "subtitle", "subtitles") + " moved";
  // Cuts are mentioned only when there are some, the clamped count each time: "12 subtitles moved,
  // 0 clamped at the frame's edge".
  if (placed.cut > 0) said += ", " + std::to_string(placed.cut) + " cut to the frame";
  said += ", " + std::to_string(placed.clamped) + " clamped at the frame's edge";
  std::printf("%s\n", said.c_str());
  if (crop) {
    // The places are now relative to the new frame, so its size must be saved with them: cropping
    // 1920 x 1080 by 0,140,1920,800 saves 1920 x 800. A plain move saves the frame it was worked
    // out in.
    edited.SetFrame(crop->width, crop->height);
  } else {
    edited.SetFrame(frame.width, frame.height);
  }
  return edited.Write();
}

}  // namespace tivrano::cli
