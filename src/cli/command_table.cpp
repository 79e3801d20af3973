/*
 * Names the tool's commands and ties each one to the function that carries it out. An entry holds
 * the name the user types, a synopsis, a short summary and a Run function that takes the arguments
 * and returns the exit status. A caller walks the list, compares names and calls run on the match,
 * as tivrano_cli_draw does. The entries only describe options: reading and checking them is left
 * to the Run functions, as RunTracks shows with its own parser.
 */
#include "cli/cli.h"

namespace tivrano::cli {

// The vector is built on the first call and shared by later ones, so callers get a reference to
// one constant table and need not copy it.
const std::vector<CommandEntry>& Commands() {
  // The synopses are plain text, so an option added to or dropped from a Run function has to be
  // changed here by hand as well. Long ones are split into adjacent literals that the language
  // joins without a separator, so the space that ends a piece is needed: without it "[--force] "
  // and "[--track N]" would run together.
  static const std::vector<CommandEntry> commands = {
      {"report", "report FILE [--secondary SEC] [--track N]", "print the load report of a SUP file",
       RunReport},
      {"palette", "palette IN OUT", "read a palette (IFO, PAL, RGB) and write it as PAL or RGB",
       RunPalette},
      {"recolor",
       "recolor FILE -o OUT --colors C1,C2,C3,C4 --opacities O1,O2,O3,O4 [--subtitle N] [--force] "
       "[--track N] [--lang LANG] [--mux-into VIDEO.mkv]",
       "re-assign colours and opacities and save the stream", RunRecolor},
      {"merge",
       "merge PRIMARY SECONDARY -o OUT [--timing exact|paired] [--offset N|auto] [--snap TICKS] "
       "[--under] [--strict] [--secondary-palette FILE] [--frame 576|480|720|1080|auto] [--palette "
       "FILE] [--lang LANG] [--mux-into VIDEO.mkv [--no-default]]",
       "overlay a secondary stream and write the merged stream", RunMerge},
      {"render",
       "render FILE N -o OUT.png [--frame 576|480|720|1080|auto] [--background PICTURE] [--palette "
       "FILE]",
       "draw subtitle N over its frame as the window shows it", RunRender},
      {"export", "export FILE [--palette FILE] [--frame 576|480|720|1080|auto]",
       "export every subtitle as PNG with an spu.xml list", RunExport},
      {"convert",
       "convert IN OUT [--track N] [--lang LANG] [--mux-into VIDEO.mkv] [--palette FILE] [--frame "
       "576|480|720|1080|auto]",
       "write a stream as SUP, VobSub (.idx/.sub) or Matroska (.mkv), by the names' extensions",
       RunConvert},
      {"list", "list FILE [--json] [--track N]",
       "list every packet: times, area, forced, colours, size, accepted or why not", RunList},
      {"move",
       "move FILE -o OUT [--overwrite] [--track N] (--by DX,DY | --to X,Y | --center | "
       "--into-picture RATIO | --crop X,Y,W,H) [--subtitles RANGE] [--frame "
       "576|480|720|1080|auto]",
       "move subtitles in their frame (--center: horizontally), or crop the frame, and save",
       RunMove},
      {"retime",
       "retime FILE -o OUT [--subtitles RANGE] [--shift ±TIME] [--fps FROM:TO | --sync N1=T1 "
       "N2=T2] [--min-duration MS] [--fix-overlaps]",
       "shift, convert between frame rates or correct the subtitles' times; lengthen short "
       "ones, remove overlaps",
       RunRetime},
      {"cut", "cut FILE -o OUT [--from TIME] [--to TIME] [--keep-times]",
       "the subtitles that start in a span of time, their times from 0 at --from", RunCut},
      {"join", "join A B -o OUT [--gap TIME]", "B's subtitles after A's, as one stream", RunJoin},
      {"ocr",
       "ocr FILE -o OUT.srt|.vtt|.ass [--lang eng|deu|fra|...] [--track N] [--json REPORT] "
       "[--low-confidence PERCENT] [--threads N] [--forced-only] [--no-corrections] [--palette "
       "FILE]",
       "read every subtitle's text with Tesseract and write it as SRT, WebVTT or ASS", RunOcr},
      {"forced",
       "forced FILE -o OUT [--overwrite] [--track N] (--set | --clear) [--subtitles RANGE]",
       "set or clear the subtitles' forced flag", RunForced},
      {"keep",
       "keep FILE -o OUT [--overwrite] [--track N] (--forced-only | --not-forced | --subtitles "
       "RANGE)",
       "keep the forced subtitles, those not forced or those named, and drop the rest", RunKeep},
      {"delete", "delete FILE -o OUT [--overwrite] [--track N] --subtitles RANGE",
       "delete the subtitles named", RunDelete},
      {"tracks", "tracks FILE",
       "list the subtitle tracks of a Matroska file or the streams of a VobSub index", RunTracks},
  };
  // The table is static, so this reference and the entries' strings stay valid after the call.
  return commands;
}

}  // namespace tivrano::cli
