// Matroska output (convert to .mkv, merge -o x.mkv, --mux-into) keeps the promises of the one
// writer, as a SUP output does: a target the user may not write and a FIFO are refused and
// left alone, a symbolic link is written through, the permission bits stay. What was written
// is read back by mkvmerge -J.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "faults/cli_process.h"
#include "support/spu_builder.h"

namespace tivrano::faults {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const QString kSample = TIVRANO_SOURCE_DIR "/samples/tivrano-sample.sup";
const QString kSecond = TIVRANO_SOURCE_DIR "/samples/tivrano-sample-second.sup";

QString Q(const std::string& s) { return QString::fromStdString(s); }

mode_t Mode(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode;
}

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The VobSub tracks mkvmerge finds in path; -1 when it cannot read it as Matroska.
int VobSubTracks(const std::string& path) {
  QProcess p;
  p.start("mkvmerge", {"-J", Q(path)});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
  int n = 0;
  const QJsonObject top = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  for (const QJsonValue& t : top.value("tracks").toArray())
    n += t.toObject().value("codec").toString() == "VobSub" ? 1 : 0;
  return n;
}

// The folder of one case: in/ holds the inputs (a film with one VobSub track, made by
// mkvmerge from the independent converter's pair), out/ the target.
class Folders {
 public:
  Folders() {
    ::chmod(dir_.path().c_str(), 0755);  // nobody must reach the inputs
    fs::create_directories(In());
    fs::create_directories(Out());
  }
  std::string In() const { return dir_.path() + "/in"; }
  std::string Out() const { return dir_.path() + "/out"; }
  std::string Film() const { return In() + "/film.mkv"; }
  // False with the reason when the tools are missing.
  bool MakeFilm(std::string& why) const {
    QProcess pair;
    pair.start("python3",
               {TIVRANO_SOURCE_DIR "/scripts/peers/sup2vobsub", kSample, Q(In() + "/a")});
    if (!pair.waitForFinished(60000) || pair.exitCode() != 0) {
      why = "the independent converter failed";
      return false;
    }
    QProcess mux;
    mux.start("mkvmerge", {"-q", "-o", Q(Film()), Q(In() + "/a.idx")});
    if (!mux.waitForFinished(60000) || mux.exitCode() > 1) {
      why = "mkvmerge could not make the film";
      return false;
    }
    return true;
  }

