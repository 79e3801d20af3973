// The one file writer: what it refuses, what it keeps, and that nothing of it is left behind
// when a run is cut short.

#include "platform/file_writer.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/spu_builder.h"

namespace {
// Every fsync of this program passes here, so that a test sees what a commit syncs.
std::atomic<int> fileSyncs{0};
std::atomic<int> folderSyncs{0};
}  // namespace

extern "C" int fsync(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) ++(S_ISDIR(st.st_mode) ? folderSyncs : fileSyncs);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace tivrano {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;

// Lets a file's contents be compared directly with the string that was written.
std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Names in dir, so that a test sees a temporary file left behind.
std::vector<std::string> Names(const std::string& dir) {
  // Directory iteration comes in no fixed order, so the names are sorted before they are compared
  // with a list.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

mode_t Mode(const std::string& path) {
  // lstat looks at the link itself, not at what it points to, which lets the tests see whether a
  // link is still a link. The struct starts zeroed, so a path that cannot be examined gives 0,
  // which matches none of the expected types.
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode;
}

struct Refused {
  const char* name;
  // Runs inside the test because the temporary folder does not exist until then.
  std::function<std::string(const TempDir&)> make;  // the target; "" to skip
  // The S_IF bits as lstat sees them, so a link to a device is listed as a link.
  mode_t type;                                      // what it must still be afterwards
};

class RefusedTarget : public ::testing::TestWithParam<Refused> {};

// Tries both kinds of temporary file on the same target, which works only because the first
// refusal must change nothing. The type bits show whether the target was replaced, and the list of
// names shows what was left in the folder.
TEST_P(RefusedTarget, IsLeftAloneWithAReason) {
  TempDir dir;
  const std::string target = GetParam().make(dir);
  if (target.empty()) GTEST_SKIP() << "cannot make this kind of file here";
  const auto before = Names(dir.path());
  for (const bool unnamed : {true, false}) {
    const WriteOutcome r = WriteFile(target, std::string("replacement"), {true, unnamed});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(Mode(target) & S_IFMT, GetParam().type) << target << " was replaced";
    EXPECT_EQ(Names(dir.path()), before) << "a temporary file was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedTarget,
    ::testing::Values(Refused{"Fifo",
                              [](const TempDir& d) {
                                return ::mkfifo(d.File("pipe.sup").c_str(), 0644) == 0
                                           ? d.File("pipe.sup")
                                           : "";
                              },
                              S_IFIFO},
                      Refused{"Socket",
                              [](const TempDir& d) -> std::string {
                                // Binding a Unix socket to a path is what creates the file, so no
                                // listener or peer is needed.
                                const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                sockaddr_un addr{};
                                addr.sun_family = AF_UNIX;
                                const std::string path = d.File("sock.png");
                                // The path and its terminating zero must both fit into sun_path,
                                // hence >= and not >. With a long temporary folder the case is
                                // skipped.
                                if (s < 0 || path.size() >= sizeof addr.sun_path) return "";
                                std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
                                // The name stays in the folder after the descriptor is closed, so
                                // the test still finds a socket there.
                                const bool bound =
                                    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
                                ::close(s);
                                return bound ? path : "";
                              },
                              S_IFSOCK},
                      Refused{"Folder",
                              [](const TempDir& d) {
                                fs::create_directory(d.File("folder.pal"));
                                return d.File("folder.pal");
                              },
                              S_IFDIR},
                      // A link to a device is followed to the device, which is refused too.
                      Refused{"LinkToDevNull",
                              [](const TempDir& d) {
                                fs::create_symlink("/dev/null", d.File("null.png"));
                                return d.File("null.png");
                              },
                              S_IFLNK}),
    [](const auto& row) { return std::string(row.param.name); });

// Run as root, a writer that renamed its result over the target would turn the device into an
// ordinary file for the whole system. The check on the reason makes sure that the refusal comes
// from the file type and not from missing rights.
TEST(FileWriter, DevNullStaysADevice) {
  const WriteOutcome r = WriteFile("/dev/null", std::string("png"));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.reason.find("Not a regular file"), std::string::npos) << r.reason;
  EXPECT_TRUE(S_ISCHR(Mode("/dev/null")));
}

TEST(FileWriter, WritesThroughSymbolicLinks) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  dir.WriteText("real/film.sup", "old");
  // a relative link, and a link to that link from another folder
  fs::create_symlink("real/film.sup", dir.File("link.sup"));
  fs::create_directory(dir.File("other"));
  // A relative link is resolved from the folder that holds it: other/chain.sup leads to link.sup
  // one level up, and that leads to real/film.sup.
  fs::create_symlink("../link.sup", dir.File("other/chain.sup"));
  fs::create_symlink("real/new.sup", dir.File("dangling.sup"));
  for (const bool unnamed : {true, false}) {
    // The text differs between the passes, so the second cannot pass on what the first one wrote.
    const std::string text = unnamed ? "through the link" : "through the chain";
    ASSERT_TRUE(
        WriteFile(dir.File(unnamed ? "link.sup" : "other/chain.sup"), text, {true, unnamed}));
    EXPECT_EQ(Text(dir.File("real/film.sup")), text);
  }
  // The link's target does not exist yet. The write must create real/new.sup and not put a file in
  // place of the link.
  ASSERT_TRUE(WriteFile(dir.File("dangling.sup"), std::string("created")));
  EXPECT_EQ(Text(dir.File("real/new.sup")), "created");
  for (const char* link : {"link.sup", "other/chain.sup", "dangling.sup"})
    EXPECT_TRUE(S_ISLNK(Mode(dir.File(link)))) << link << " is no longer a link";
  // The folder of the real file is checked, since a temporary file left next to the final target
  // would be there and not beside the link.
  EXPECT_EQ(Names(dir.File("real")), (std::vector<std::string>{"film.sup", "new.sup"}));
}

// Not followed, a link (to a file, to a FIFO, dangling) is itself replaced by the new file,
// and what it points to is neither written nor refused.
TEST(FileWriter, ReplacesALinkItMayNotFollow) {
  TempDir dir;
  const std::string file = dir.WriteText("someone.txt", "someone's");
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  WriteOptions options;
  options.followLinks = false;
  for (const std::string& to : {file, fifo, dir.File("none")}) {
    const std::string link = dir.File("made-up.png");
    fs::remove(link);
    fs::create_symlink(to, link);
    for (const bool unnamed : {true, false}) {
      options.unnamed = unnamed;
      ASSERT_TRUE(WriteFile(link, std::string("the export's"), options)) << to;
      EXPECT_TRUE(S_ISREG(Mode(link))) << to;
      EXPECT_EQ(Text(link), "the export's");
    }
  }
  EXPECT_EQ(Text(file), "someone's");
  EXPECT_TRUE(S_ISFIFO(Mode(fifo)));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"made-up.png", "pipe", "someone.txt"}));
}

