// tivrano-cli interrupted while mkvmerge or mkvextract runs (stubs on PATH that wait): Ctrl+C,
// SIGTERM and SIGHUP leave no temporary file or folder (TMPDIR's pair, the output beside the
// target), and no tool outlives tivrano-cli, not even a SIGKILL of it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "faults/cli_process.h"
#include "support/spu_builder.h"

namespace tivrano::faults {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const QString kSample = TIVRANO_SOURCE_DIR "/samples/tivrano-sample.sup";

// What mkvmerge -J says of a file with one VobSub track.
const std::string kOneTrackJson =
    R"({"container":{"recognized":true,"supported":true},"tracks":[{"id":0,"type":"subtitles",)"
    R"("codec":"VobSub","properties":{"codec_id":"S_VOBSUB","language":"eng"}}]})";

// Stubs that write their process id to pidFile and wait. The mkvextract one first starts the
// .sub of the pair it was asked for; the mkvmerge one answers -J as for a film with a track.
void WriteWaitingStubs(const std::string& folder, const std::string& pidFile) {
  WriteStub(folder, "mkvmerge",
            "if [ \"$1\" = -J ]; then echo '" + kOneTrackJson + "'; exit 0; fi\n" + "echo $$ > " +
                pidFile + "\nexec sleep 60\n");
  WriteStub(folder, "mkvextract",
            "idx=\"${3#*:}\"\nprintf 'half a track' > \"${idx%.idx}.sub\"\n"
            "echo $$ > " +
                pidFile + "\nexec sleep 60\n");
}

// The stub's process id, once it has written it; 0 when it never does.
pid_t WaitForStub(const std::string& pidFile) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(pidFile);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// Gone, or a zombie that only waits for its new parent to reap it.
bool Ended(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z')
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Interruption {
  const char* name;
  const char* tool;  // the stub that is running when the signal comes
  int signal;
};

void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

class ToolInterrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(ToolInterrupted, LeavesNothingAndNoToolRunning) {
  const Interruption& c = GetParam();
  TempDir dir;
  const std::string stubs = dir.File("stubs"), tmp = dir.File("tmp"), out = dir.File("out");
  for (const std::string& f : {stubs, tmp, out}) fs::create_directories(f);
  const std::string pidFile = dir.File("stub.pid");
  WriteWaitingStubs(stubs, pidFile);
  QStringList args{"convert", kSample, QString::fromStdString(out + "/subs.mkv")};
  if (std::string(c.tool) == "mkvextract") {
    std::ofstream(out + "/film.mkv") << "a film";
    args = {"convert", QString::fromStdString(out + "/film.mkv"),
            QString::fromStdString(out + "/subs.sup")};
  }
  const std::vector<std::string> before = Names(out);

  QProcess cli;
  CliWorld world;
  world.stubFolder = QString::fromStdString(stubs);
  world.env = {{"TMPDIR", QString::fromStdString(tmp)}};
  StartCli(cli, args, world);
  ASSERT_TRUE(cli.waitForStarted());
  const pid_t stub = WaitForStub(pidFile);
  ASSERT_GT(stub, 0) << c.tool << " never ran:\n" << cli.readAllStandardError().toStdString();
  ASSERT_FALSE(Names(tmp).empty()) << "the tool runs on a pair in TMPDIR";

  ::kill(static_cast<pid_t>(cli.processId()), c.signal);
  const CliResult r = Finished(cli);
  EXPECT_TRUE(r.crashed) << "tivrano-cli ends by the signal, as a program without it would";
  EXPECT_TRUE(Ended(stub)) << c.tool << " outlived tivrano-cli";
  ::kill(stub, SIGKILL);  // in case it did
  EXPECT_EQ(Names(out), before) << "a temporary file was left beside the output";
  // SIGKILL cannot be caught: only the folder in TMPDIR may stay then.
  if (c.signal != SIGKILL) {
    EXPECT_TRUE(Names(tmp).empty()) << "left in TMPDIR: " << Names(tmp)[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ToolInterrupted,
                         ::testing::Values(Interruption{"MkvmergeTerm", "mkvmerge", SIGTERM},
                                           Interruption{"MkvmergeCtrlC", "mkvmerge", SIGINT},
                                           Interruption{"MkvmergeHangUp", "mkvmerge", SIGHUP},
                                           Interruption{"MkvmergeKill", "mkvmerge", SIGKILL},
                                           Interruption{"MkvextractTerm", "mkvextract", SIGTERM},
                                           Interruption{"MkvextractCtrlC", "mkvextract", SIGINT},
                                           Interruption{"MkvextractKill", "mkvextract", SIGKILL}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tivrano::faults
