// The writers behind tivrano-cli (SUP save, merged stream, VobSub pair, palette save, PNG
// render, PNG export with its list file) under the faults a disk can have. Each must fail with its
// message and exit status 1, and leave every file that was there before exactly as it was:
// no torn file in its place, no temporary file beside it.

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "support/spu_builder.h"

namespace {

namespace fs = std::filesystem;
using tivrano::testing::TempDir;

const std::string kSample = TIVRANO_SOURCE_DIR "/samples/tivrano-sample.sup";
const std::string kSecond = TIVRANO_SOURCE_DIR "/samples/tivrano-sample-second.sup";
constexpr uid_t kNobody = 65534;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// One writer: its command line over the output folder, the file it writes there (relative;
// it exists there before the run) and a part of the message its failure prints.
struct Writer {
  std::string name;
  std::string target;
  std::function<QStringList(const std::string& out, const std::string& in)> args;
  std::string message;       // "{out}" stands for the output folder
  bool exports = false;      // the export: a list file that grows, a folder of pictures
  std::string partner = {};  // a second file written with the target (a VobSub pair's .sub)
};

// Short names in test listings instead of byte dumps.
void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

const std::string kListFile = "s_spu.xml";
const std::string kOldListLine =
    "    <spu start=\"00:00:00.00\" image=\"old.png\" xoffset=\"0\" yoffset=\"0\" />\r\n";

std::vector<Writer> Writers() {
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  return {
      {"SupSave", "target.sup",
       [q](const std::string& out, const std::string&) {
         return QStringList{"recolor",  q(kSample), "-o",          q(out + "/target.sup"),
                            "--colors", "0,1,2,3",  "--opacities", "0,F,F,F",
                            "--force"};
       },
       "Error: Cannot write {out}/target.sup"},
      {"MergedStream", "target.sup",
       [q](const std::string& out, const std::string&) {
         return QStringList{"merge", q(kSample), q(kSecond), "-o", q(out + "/target.sup")};
       },
       "Error: Cannot write {out}/target.sup"},
      // The .sub is written with the .idx: the old pair stays whole whichever fails.
      {"VobSubPair", "target.idx",
       [q](const std::string& out, const std::string&) {
         return QStringList{"convert", q(kSample), q(out + "/target.idx")};
       },
       "Error: Cannot write {out}/target.", false, "target.sub"},
      {"PaletteSave", "target.pal",
       [q](const std::string& out, const std::string& in) {
         return QStringList{"palette", q(in + "/p.pal"), q(out + "/target.pal")};
       },
       "Cannot open file"},
      {"PngRender", "target.png",
       [q](const std::string& out, const std::string&) {
         return QStringList{"render", q(kSample), "1", "-o", q(out + "/target.png")};
       },
       "cannot write {out}/target.png"},
      // The export writes beside the stream: its first picture is the target. It builds a new
      // folder beside the old one: "cannot create {out}/s_SubPng: ..." when that cannot be
      // made, "cannot write {out}/s_SubPng/NAME.png: ..." for a picture.
      {"PngExportAndList", "s_SubPng/00+00+01+00.png",
       [q](const std::string& out, const std::string&) {
         return QStringList{"export", q(out + "/s.sup")};
       },
       "{out}/s_SubPng", true},
  };
}

// SizeLimitTiny stops a write a little past the export's old list line, so that its next
// line is cut short.
enum class Fault {
  ReadOnlyFolder,
  FullDisk,
  SizeLimitTiny,
  SizeLimitHalf,
  SizeLimitAllButOne,
  TargetIsFolder
};

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::ReadOnlyFolder: return "ReadOnlyFolder";
    case Fault::FullDisk: return "FullDisk";
    case Fault::SizeLimitTiny: return "SizeLimitTiny";
    case Fault::SizeLimitHalf: return "SizeLimitHalf";
    case Fault::SizeLimitAllButOne: return "SizeLimitAllButOne";
    case Fault::TargetIsFolder: return "TargetIsFolder";
  }
  return "?";
}

