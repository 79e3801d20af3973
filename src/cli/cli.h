#pragma once
#include <QJsonObject>
// tivrano-cli: the command-line tool over the same code as the window.
// Exit status: 0 success, 1 bad input, 2 usage error.

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "container/format_output.h"
#include "palette/palette.h"
#include "platform/interaction.h"
#include "render/frame.h"
#include "stream/loader.h"

namespace tivrano {
struct InputInfo;
class ViewContext;
}  // namespace tivrano

namespace tivrano::cli {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// A command gets its arguments without the program and command names.
using CommandFn = int (*)(const QStringList& args);

// One entry of the command table.
struct CommandEntry {
  const char* name;
  const char* synopsis;  // e.g. "report FILE [--secondary SEC]"
  const char* summary;
  CommandFn run;
};

// All commands, in the order `--help` lists them.
const std::vector<CommandEntry>& Commands();

// The program: argv as main gets it, the exit status back.
int Run(int argc, char** argv);

int RunReport(const QStringList& args);
int RunPalette(const QStringList& args);
int RunRecolor(const QStringList& args);
int RunMerge(const QStringList& args);
int RunRender(const QStringList& args);
int RunExport(const QStringList& args);
int RunConvert(const QStringList& args);
int RunTracks(const QStringList& args);
int RunList(const QStringList& args);
int RunMove(const QStringList& args);
int RunRetime(const QStringList& args);
int RunCut(const QStringList& args);
int RunJoin(const QStringList& args);
int RunOcr(const QStringList& args);
int RunForced(const QStringList& args);
int RunKeep(const QStringList& args);
int RunDelete(const QStringList& args);

// Messages go to standard error; questions are answered from flags, never from the terminal.
class CliInteraction : public Interaction {
 public:
  // Answer for OK/Cancel and Yes/No questions (Cancel, No, unless the command was told to go on).
  MsgAnswer confirmAnswer = MsgAnswer::Cancel;
  std::string inputAnswer;  // answer to the input box
  std::string openAnswer;   // answer to an open dialog

  MsgAnswer Message(const std::string& text, MsgButtons buttons, MsgIcon icon) override;
  std::string InputBox(const std::string&, const std::string&, const std::string&) override {
    return inputAnswer;
  }
  std::string ShowOpenDialog(const std::string&, const std::string&, const std::string&) override {
    return openAnswer;
  }
  // The commands name the files they write; no writer asks for one.
  std::string ShowSaveDialog(const std::string&, const std::string&, const std::string&,
                             const std::string&, int* = nullptr) override {
    return {};
  }
  // The commands name the track they read ("film.mkv#2"); none is chosen from a list.
  int ChooseRow(const std::string&, const std::string&, const std::vector<std::string>&,
                const std::vector<std::vector<std::string>>&, int) override {
    return -1;
  }
  uint32_t PickColor(uint32_t initialRgb) override { return initialRgb; }
};

// Prints text with CR LF line ends turned into LF.
void PrintLines(std::FILE* out, const std::string& text);

// Usage error: prints the message and the command's usage to stderr, returns kExitUsage.
int UsageError(const QString& usage, const QString& message);

// Parses one command's arguments with --help added: positionalNames are the positional
// arguments the command requires, in order. Returns the exit status when the command ends
// here (help shown: 0, usage error: 2), nothing when it goes on.
std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QString& command,
                                    const QStringList& args, const QString& usage,
                                    const QStringList& positionalNames);

// --palette FILE: reads FILE as the palette loader does and puts it on the swatches.
// A rejected file has been reported; returns false then.
bool ApplyPaletteFile(const QString& file, Palette& palette, Interaction& ui);

// Options several commands take, each with one help text.
// --palette FILE.
QCommandLineOption PaletteOption();
// -o/--output with the help text of what it names (a SUP file unless told otherwise).
QCommandLineOption OutputOption(const QString& help = "SUP file to write.",
                                const QString& valueName = "OUT");
// --track N for the stream named `input` (FILE, IN) in the usage line.
QCommandLineOption TrackOption(const QString& input);

// --frame 576|480|720|1080|auto, "auto" by default.
QCommandLineOption FrameOption();
inline constexpr const char* kFrameUsage = "[--frame 576|480|720|1080|auto]";
// False for a value --frame does not take.
bool ValidFrameValue(const QString& value);
// The frame a valid --frame value names; for "auto" the one the extent calls for.
FrameSize FrameFor(const QString& value, const AreaExtent& extent);
// The same for a loaded input: "auto" takes the frame of an index's size line when it names
// one of the frames.
FrameSize FrameFor(const QString& value, const AreaExtent& extent, const InputInfo& input);
// The off-frame warning, when there is one, on standard error.
void WarnOffFrame(const OffFrame& off, FrameSize size);