// A folder is put in place whole: a new one with 0777 less the umask, one over an old folder
// with that folder's bits, the old one and all it held (a folder, a link without what it points
// to) gone; a discarded one and a refused one leave nothing.
TEST(FolderWriter, PutsTheFolderInPlaceWhole) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  const std::string target = dir.File("set");
  const std::string outside = dir.WriteText("outside.txt", "someone's");
  {
    FolderWriter w(target);
    ASSERT_TRUE(w.ok()) << w.reason();
    ASSERT_TRUE(w.WriteNewFile("a.png", std::string("a")));
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(w.Commit());
  }
  EXPECT_EQ(Mode(target) & 07777, 0755u);
  EXPECT_EQ(Names(target), std::vector<std::string>{"a.png"});

  ::chmod(target.c_str(), 0750);
  fs::create_directories(target + "/deep/er");
  fs::create_symlink(outside, target + "/link.png");
  {
    FolderWriter w(target);
    ASSERT_TRUE(w.WriteNewFile("b.png", std::string("b")));
    EXPECT_FALSE(w.WriteNewFile("b.png", std::string("again")));  // never over a file
    ASSERT_TRUE(w.Commit());
  }
  EXPECT_EQ(Mode(target) & 07777, 0750u);
  EXPECT_EQ(Names(target), std::vector<std::string>{"b.png"});
  EXPECT_EQ(Text(target + "/b.png"), "b");
  EXPECT_EQ(Text(outside), "someone's");

  {
    FolderWriter w(target);
    ASSERT_TRUE(w.WriteNewFile("c.png", std::string("c")));
  }  // destroyed without Commit
  EXPECT_EQ(Names(target), std::vector<std::string>{"b.png"});
  const std::string file = dir.WriteText("file", "a file");
  FolderWriter refused(file);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.reason(), std::strerror(ENOTDIR));
  EXPECT_EQ(Text(file), "a file");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"file", "outside.txt", "set"}));
  ::umask(mask);
}