void PrintTo(Fault f, std::ostream* os) { *os << FaultName(f); }

struct CliRun {
  int exitCode = -1;
  bool crashed = false;
  std::string out, err;
};

// Runs tivrano-cli; the child drops to nobody and/or gets a file-size limit (with SIGXFSZ
// ignored, so that writes fail with EFBIG instead of killing it) or an address-space limit
// before it starts.
CliRun RunCli(const QStringList& args, bool asNobody, rlim_t sizeLimit, rlim_t addressSpace = 0) {
  QProcess p;
  p.setChildProcessModifier([asNobody, sizeLimit, addressSpace] {
    if (addressSpace > 0) {
      const rlimit r{addressSpace, addressSpace};
      if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(126);
    }
    if (sizeLimit > 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit r{sizeLimit, sizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(126);
    }
    if (asNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(126);
    }
  });
  p.start(TIVRANO_CLI, args);
  CliRun r;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
  }
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

struct Snapshot {
  std::map<std::string, std::string> files;  // relative path -> bytes
  std::set<std::string> folders;
};

Snapshot Take(const fs::path& root) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (rel == "filler") continue;
    if (e.is_directory()) {
      s.folders.insert(rel);
    } else {
      s.files[rel] = ReadAll(e.path());
    }
  }
  return s;
}

// The folders of a test: in/ holds inputs, out/ the writer's folder with what was there before.
class Layout {
 public:
  explicit Layout(const Writer& w) : w_(w) {
    ::chmod(dir_.path().c_str(), 0755);  // nobody must reach the inputs
    fs::create_directories(In());
    fs::create_directories(Out());
    std::string pal;
    for (int i = 0; i < 16; ++i) pal += "108080\r\n";
    WriteAll(In() + "/p.pal", pal);
  }
  ~Layout() {
    if (mounted_) ::umount2(Out().c_str(), MNT_DETACH);
  }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  std::string In() const { return dir_.path() + "/in"; }
  std::string Out() const { return dir_.path() + "/out"; }
  std::string Target() const { return Out() + "/" + w_.target; }

  // A small tmpfs over out/, in a mount namespace of this test process only (its children
  // share it). Returns why not when it cannot be had.
  std::string MountTmpfs() {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("private mounts: ") + std::strerror(errno);
    }
    if (::mount("tmpfs", Out().c_str(), "tmpfs", 0, "size=512k,mode=0755") != 0) {
      return std::string("mount tmpfs: ") + std::strerror(errno);
    }
    mounted_ = true;
    return {};
  }

  // What the writer's folder holds before the run: its target, an unrelated file and, for
  // the export, the stream beside which it writes and a list file with one line.
  void Populate(bool targetIsFolder) {
    WriteAll(Out() + "/keep.txt", "not to be touched\n");
    if (w_.exports) {
      fs::copy_file(kSample, Out() + "/s.sup");
      WriteAll(Out() + "/" + kListFile, kOldListLine);
    }
    fs::create_directories(fs::path(Target()).parent_path());
    if (!w_.partner.empty())
      WriteAll(Out() + "/" + w_.partner, "the old partner, which must survive\n");
    if (targetIsFolder) {
      fs::create_directories(Target());
      WriteAll(Target() + "/inside.txt", "inside a folder named like the target\n");
    } else {
      WriteAll(Target(), "the old " + w_.target + ", which must survive\n");
    }
  }

  // Takes the rest of the disk.
  void Fill() {
    std::ofstream filler(Out() + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      filler.flush();
    }
  }

  void MakeReadOnly() {
    for (const auto& e : fs::recursive_directory_iterator(Out())) {
      if (e.is_directory()) ::chmod(e.path().c_str(), 0555);
    }
    ::chmod(Out().c_str(), 0555);
  }

 private:
  const Writer& w_;
  TempDir dir_;
  bool mounted_ = false;
};

