// tivrano-cli started with the exact bytes of its arguments (no QString on the way, so that
// file names that are not UTF-8 stay as they are) and, where asked, with a limit on its
// address space: large streams and what a process that cannot hold one says.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

struct RawRun {
  int exitCode = -1;
  std::string out, err;
};

std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return s;
}

// Runs the built tool with args as given; addressSpace > 0 limits its virtual memory.
RawRun RunRaw(const std::vector<std::string>& args, rlim_t addressSpace = 0) {
  std::vector<std::string> all = {TIVRANO_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    if (addressSpace > 0) {
      const rlimit lim{addressSpace, addressSpace};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  RawRun r;
  // Small outputs only: stderr is read after stdout is closed.
  r.out = Drain(out[0]);
  r.err = Drain(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

constexpr int64_t kPackets = 32800;  // a little over 2 GiB

class LargeStreamCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    ok_ = testing::WriteSparseStream(dir_->File("large.sup"), kPackets, {});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path() { return dir_->File("large.sup"); }
  static testing::TempDir* dir_;
  static bool ok_;
};
testing::TempDir* LargeStreamCli::dir_ = nullptr;
bool LargeStreamCli::ok_ = false;

TEST_F(LargeStreamCli, ReportsAndRendersPacketsPast2GiB) {
  ASSERT_TRUE(ok_);
  const RawRun report = RunRaw({"report", Path()});
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(report.out.substr(0, report.out.find('\n')),
            "Found Subtitles: " + std::to_string(kPackets));
  EXPECT_NE(report.out.find("Parse errors: 0\n"), std::string::npos);
  const std::string png = dir_->File("last.png");
  const RawRun render = RunRaw({"render", Path(), std::to_string(kPackets), "-o", png});
  EXPECT_EQ(render.exitCode, 0) << render.err;
  EXPECT_EQ(::access(png.c_str(), R_OK), 0);
}

TEST_F(LargeStreamCli, AFileThatCannotBeHeldIsACleanError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot reserve its shadow memory under an address-space limit";
#endif
  ASSERT_TRUE(ok_);
  // render holds the file image, as every command that draws or writes a stream does.
  const std::string png = dir_->File("cannot.png");
  const RawRun r =
      RunRaw({"render", Path(), "1", "-o", png}, rlim_t{1} << 30);  // 1 GiB for a 2 GiB file
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: Cannot read file " + Path() + "\nCannot allocate memory\n");
  EXPECT_EQ(r.out, "");
  EXPECT_NE(::access(png.c_str(), F_OK), 0);
}

// The report and the list walk the packets without holding the file: within the same limit
// they read all of it.
TEST_F(LargeStreamCli, ReportAndListWalkAFileTheyCannotHold) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot reserve its shadow memory under an address-space limit";
#endif
  ASSERT_TRUE(ok_);
  const RawRun report = RunRaw({"report", Path()}, rlim_t{1} << 30);
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(report.out.substr(0, report.out.find('\n')),
            "Found Subtitles: " + std::to_string(kPackets));
  const RawRun list = RunRaw({"list", Path()}, rlim_t{1} << 30);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  const std::string last = std::to_string(kPackets) + " offset=" +
                           std::to_string((kPackets - 1) * (10 + testing::kSparseSpuSize)) + " ";
  EXPECT_NE(list.out.find("\n" + last), std::string::npos) << list.out.substr(0, 200);
}

// Names that are not UTF-8 (Latin-1 letters, a stray 0xFF) reach the file system unchanged,
// both the ones read and the ones written, and messages print them as they are.
TEST(RawNames, NotUtf8NamesOpenAndWriteAsGiven) {
  testing::TempDir dir;
  const std::string in = dir.File("caf\xe9 \xff.sup");
  std::vector<uint8_t> bytes = testing::BuildPacket(90000, testing::BuildSpu({}));
  testing::Append(bytes, testing::BuildPacket(180000, testing::BuildSpu({})));
  {
    std::FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const RawRun report = RunRaw({"report", in});
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(report.out.substr(0, report.out.find('\n')), "Found Subtitles: 2");

  const std::string out = dir.File("d\xe9j\xe0.png");
  const RawRun render = RunRaw({"render", in, "2", "-o", out});
  EXPECT_EQ(render.exitCode, 0) << render.err;
  EXPECT_EQ(::access(out.c_str(), R_OK), 0) << "no file under the name as given";

  const std::string missing = dir.File(
      "n\xe9"
      "ant.sup");
  const RawRun gone = RunRaw({"report", missing});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_EQ(gone.err, "Error: Cannot read file " + missing + "\nNo such file or directory\n");
}

}  // namespace
}  // namespace tivrano