TEST(FileWriter, KeepsThePermissionBitsOfTheReplacedFile) {
  TempDir dir;
  // The mask is fixed so that the result does not depend on the caller's settings. It belongs to
  // the whole process, so the old value is put back at the end.
  const mode_t mask = ::umask(022);
  // 0666 is the telling case: a file newly made under mask 022 would get 0644, so the bits must
  // really be carried over from the old file.
  for (const mode_t mode : {0600, 0640, 0755, 0666}) {
    const std::string target = dir.WriteText("keep.pal", "old");
    ::chmod(target.c_str(), mode);
    ASSERT_TRUE(WriteFile(target, std::string("new")));
    EXPECT_EQ(Mode(target) & 07777, mode);
  }
  ASSERT_TRUE(WriteFile(dir.File("fresh.pal"), std::string("new")));
  // With no old file to copy from, the usual rule applies: 0666 without the bits of 022 is 0644.
  EXPECT_EQ(Mode(dir.File("fresh.pal")) & 07777, 0644u);
  ::umask(mask);
}

// Runs body in a child that has dropped to nobody; its exit status, or 126 when the drop is
// not possible here.
int AsNobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Groups go first and the user last, because after setuid the process no longer has the right
    // to change its groups. The child leaves through _exit, so the exit handlers and the buffered
    // output copied from the parent do not run a second time.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status; 125 stands for that and stays apart from the 0
  // and 1 of the body and from 126.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}

TEST(FileWriter, RefusesATargetTheUserMayNotWrite) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);  // the folder would let the rename through
  const std::string target = dir.WriteText("theirs.sup", "theirs");
  ::chmod(target.c_str(), 0444);
  // Root is not held back by permission bits, so the refusal can be seen only from an ordinary
  // user. Run as root, the test repeats the write in a child without privileges.
  if (::geteuid() != 0) {
    const WriteOutcome r = WriteFile(target, std::string("mine"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EACCES);
  } else {
    // A failed expectation inside the child would not reach the parent's test result, so the
    // outcome travels back as an exit status, 0 for the expected refusal.
    const int status = AsNobody([&] {
      const WriteOutcome r = WriteFile(target, std::string("mine"));
      return !r.ok && r.error == EACCES ? 0 : 1;
    });
    if (status == 126) GTEST_SKIP() << "this machine does not let the test drop to nobody";
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(Text(target), "theirs");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"theirs.sup"});
}

TEST(FileWriter, DiscardedOrFailedWritesLeaveTheTarget) {
  TempDir dir;
  const std::string target = dir.WriteText("film.sup", "old");
  for (const bool unnamed : {true, false}) {
    {
      FileWriter w(target, {true, unnamed});
      // Large enough to go past the gathering buffer, so the destructor has data to clean up that
      // has already left memory.
      ASSERT_TRUE(w.Write(std::string(100000, 'x')));
    }  // destroyed without Commit
    FileWriter w(target, {true, unnamed});
    w.Write(std::string("partial"));
    w.Discard();
    // Once discarded, a writer must not be able to commit, or the partial text would replace the
    // old file.
    EXPECT_FALSE(w.Commit().ok);
    EXPECT_EQ(Text(target), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"film.sup"});
  }
  // Large writes past the gathering buffer and small ones arrive in order.
  FileWriter w(target);
  std::string expected;
  // Every third piece is large: 14 of 70000 and 26 of 13 bytes, 980338 in all. Neighbouring pieces
  // use different letters, so a small piece overtaken by a large one shows in the comparison.
  for (int i = 0; i < 40; ++i) {
    const std::string piece(static_cast<size_t>(i % 3 == 0 ? 70000 : 13),
                            static_cast<char>('a' + i % 26));
    ASSERT_TRUE(w.Write(piece));
    expected += piece;
  }
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(Text(target), expected);
}