// The largest file a clean run of the writer writes: the file-size limits are set from it,
// so that the write fails partway and at its very last byte.
rlim_t CleanOutputSize(const Writer& w) {
  Layout clean(w);
  clean.Populate(false);
  const Snapshot before = Take(clean.Out());
  const CliRun r = RunCli(w.args(clean.Out(), clean.In()), false, 0);
  EXPECT_EQ(r.exitCode, 0) << "the writer fails without a fault:\n" << r.err;
  size_t largest = 0;
  for (const auto& [rel, bytes] : Take(clean.Out()).files) {
    const auto old = before.files.find(rel);
    if (old == before.files.end() || old->second != bytes)
      largest = std::max(largest, bytes.size());
  }
  return static_cast<rlim_t>(largest);
}

// The export stops at its first failed write and says why in the system's words; its
// summary names the list only when it wrote one.
void ExpectExportStoppedOnce(const CliRun& r, Fault fault, bool listUnchanged) {
  size_t failures = 0;
  for (size_t at = r.err.find("cannot "); at != std::string::npos;
       at = r.err.find("cannot ", at + 1))
    ++failures;
  EXPECT_LE(failures, 1u) << r.err;
  EXPECT_EQ(r.err.find("No such file or directory"), std::string::npos) << r.err;
  if (fault == Fault::ReadOnlyFolder) {
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  }
  if (fault == Fault::FullDisk) {
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  }
  if (listUnchanged) {
    EXPECT_EQ(r.out.find(kListFile), std::string::npos) << r.out;
  }
}

class WriterFault : public ::testing::TestWithParam<std::tuple<Writer, Fault>> {};

