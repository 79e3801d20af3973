#include "container/matroska.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <functional>

#include "edit/sup_writer.h"
#include "platform/file_helpers.h"
#include "platform/interrupt_cleanup.h"
#include "platform/text_helpers.h"

namespace tivrano {

namespace {

// exitCode means something only while error is empty. In the other cases it stays at -1, so
// callers test error first.
struct ToolRun {
  bool started = false;
  int exitCode = -1;
  QByteArray out, err;
  std::string error;  // set when the tool is missing, failed to start or crashed
};

// Paths and texts are std::string in the local 8-bit encoding outside this code and QString
// towards Qt; these two convert between them.
QString Native(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
std::string Local(const QString& s) { return s.toLocal8Bit().toStdString(); }

// Absolute, so that a name starting with "-" never reads as an option.
QString Argument(const std::string& path) { return QFileInfo(Native(path)).absoluteFilePath(); }

// Starts p so that it dies with this program, even a killed one, and so that the interrupt
// clean-up stops it: an interrupt that comes while it starts waits until it is listed.
// inheritedFd (when not -1) stays open in the tool, which names a file through it.
bool StartTiedToThisProgram(QProcess& p, int inheritedFd, InterruptCleanup& listing) {
  sigset_t interrupts, old;
  sigemptyset(&interrupts);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, sig);
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &old);
  const pid_t parent = ::getpid();
  p.setChildProcessModifier([inheritedFd, parent, old] {
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // this program ended before the line above
    if (inheritedFd >= 0) ::fcntl(inheritedFd, F_SETFD, 0);
  });
  p.start();
  const bool started = p.waitForStarted(-1);
  if (started) listing = InterruptCleanup::StopChild(static_cast<pid_t>(p.processId()));
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

// whileRunning (when set) is called every half second until the tool ends.
ToolRun RunTool(const QString& tool, const QStringList& args, int inheritedFd = -1,
                const std::function<void()>& whileRunning = nullptr) {
  ToolRun r;
  const QString exe = QStandardPaths::findExecutable(tool);
  if (exe.isEmpty()) {
    r.error = "Error: " + Local(tool) +
              " was not found; install mkvtoolnix to read and write "
              "Matroska files";
    return r;
  }
  QProcess p;
  p.setProgram(exe);
  p.setArguments(args);
  InterruptCleanup listing;
  if (!StartTiedToThisProgram(p, inheritedFd, listing)) {
    r.error = "Error: cannot start " + Local(exe) + ": " + Local(p.errorString());
    return r;
  }
  p.closeWriteChannel();
  while (!p.waitForFinished(whileRunning ? 500 : -1) && p.state() != QProcess::NotRunning)
    if (whileRunning) whileRunning();
  r.started = true;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  if (p.exitStatus() != QProcess::NormalExit) {
    r.error = "Error: " + Local(tool) + " stopped abnormally";
    return r;
  }
  r.exitCode = p.exitCode();
  return r;
}

// The non-empty lines of a tool's output, split at "\r" too: mkvtoolnix ends its progress
// lines so, and its error follows them on the same line of the stream.
std::vector<std::string> ToolLines(const QByteArray& text) {
  std::vector<std::string> lines;
  for (const QByteArray& l : QByteArray(text).replace('\r', '\n').split('\n')) {
    const QByteArray t = l.trimmed();
    if (!t.isEmpty()) lines.push_back(t.toStdString());
  }
  return lines;
}

// The tool's lines that begin with prefix ("Error:", "Warning:"), in order.
std::vector<std::string> LinesStarting(const ToolRun& run, const char* prefix) {
  std::vector<std::string> lines;
  for (const QByteArray* text : {&run.out, &run.err}) {
    for (std::string& l : ToolLines(*text))
      if (l.rfind(prefix, 0) == 0) lines.push_back(std::move(l));
  }
  return lines;
}

// The last thing the tool said that is not progress, standard error first: why it stopped
// when it gave no "Error:" line. "" when it said nothing.
std::string LastWords(const ToolRun& run) {
  for (const QByteArray* text : {&run.err, &run.out}) {
    const std::vector<std::string> lines = ToolLines(*text);
    for (auto l = lines.rbegin(); l != lines.rend(); ++l)
      if (l->rfind("Progress:", 0) != 0) return *l;
  }
  return {};
}

// Puts a line break between lines but none after the last, so callers that print the text add
// their own.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : "\r\n") + l;
  return s;
}

// Exit 0: done; 1: done with warnings; 2 (or anything else): failed.
ToolOutcome Outcome(const ToolRun& run, const std::string& what) {
  ToolOutcome o;
  if (!run.error.empty()) {
    o.error = run.error;
    if (const std::string last = run.started ? LastWords(run) : ""; !last.empty())
      o.error += "\r\n" + last;
    return o;
  }
  if (run.exitCode == 0 || run.exitCode == 1) {
    o.ok = true;
    o.warnings = LinesStarting(run, "Warning:");
    return o;
  }
  std::vector<std::string> errors = LinesStarting(run, "Error:");
  if (errors.empty()) {
    const std::string last = LastWords(run);
    errors.push_back("Error: " + what + " failed (exit status " + std::to_string(run.exitCode) +
                     ")" + (last.empty() ? "" : ": " + last));
  }
  o.error = Joined(errors);
  return o;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name: "/a.b/film" has no extension, while
  // "/a.b/film.MKV" gives "mkv".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return AsciiLower(path.substr(dot + 1));
}

}  // namespace