 private:
  TempDir dir_;
};

// One way of writing Matroska, as its command line over the target.
struct MkvWriter {
  const char* name;
  std::function<QStringList(const Folders&, const QString& out)> args;
  int tracks;  // the VobSub tracks of the written file
};

const MkvWriter kWriters[] = {
    {"Convert",
     [](const Folders&, const QString& out) {
       return QStringList{"convert", kSample, out};
     },
     1},
    {"Merge",
     [](const Folders&, const QString& out) {
       return QStringList{"merge", kSample, kSecond, "-o", out};
     },
     1},
    {"MuxInto",
     [](const Folders& f, const QString& out) {
       return QStringList{"convert", kSample, out, "--mux-into", Q(f.Film())};
     },
     2},
};

// A target as the case leaves it before the run, and what must hold afterwards.
struct TargetCase {
  const char* name;
  // Makes the target in out/ and returns the name to write; sets the world's user and umask.
  std::function<std::string(const Folders&, CliWorld&)> make;
  // "" when the write succeeds; else a part of the message.
  std::string refusal;
  std::function<void(const Folders&, const std::string& target, const MkvWriter&)> check;
};

const std::string kOld = "the old file, which must survive\n";

const TargetCase kTargets[] = {
    {"ReadOnlyTarget",
     [](const Folders& f, CliWorld& world) {
       ::chmod(f.Out().c_str(), 0777);  // the folder would let a rename through
       const std::string t = f.Out() + "/theirs.mkv";
       std::ofstream(t) << kOld;
       ::chmod(t.c_str(), 0444);
       world.asNobody = ::geteuid() == 0;  // permissions do not stop root
       return t;
     },
     "\nPermission denied",
     [](const Folders&, const std::string& t, const MkvWriter&) {
       EXPECT_EQ(Text(t), kOld);
       EXPECT_EQ(Mode(t) & 07777, 0444u);
     }},
    {"Fifo",
     [](const Folders& f, CliWorld&) {
       const std::string t = f.Out() + "/pipe.mkv";
       ::mkfifo(t.c_str(), 0644);
       return t;
     },
     "\nNot a regular file",
     [](const Folders&, const std::string& t, const MkvWriter&) {
       EXPECT_TRUE(S_ISFIFO(Mode(t))) << "the FIFO was replaced";
     }},
    {"SymbolicLink",
     [](const Folders& f, CliWorld&) {
       fs::create_directories(f.Out() + "/real");
       std::ofstream(f.Out() + "/real/film-subs.mkv") << kOld;
       fs::create_symlink("real/film-subs.mkv", f.Out() + "/link.mkv");
       return f.Out() + "/link.mkv";
     },
     "",
     [](const Folders& f, const std::string& t, const MkvWriter& w) {
       EXPECT_TRUE(S_ISLNK(Mode(t))) << "the link was replaced";
       EXPECT_EQ(VobSubTracks(f.Out() + "/real/film-subs.mkv"), w.tracks);
     }},
    {"KeepsMode0640",
     [](const Folders& f, CliWorld&) {
       const std::string t = f.Out() + "/group.mkv";
       std::ofstream(t) << kOld;
       ::chmod(t.c_str(), 0640);
       return t;
     },
     "",
     [](const Folders&, const std::string& t, const MkvWriter& w) {
       EXPECT_EQ(Mode(t) & 07777, 0640u);
       EXPECT_EQ(VobSubTracks(t), w.tracks);
     }},
    {"NewFileTakesTheUmask",
     [](const Folders& f, CliWorld& world) {
       world.umask = 027;
       return f.Out() + "/new.mkv";
     },
     "",
     [](const Folders&, const std::string& t, const MkvWriter& w) {
       EXPECT_EQ(Mode(t) & 07777, 0640u);
       EXPECT_EQ(VobSubTracks(t), w.tracks);
     }},
};

// Short names in test listings instead of byte dumps.
void PrintTo(const MkvWriter& w, std::ostream* os) { *os << w.name; }
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class MkvTarget : public ::testing::TestWithParam<std::tuple<MkvWriter, TargetCase>> {};

TEST_P(MkvTarget, KeepsTheWritersPromises) {
  const MkvWriter& w = std::get<0>(GetParam());
  const TargetCase& c = std::get<1>(GetParam());
  for (const char* tool : {"mkvmerge", "python3"})
    if (!Installed(tool)) GTEST_SKIP() << tool << " not installed";
  Folders f;
  std::string why;
  ASSERT_TRUE(f.MakeFilm(why)) << why;
  CliWorld world;
  const std::string target = c.make(f, world);
  std::vector<std::string> expected = Names(f.Out());
  if (!fs::exists(fs::symlink_status(target))) {
    expected.push_back(fs::path(target).filename().string());
    std::sort(expected.begin(), expected.end());
  }

  const CliResult r = RunCli(w.args(f, Q(target)), world);
  ASSERT_FALSE(r.crashed) << r.err;
  if (r.exitCode == kCannotDrop)
    GTEST_SKIP() << "this machine does not let the test drop to nobody";
  if (c.refusal.empty()) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
  } else {
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Error: Cannot write " + target + c.refusal), std::string::npos) << r.err;
  }
  c.check(f, target, w);
  EXPECT_EQ(Names(f.Out()), expected) << "a file was left behind or lost";
}

INSTANTIATE_TEST_SUITE_P(Writers, MkvTarget,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::ValuesIn(kTargets)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) + "_" +
                                  std::get<1>(row.param).name;
                         });

// --mux-into the film itself replaces the film by the copy with the new track; the film keeps
// its permission bits.
TEST(MkvMuxInto, InPlaceKeepsTheFilmsMode) {
  for (const char* tool : {"mkvmerge", "python3"})
    if (!Installed(tool)) GTEST_SKIP() << tool << " not installed";
  Folders f;
  std::string why;
  ASSERT_TRUE(f.MakeFilm(why)) << why;
  ::chmod(f.Film().c_str(), 0640);
  const CliResult r = RunCli({"convert", kSample, Q(f.Film()), "--mux-into", Q(f.Film())});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Mode(f.Film()) & 07777, 0640u);
  EXPECT_EQ(VobSubTracks(f.Film()), 2);
  EXPECT_EQ(Names(f.In()), (std::vector<std::string>{"a.idx", "a.sub", "film.mkv"}));
}

}  // namespace
}  // namespace tivrano::faults