TEST_P(WriterFault, FailsCleanlyAndKeepsEveryFile) {
  const Writer& w = std::get<0>(GetParam());
  const Fault fault = std::get<1>(GetParam());
  if (w.exports && fault == Fault::TargetIsFolder) {
    GTEST_SKIP() << "the export replaces its old set as a whole, a folder at a picture's name "
                    "with it (ExportFault.ReExportReplacesTheOldSetWhole)";
  }
  bool asNobody = false;
  rlim_t limit = 0;
  if (fault == Fault::SizeLimitHalf || fault == Fault::SizeLimitAllButOne) {
    const rlim_t size = CleanOutputSize(w);
    ASSERT_GT(size, 2u);
    limit = fault == Fault::SizeLimitHalf ? size / 2 : size - 1;
  }
  if (fault == Fault::SizeLimitTiny) limit = kOldListLine.size() + 20;

  Layout layout(w);
  if (fault == Fault::FullDisk) {
    const std::string why = layout.MountTmpfs();
    if (!why.empty()) {
      GTEST_SKIP() << "no tmpfs to fill here (" << why << "); the file-size limit cases cover "
                   << "writes that fail partway";
    }
  }
  layout.Populate(fault == Fault::TargetIsFolder);
  if (fault == Fault::FullDisk) layout.Fill();
  if (fault == Fault::ReadOnlyFolder) {
    if (::geteuid() == 0) {
      asNobody = true;  // permissions do not stop root
    }
    layout.MakeReadOnly();
  }

  const fs::path out(layout.Out());
  const Snapshot before = Take(out);
  const CliRun r = RunCli(w.args(layout.Out(), layout.In()), asNobody, limit);
  ::chmod(out.c_str(), 0755);
  const Snapshot after = Take(out);

  ASSERT_FALSE(r.crashed) << r.err;
  if (r.exitCode == 126) GTEST_SKIP() << "this machine does not let the test drop to nobody";
  EXPECT_EQ(r.exitCode, 1) << "stderr:\n" << r.err;
  std::string message = w.message;
  if (const auto at = message.find("{out}"); at != std::string::npos) {
    message.replace(at, 5, layout.Out());
  }
  EXPECT_NE(r.err.find(message), std::string::npos) << "wanted \"" << message << "\" in:\n"
                                                    << r.err;

  if (w.exports)
    ExpectExportStoppedOnce(r, fault, before.files.at(kListFile) == after.files.at(kListFile));

  // A picture of the export may only be replaced by a whole new one, and only as part of a
  // whole new set: one that failed to write a picture leaves the old set as it was.
  const bool picturesPlaced = r.err.find("cannot ") == std::string::npos;
  auto wholePicture = [&](const std::string& rel) {
    return w.exports && picturesPlaced && rel.rfind("s_SubPng/", 0) == 0 &&
           !QImage(QString::fromStdString((out / rel).string())).isNull();
  };
  for (const auto& [rel, bytes] : before.files) {
    const auto now = after.files.find(rel);
    ASSERT_NE(now, after.files.end()) << rel << " is gone";
    if (w.exports && rel == kListFile) {
      // The list is replaced whole or not at all: as it was, or a whole spumux document.
      const std::string& list = now->second;
      const std::string head = "<subpictures>\r\n  <stream>\r\n";
      const std::string tail = "  </stream>\r\n</subpictures>\r\n";
      EXPECT_TRUE(list == bytes ||
                  (list.rfind(head, 0) == 0 && list.size() >= head.size() + tail.size() &&
                   list.compare(list.size() - tail.size(), tail.size(), tail) == 0))
          << "a torn list: " << list;
      continue;
    }
    if (now->second != bytes) {
      EXPECT_TRUE(wholePicture(rel)) << rel << " changed";
    }
  }
  for (const auto& folder : before.folders) EXPECT_TRUE(after.folders.count(folder)) << folder;
  for (const auto& folder : after.folders)
    EXPECT_TRUE(before.folders.count(folder)) << "left behind: " << folder;
  for (const auto& [rel, bytes] : after.files) {
    // Only the export leaves new files, and only whole pictures in its folder.
    if (!before.files.count(rel)) {
      EXPECT_TRUE(wholePicture(rel)) << "left behind: " << rel;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Writer, Fault>>& info) {
  return std::get<0>(info.param).name + "_" + FaultName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WriterFault,
    ::testing::Combine(::testing::ValuesIn(Writers()),
                       ::testing::Values(Fault::ReadOnlyFolder, Fault::FullDisk,
                                         Fault::SizeLimitTiny, Fault::SizeLimitHalf,
                                         Fault::SizeLimitAllButOne, Fault::TargetIsFolder)),
    CaseName);

// Export beside a stream in a read-only folder that has no picture folder yet: the folder
// cannot be made, and that is said once, with the reason.
TEST(ExportFault, ReadOnlyFolderWithoutPictureFolder) {
  const Writer w = Writers().back();
  ASSERT_TRUE(w.exports);
  Layout layout(w);
  fs::copy_file(kSample, layout.Out() + "/s.sup");
  layout.MakeReadOnly();
  const CliRun r = RunCli(w.args(layout.Out(), layout.In()), ::geteuid() == 0, 0);
  ::chmod(layout.Out().c_str(), 0755);
  ASSERT_FALSE(r.crashed) << r.err;
  if (r.exitCode == 126) GTEST_SKIP() << "this machine does not let the test drop to nobody";
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("cannot create " + layout.Out() + "/s_SubPng: Permission denied"),
            std::string::npos)
      << r.err;
  ExpectExportStoppedOnce(r, Fault::ReadOnlyFolder, true);
  EXPECT_FALSE(fs::exists(layout.Out() + "/s_SubPng"));
  EXPECT_FALSE(fs::exists(layout.Out() + "/" + kListFile));
}

// ---- The export's picture set: replaced as a whole, never half ---------------------------------

// A subtitle of the export's streams: a small one (20 x 4) in colour, or one of 720 x 100
// pixels of noise, whose PNG is some 18 kB.
std::vector<uint8_t> ExportSpu(uint8_t colour, bool noisy, unsigned seed) {
  tivrano::testing::SpuDescription d;
  d.color1 = colour;
  if (noisy) {
    d.x1 = 0;
    d.x2 = 719;
    d.y1 = 0;
    d.y2 = 99;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> code(4, 15);  // a run of 1 to 3 pixels of any value
    auto field = [&] {
      std::vector<uint8_t> bytes(50 * 360);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(code(rng) << 4 | code(rng));
      return bytes;
    };
    d.top = field();
    d.bottom = field();
  }
  return tivrano::testing::BuildSpu(d);
}

// Writes s.sup into folder: small subtitles one second apart, the last `noisy` of them noise.
void WriteExportStream(const std::string& folder, int count, int noisy, uint8_t colour) {
  std::vector<uint8_t> sup;
  for (int i = 0; i < count; ++i)
    tivrano::testing::Append(
        sup, tivrano::testing::BuildPacket(90000 * (i + 1),
                                           ExportSpu(colour, i >= count - noisy, unsigned(i))));
  std::ofstream(folder + "/s.sup", std::ios::binary)
      .write(reinterpret_cast<const char*>(sup.data()), static_cast<std::streamsize>(sup.size()));
}

// out/ after a first export of 12 small subtitles, as it must stay when a second one fails.
class ExportSet : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir_.path().c_str(), 0755);
    WriteExportStream(dir_.path(), 12, 0, 0x10);
    const CliRun first = RunCli({"export", QString::fromStdString(Stream())}, false, 0);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    before_ = Take(dir_.path());
    before_.files.erase("s.sup");
  }
  std::string Out() const { return dir_.path(); }
  std::string Stream() const { return dir_.path() + "/s.sup"; }
  void ExpectTheOldSet() const {
    Snapshot after = Take(dir_.path());
    after.files.erase("s.sup");
    EXPECT_EQ(after.folders, before_.folders);
    EXPECT_EQ(after.files.size(), before_.files.size());
    for (const auto& [rel, bytes] : before_.files) {
      const auto now = after.files.find(rel);
      ASSERT_NE(now, after.files.end()) << rel << " is gone";
      EXPECT_TRUE(now->second == bytes) << rel << " changed";
    }
    for (const auto& [rel, bytes] : after.files)
      EXPECT_TRUE(before_.files.count(rel)) << "left behind: " << rel;
  }

 private:
  TempDir dir_;
  Snapshot before_;
};