bool IsMatroskaName(const std::string& path) {
  const std::string e = LowerExtension(path);
  return e == "mkv" || e == "mks";
}

// Splits "film.mkv#12" into "film.mkv" and 12. Any name that doesn't fit the pattern comes back
// whole with -1, so a file that merely has a # in its name still works.
TrackedName SplitTrackSuffix(const std::string& name) {
  const size_t hash = name.find_last_of('#');
  // The distance from # to the end is limited to 6, that is at most five digits, so stoi below
  // can't overflow. A # at the very end has no number and is refused as well.
  if (hash == std::string::npos || hash + 1 >= name.size() || name.size() - hash > 6)
    return {name, -1};
  for (size_t i = hash + 1; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return {name, -1};
  }
  const std::string path = name.substr(0, hash);
  if (!IsMatroskaName(path)) return {name, -1};
  return {path, std::stoi(name.substr(hash + 1))};
}

MkvTracks ListMkvTracks(const std::string& path) {
  MkvTracks r;
  // mkvmerge would wait for ever on a FIFO without a writer.
  if (const std::string why = NotRegularFileReason(path); !why.empty()) {
    r.error = "Error: Cannot read file " + path + "\r\n" + why;
    return r;
  }
  const ToolRun run = RunTool("mkvmerge", {"-J", Argument(path)});
  if (!run.error.empty()) {
    r.error = run.error;
    return r;
  }
  QJsonParseError perr{};
  const QJsonDocument doc = QJsonDocument::fromJson(run.out, &perr);
  const QJsonObject top = doc.object();
  // mkvmerge -J reports unreadable files in "errors" (exit status 2).
  std::vector<std::string> errors;
  for (const QJsonValue& e : top.value("errors").toArray()) {
    errors.push_back("Error: " + Local(e.toString()));
  }
  if (!errors.empty() || run.exitCode > 1 || perr.error != QJsonParseError::NoError) {
    if (errors.empty()) errors.push_back("Error: mkvmerge cannot read " + path);
    r.error = Joined(errors);
    return r;
  }
  if (!top.value("container").toObject().value("recognized").toBool(true) ||
      !top.value("container").toObject().value("supported").toBool(true)) {
    r.error = "Error: " + path + " is not a Matroska file mkvmerge can read";
    return r;
  }
  for (const QJsonValue& v : top.value("tracks").toArray()) {
    const QJsonObject t = v.toObject();
    const QJsonObject props = t.value("properties").toObject();
    MkvTrack track;
    track.id = t.value("id").toInt(-1);
    track.type = Local(t.value("type").toString());
    track.codec = Local(t.value("codec").toString());
    track.codecId = Local(props.value("codec_id").toString());
    track.lang = Local(props.value("language").toString());
    track.name = Local(props.value("track_name").toString());
    track.defaultTrack = props.value("default_track").toBool();
    const QStringList pixels = props.value("pixel_dimensions").toString().split('x');
    if (pixels.size() == 2) {
      track.width = pixels[0].toInt();
      track.height = pixels[1].toInt();
    }
    r.tracks.push_back(track);
  }
  const QJsonObject container = top.value("container").toObject().value("properties").toObject();
  const QJsonValue duration = container.value("duration");
  if (duration.isDouble()) r.durationNs = static_cast<int64_t>(duration.toDouble());
  r.ok = true;
  return r;
}