// A pair whose second file cannot be put in place at the last step (a folder took its name
// after the writer was opened): the first target has its old file again, or none as before.
TEST(FileWriter, APairIsPutInPlaceWholeOrNotAtAll) {
  for (const bool firstExisted : {true, false}) {
    SCOPED_TRACE(firstExisted ? "first existed" : "first new");
    TempDir dir;
    if (firstExisted) dir.WriteText("pair.sub", "old sub");
    const std::string idx = dir.WriteText("pair.idx", "old idx");
    FileWriter sub(dir.File("pair.sub")), index(idx);
    sub.Write(std::string("new sub"));
    index.Write(std::string("new idx"));
    fs::remove(idx);
    fs::create_directories(idx + "/taken");
    const WriteOutcome w = CommitPair(sub, index);
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(sub.reason().empty());
    EXPECT_FALSE(index.reason().empty());
    EXPECT_EQ(Names(dir.path()), firstExisted ? (std::vector<std::string>{"pair.idx", "pair.sub"})
                                              : std::vector<std::string>{"pair.idx"});
    if (firstExisted) {
      EXPECT_EQ(Text(dir.File("pair.sub")), "old sub");
    }
  }
  TempDir dir;
  const std::string idx = dir.WriteText("pair.idx", "old idx");
  FileWriter sub(dir.File("pair.sub")), index(idx);
  sub.Write(std::string("new sub"));
  index.Write(std::string("new idx"));
  ASSERT_TRUE(CommitPair(sub, index));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"pair.idx", "pair.sub"}));
  EXPECT_EQ(Text(dir.File("pair.sub")), "new sub");
  EXPECT_EQ(Text(idx), "new idx");
}

// A save is durable with one sync of each file and one of the folder after its renames: a
// pair shares that folder sync.
TEST(FileWriter, SyncsEachFileOnceAndTheFolderOnce) {
  TempDir dir;
  const std::string idx = dir.WriteText("pair.idx", "old idx");
  FileWriter sub(dir.File("pair.sub")), index(idx);
  sub.Write(std::string("new sub"));
  index.Write(std::string("new idx"));
  fileSyncs = folderSyncs = 0;
  ASSERT_TRUE(CommitPair(sub, index));
  EXPECT_EQ(fileSyncs, 2);
  EXPECT_EQ(folderSyncs, 1);
  fileSyncs = folderSyncs = 0;
  ASSERT_TRUE(WriteFile(dir.File("one.sup"), std::string("one")));
  EXPECT_EQ(fileSyncs, 1);
  EXPECT_EQ(folderSyncs, 1);
  fileSyncs = folderSyncs = 0;
  ASSERT_TRUE(WriteFile(dir.File("many.png"), std::string("png"), WriteOptions{false}));
  EXPECT_EQ(fileSyncs + folderSyncs, 0);
}

struct Interrupt {
  const char* name;
  int signal;
  bool unnamed;
};

class Interrupted : public ::testing::TestWithParam<Interrupt> {};

// A child writes half a file and waits; the signal ends it there. Only the old target may
// remain. SIGKILL cannot be caught, so only an unnamed temporary file passes it.
TEST_P(Interrupted, LeavesNoTemporaryFile) {
  TempDir dir;
  const std::string target = dir.WriteText("film.sup", "old");
  // Made before the fork so that both processes share it. The parent's read blocks until the child
  // reports, so the signal cannot arrive before the data has been handed to the writer.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    FileWriter w(target, {true, GetParam().unnamed});
    // More than the gathering buffer takes, so the temporary file really holds data when the
    // signal comes.
    w.Write(std::string(200000, 'n'));
    if (::write(ready[1], "x", 1) != 1) ::_exit(2);
    // pause returns whenever a handler has run, so the loop keeps the child from leaving by
    // itself. Only the signal may end it.
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  // Confirms the set-up before the kill: an unnamed temporary file does not appear in the folder,
  // while a named one is the second entry. Without this check, a writer that had not begun would
  // pass as well.
  EXPECT_EQ(Names(dir.path()).size(), GetParam().unnamed ? 1u : 2u);
  ::kill(pid, GetParam().signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The child must die of the signal itself. A handler that removed the file and then exited
  // normally would hide from the parent process that the run was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"film.sup"});
  EXPECT_EQ(Text(target), "old");
}

// The named cases use signals that can be caught, since there the file has to be removed before
// the process ends. With SIGKILL no code of the process runs any more, so the system itself must
// drop the unnamed file.
INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(Interrupt{"KillUnnamed", SIGKILL, true},
                                           Interrupt{"TermUnnamed", SIGTERM, true},
                                           Interrupt{"CtrlCNamed", SIGINT, false},
                                           Interrupt{"TermNamed", SIGTERM, false},
                                           Interrupt{"HangUpNamed", SIGHUP, false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tivrano