// Ten pictures of a new stream are written before the eleventh fails: none of them may take the
// place of an old one, and the list stays.
TEST_F(ExportSet, FailedReExportLeavesTheOldSet) {
  WriteExportStream(Out(), 12, 2, 0x20);
  const CliRun r = RunCli({"export", QString::fromStdString(Stream())}, false, 4096);
  ASSERT_FALSE(r.crashed) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write " + Out() + "/s_SubPng/00+00+1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Exported 0 of 12 subtitles\n"), std::string::npos) << r.out;
  ExpectTheOldSet();
}

// An export stopped by SIGINT or SIGTERM while it writes its pictures leaves the old set and
// nothing of the new one.
TEST_F(ExportSet, InterruptedExportLeavesTheOldSet) {
  WriteExportStream(Out(), 400, 388, 0x20);
  for (const int sig : {SIGINT, SIGTERM}) {
    QProcess p;
    p.start(TIVRANO_CLI, {"export", QString::fromStdString(Stream())});
    ASSERT_TRUE(p.waitForStarted());
    bool building = false;
    while (!building && !p.waitForFinished(0)) {
      for (const auto& e : fs::directory_iterator(Out()))
        building = building || e.path().filename().string().rfind(".s_SubPng.", 0) == 0;
    }
    ASSERT_TRUE(building) << "the export ended before its new folder was seen";
    ::kill(static_cast<pid_t>(p.processId()), sig);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "signal " << sig;
    ExpectTheOldSet();
  }
}