// How a command loads its stream: FILE may be a SUP file, a VobSub pair (.idx or .sub) or a
// Matroska file ("film.mkv", "film.mkv#2"). An index's palette goes onto the view unless
// the command was given its own.
struct InputChoice {
  std::optional<int> track;  // --track N
  bool keepPalette = false;  // --palette given
};
// The load report's values as one JSON object (stable field names), and a JSON document on
// standard output.
QJsonObject ReportJson(SubtitleStore& store, bool secondary);
void PrintJson(const QJsonObject& object);

// Load hooks that show the first subtitle through the view, as the window's load does;
// *shown tells afterwards whether it could be shown.
LoadHooks ShowFirstThroughView(ViewContext& ctx, const std::string& streamName, bool* shown);

// Prints a load's messages (standard error, in order) and hands the result on.
LoadResult Shown(LoadResult result, Interaction& ui);

// palette, when given, takes an index's palette (see InputChoice); info, when given, receives
// what the input brought (its language, palette, size). The load's messages are printed.
LoadResult LoadPrimaryFile(const QString& name, const InputChoice& choice, SubtitleStore& store,
                           Interaction& ui, const LoadHooks& hooks, Palette* palette,
                           InputInfo* info = nullptr);

// --track N; false (usage error printed) when N is not a number from 0.
bool ReadTrackOption(const QCommandLineParser& parser, const QCommandLineOption& opt,
                     const QString& usage, InputChoice& choice, int* exitCode);

// --format pgs and --fps: Blu-ray PGS out, at the frame-rate byte given (0: the input's, else
// 23.976).
struct PgsOutputChoice {
  bool pgs = false;
  uint8_t rate = 0;
};

// Writes store to out in the format of its extension (SUP, .idx/.sub, .mkv) with the given
// palette and frame, as PGS when pgs says so (a BDN XML OUT: timecodes at bdnFps, the
// stream's rate when empty); prints warnings and errors. converted: a stream that convert
// --to made, written as WriteConvertedOutput writes it. Returns the exit status.
int WriteOutputFile(const SubtitleStore& store, const QString& out,
                    const std::array<uint32_t, 16>& palette, FrameSize frame,
                    const std::string& lang, const QString& muxInto, PgsOutputChoice pgs = {},
                    const std::string& bdnFps = {}, bool converted = false);

// One track as the tracks command prints it ("1: SubRip/SRT, ger (not VobSub: cannot be
// read)"), its control characters escaped so that it stays one line.
std::string TrackLine(const InputTrack& track);

// --lang LANG, --mux-into VIDEO and --no-default, for the merges, whose -o may name another
// format than SUP.
QList<QCommandLineOption> OutputFormatOptions();
inline constexpr const char* kOutputFormatUsage =
    "[--lang LANG] [--mux-into VIDEO.mkv [--no-default]]";

// The -o of a command that writes packets (the merges): straight into a SUP file, or collected
// and written by Finish() in the format out names.
class ConvertedOutput {
 public:
  ConvertedOutput(const QCommandLineParser& parser, const QString& out);
  // The usage error of --lang, --mux-into or --no-default, when there is one.
  std::optional<int> CheckOptions(const QString& usage) const;
  // The new track's name, and its language when --lang was not given (an invalid one is left
  // aside).
  void DescribeTrack(const std::string& name, const std::string& lang);
  // --mux-into's film; empty without it.
  std::string Film() const;
  PacketSink& Packets() { return output_.Packets(); }
  const std::string& Path() const { return output_.path(); }
  // The exit status: kExitOk for a SUP out, else that of writing the packets in out's format.
  int Finish(const std::array<uint32_t, 16>& palette, FrameSize frame);

 private:
  QString out_, lang_, mux_;
  bool langSet_ = false, muxSet_ = false, noDefault_ = false;
  std::string trackName_;
  FormatOutput output_;
};

// A command-line argument as text, every byte kept (see LocalPath), and back: the bytes of
// a path exactly as they were given, UTF-8 or not.
QString ArgString(const std::string& bytes);
std::string LocalPath(const QString& path);

}  // namespace tivrano::cli
