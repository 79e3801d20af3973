// What mkvtoolnix says reaches the user: mkvmerge's last error line, which comes after its
// "\r" progress lines, and a temporary folder (TMPDIR) without room named as the folder that
// is full. Stubs on PATH stand in for the tools.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "faults/cli_process.h"
#include "support/spu_builder.h"

namespace tivrano::faults {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const QString kSample = TIVRANO_SOURCE_DIR "/samples/tivrano-sample.sup";

QString Q(const std::string& s) { return QString::fromStdString(s); }

struct ToolSays {
  const char* name;
  std::string script;  // the stub mkvmerge's body
  std::string shown;   // what tivrano-cli must print
};

void PrintTo(const ToolSays& c, std::ostream* os) { *os << c.name; }

class MkvmergeFails : public ::testing::TestWithParam<ToolSays> {};

TEST_P(MkvmergeFails, ItsLastWordsAreShown) {
  TempDir dir;
  const std::string stubs = dir.File("stubs"), out = dir.File("out");
  fs::create_directories(stubs);
  fs::create_directories(out);
  WriteStub(stubs, "mkvmerge", GetParam().script);
  CliWorld world;
  world.stubFolder = Q(stubs);
  const CliResult r = RunCli({"convert", kSample, Q(out + "/subs.mkv")}, world);
  ASSERT_FALSE(r.crashed) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().shown), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(out)) << "nothing is written when mkvmerge fails";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, MkvmergeFails,
    ::testing::Values(
        ToolSays{"ErrorAfterProgress",
                 "printf '\\rProgress: 50%%\\rError: something real\\n'\nexit 2\n",
                 "Error: something real\n"},
        // Without an "Error:" line, the last line that is not progress.
        ToolSays{"NoErrorLine",
                 "printf 'Progress: 10%%\\rthe muxer gave up\\r\\nProgress: 11%%\\r' >&2\nexit 2\n",
                 "Error: mkvmerge failed (exit status 2): the muxer gave up\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A small tmpfs as TMPDIR, in a mount namespace of this test process only (its children
// share it), filled to the last byte.
class FullTmpdir {
 public:
  explicit FullTmpdir(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
      why_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }
  ~FullTmpdir() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  FullTmpdir(const FullTmpdir&) = delete;
  FullTmpdir& operator=(const FullTmpdir&) = delete;
  // Why there is none ("" when there is).
  const std::string& why() const { return why_; }

 private:
  std::string folder_, why_;
  bool mounted_ = false;
};

// What mkvmerge -J says of a file with one VobSub track.
const std::string kOneTrackJson =
    R"({"container":{"recognized":true,"supported":true},"tracks":[{"id":0,"type":"subtitles",)"
    R"("codec":"VobSub","properties":{"codec_id":"S_VOBSUB","language":"eng"}}]})";

// The pair muxed into Matroska and the track extracted from it both pass through TMPDIR.
TEST(FullTemporaryFolder, IsNamed) {
  TempDir dir;
  const std::string stubs = dir.File("stubs"), out = dir.File("out"), tmp = dir.File("tmp");
  fs::create_directories(stubs);
  fs::create_directories(out);
  FullTmpdir full(tmp);
  if (!full.why().empty()) GTEST_SKIP() << "no tmpfs to fill here (" << full.why() << ")";
  WriteStub(stubs, "mkvmerge", "echo '" + kOneTrackJson + "'\n");
  // As mkvextract 74 does on a full disk: part of the .sub written, then an abort.
  WriteStub(
      stubs, "mkvextract",
      "idx=\"${3#*:}\"\nhead -c 1000000 /dev/zero > \"${idx%.idx}.sub\"\n"
      "echo \"terminate called after throwing an instance of 'mtx::mm_io::read_write_x'\" >&2\n"
      "kill -ABRT $$\n");
  std::ofstream(out + "/film.mkv") << "a film";
  CliWorld world;
  world.stubFolder = Q(stubs);
  world.env = {{"TMPDIR", Q(tmp)}};
  const std::string named = "Error: the temporary folder " + tmp + " is full";
  for (const QStringList& args :
       {QStringList{"convert", kSample, Q(out + "/subs.mkv")},
        QStringList{"convert", Q(out + "/film.mkv"), Q(out + "/subs.sup")}}) {
    const CliResult r = RunCli(args, world);
    ASSERT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << args.join(' ').toStdString() << "\n"
                                                    << r.err;
  }
  EXPECT_EQ(Names(out), std::vector<std::string>{"film.mkv"});
  EXPECT_EQ(Names(tmp), std::vector<std::string>{"filler"});
}

}  // namespace
}  // namespace tivrano::faults