// A re-export replaces the old set as a whole: a folder at a picture's name and a picture of a
// longer stream go with it, and a link in it goes without what it points to.
TEST_F(ExportSet, ReExportReplacesTheOldSetWhole) {
  const std::string folder = Out() + "/s_SubPng";
  fs::remove(folder + "/00+00+01+00.png");
  fs::create_directories(folder + "/00+00+01+00.png");
  WriteAll(folder + "/00+00+01+00.png/inside.txt", "inside a folder named like a picture\n");
  WriteAll(Out() + "/victim.txt", "someone's file\n");
  fs::remove(folder + "/00+00+02+00.png");
  fs::create_symlink(Out() + "/victim.txt", folder + "/00+00+02+00.png");
  WriteExportStream(Out(), 3, 0, 0x20);
  const CliRun r = RunCli({"export", QString::fromStdString(Stream())}, false, 0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << e.path();
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"00+00+01+00.png", "00+00+02+00.png", "00+00+03+00.png"}));
  EXPECT_EQ(ReadAll(Out() + "/victim.txt"), "someone's file\n");
}

// A device or a FIFO as the output: refused with the reason, never replaced by a file (as
// root, -o /dev/null used to replace the device with a picture).
class SpecialTarget : public ::testing::TestWithParam<Writer> {};

TEST_P(SpecialTarget, IsRefusedAndLeftAlone) {
  const Writer& w = GetParam();
  if (w.exports) GTEST_SKIP() << "the export names its own files";
  if (!w.partner.empty()) GTEST_SKIP() << "a pair is known by its names' extensions";
  Layout layout(w);
  layout.Populate(false);
  const std::string fifo = layout.Out() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& target : {std::string("/dev/null"), fifo}) {
    QStringList args = w.args(layout.Out(), layout.In());
    args.replaceInStrings(QString::fromStdString(layout.Target()), QString::fromStdString(target));
    const CliRun r = RunCli(args, false, 0);
    EXPECT_EQ(r.exitCode, 1) << target << "\n" << r.err;
    EXPECT_NE(r.err.find("Not a regular file"), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_TRUE(target == fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode)) << target;
  }
}

// Under a limit on the address space, a VobSub pair too large to hold is refused with the
// system's words, as a SUP file is, and a pair is written without its .sub in memory (it is
// 2 KiB or more per subtitle): never an abort on std::bad_alloc.
constexpr rlim_t kMiB = rlim_t{1} << 20;

TEST(MemoryLimit, AVobSubPairTooLargeToHoldIsRefusedWithTheReason) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot reserve its shadow memory under an address-space limit";
#endif
  TempDir dir;
  const std::string idx = dir.File("large.idx");
  WriteAll(idx, "size: 720x576\nid: en, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n");
  // 3 GiB of hole: no disk, but more than the process may hold.
  WriteAll(dir.File("large.sub"), "");
  fs::resize_file(dir.File("large.sub"), uintmax_t{3} << 30);
  const CliRun r = RunCli({"report", QString::fromStdString(idx)}, false, 0, 1024 * kMiB);
  ASSERT_FALSE(r.crashed) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "Error: Cannot read file " + idx + "\nCannot allocate memory\n");
  EXPECT_EQ(r.out, "");
}

TEST(MemoryLimit, AVobSubPairIsWrittenWithoutHoldingItsSub) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot reserve its shadow memory under an address-space limit";
#endif
  // 100,000 subtitles: a .sub of 200 MB, which built in memory needed more than the limit.
  constexpr int kSubtitles = 100000;
  TempDir dir;
  const std::vector<uint8_t> spu = tivrano::testing::BuildSpu({});
  std::vector<uint8_t> sup;
  for (int i = 0; i < kSubtitles; ++i)
    tivrano::testing::Append(sup, tivrano::testing::BuildPacket(90000 + int64_t{i} * 4500, spu));
  const std::string in = dir.Write("many.sup", sup);
  const std::string idx = dir.File("many.idx");
  const CliRun r = RunCli({"convert", QString::fromStdString(in), QString::fromStdString(idx)},
                          false, 0, 320 * kMiB);
  ASSERT_FALSE(r.crashed) << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir.File("many.sub")), uintmax_t{kSubtitles} * 2048);
  std::ifstream lines(idx);
  int timestamps = 0;
  for (std::string line; std::getline(lines, line);) timestamps += line.rfind("timestamp:", 0) == 0;
  EXPECT_EQ(timestamps, kSubtitles);
}