ToolOutcome ExtractVobSubTrack(const std::string& path, int trackId, const std::string& idxPath) {
  // mkvextract takes the track and its target as one argument, such as "3:/tmp/a.idx". The
  // arguments go to the process as a list without a shell, so blanks in a path need no quoting.
  const ToolRun run = RunTool(
      "mkvextract", {Argument(path), "tracks", QString::number(trackId) + ":" + Argument(idxPath)});
  return Outcome(run, "mkvextract");
}

ToolOutcome ExtractPgsTrack(const std::string& path, int trackId, const std::string& supPath) {
  return ExtractVobSubTrack(path, trackId, supPath);  // the same call: the codec picks the form
}

namespace {

// The arguments that take video's tracks. When the new track is to be the default one, every
// subtitle track of video loses its flag, so that players pick the new one.
QStringList VideoArguments(const std::string& video, bool clearSubtitleDefaults) {
  QStringList args;
  if (video.empty()) return args;
  if (clearSubtitleDefaults) {
    for (const MkvTrack& t : ListMkvTracks(video).tracks) {
      if (t.type == "subtitles") args << "--default-track-flag" << QString("%1:no").arg(t.id);
    }
  }
  return args << Argument(video);
}

// The arguments that take the stream of trackFile as the new track.
QStringList NewTrackArguments(const std::string& trackFile, const MuxedTrack& track) {
  QStringList args{"--language", "0:" + Native(track.lang)};
  if (!track.name.empty())
    args << "--track-name"
         << "0:" + Native(track.name);
  args << "--default-track-flag" << (track.makeDefault ? "0:yes" : "0:no");
  return args << Argument(trackFile);
}

}  // namespace

ToolOutcome MuxSubtitleTrack(const std::string& trackFile, const std::string& video,
                             const MuxedTrack& track, FileWriter& out, const std::string& shown) {
  const FileWriter::ChildTarget file = out.ForChild();
  const QStringList args = QStringList{"-o", Native(file.name)} +
                           VideoArguments(video, track.makeDefault) +
                           NewTrackArguments(trackFile, track);
  // A film grows by gigabytes: it goes to the disk as mkvmerge writes it, not all at the commit.
  ToolOutcome o =
      Outcome(RunTool("mkvmerge", args, file.inheritedFd, [&out] { out.StartChildWriteback(); }),
              "mkvmerge");
  // The temporary name means nothing to the user.
  ReplaceAll(o.error, file.name, shown);
  for (std::string& w : o.warnings) ReplaceAll(w, file.name, shown);
  if (!o.ok) return o;
  const WriteOutcome written = out.Commit();
  if (!written) {
    o.ok = false;
    o.error = CannotWriteMessage(shown, written.reason);
  }
  return o;
}

}  // namespace tivrano