INSTANTIATE_TEST_SUITE_P(Writers, SpecialTarget, ::testing::ValuesIn(Writers()),
                         [](const auto& row) { return row.param.name; });

// Another program cuts an input short while a command reads it. The cut comes as soon as the
// command has the file open or mapped; the command then ends with the message, exit status 1
// and nothing written, or, where its read was over before the cut, does its work on what it
// read. Never a crash (a mapped input used to end them all with SIGBUS).
struct InputReader {
  std::string name;
  QStringList (*args)(const QString& in, const QString& folder);
  std::vector<std::string> outputs;  // in the folder, written by a run that reads it whole
};

void PrintTo(const InputReader& c, std::ostream* os) { *os << c.name; }

std::vector<InputReader> InputReaders() {
  return {
      {"Report",
       [](const QString& in, const QString&) {
         return QStringList{"report", in};
       },
       {}},
      {"List",
       [](const QString& in, const QString&) {
         return QStringList{"list", in};
       },
       {}},
      {"MergeAsPrimary",
       [](const QString& in, const QString& folder) {
         return QStringList{"merge", in, QString::fromStdString(kSecond), "-o", folder + "/m.sup"};
       },
       {"m.sup"}},
      {"MergeAsSecondary",
       [](const QString& in, const QString& folder) {
         return QStringList{"merge", QString::fromStdString(kSample), in, "-o", folder + "/m.sup"};
       },
       {"m.sup"}},
      {"Export",
       [](const QString& in, const QString&) {
         return QStringList{"export", in};
       },
       {"long_SubPng", "long_spu.xml"}},
  };
}

// Whether process pid has path open or mapped.
bool HoldsFile(qint64 pid, const std::string& path) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  for (fs::directory_iterator it(proc + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    if (fs::read_symlink(it->path(), linkError) == path) return true;
  }
  std::ifstream maps(proc + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= path.size() &&
        line.compare(line.size() - path.size(), path.size(), path) == 0)
      return true;
  }
  return false;
}

class InputCutShort : public ::testing::TestWithParam<InputReader> {};

TEST_P(InputCutShort, EndsWithTheMessageOrReadsItWhole) {
  const InputReader& c = GetParam();
  TempDir dir;
  const std::string in = dir.File("long.sup");
  constexpr int64_t kPackets = 600;  // about 40 MB, which takes a while to read
  ASSERT_TRUE(tivrano::testing::WriteSparseStream(in, kPackets, {}));

  QProcess p;
  p.setStandardOutputFile(QString::fromStdString(dir.File("stdout.txt")));
  p.start(TIVRANO_CLI, c.args(QString::fromStdString(in), QString::fromStdString(dir.path())));
  ASSERT_TRUE(p.waitForStarted());
  bool held = false;
  while (!held && !p.waitForFinished(0)) held = HoldsFile(p.processId(), in);
  if (held) {
    ASSERT_EQ(::truncate(in.c_str(), 100000), 0);
  }
  p.waitForFinished(120000);
  const std::string err = p.readAllStandardError().toStdString();

  ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "killed by a signal\n" << err;
  if (!held) GTEST_SKIP() << "the command was done before the file could be cut";
  if (p.exitCode() == 1) {
    EXPECT_NE(err.find("Error: " + in + " changed while it was being read"), std::string::npos)
        << err;
    for (const std::string& o : c.outputs) EXPECT_FALSE(fs::exists(dir.File(o))) << o;
  } else {
    EXPECT_EQ(p.exitCode(), 0) << err;
    for (const std::string& o : c.outputs) EXPECT_TRUE(fs::exists(dir.File(o))) << o;
    if (c.name == "Report") {
      EXPECT_EQ(ReadAll(dir.File("stdout.txt")).rfind("Found Subtitles: 600\n", 0), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, InputCutShort, ::testing::ValuesIn(InputReaders()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
