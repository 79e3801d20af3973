// The executable starts without Qt Gui and loads the drawing module only for the commands that
// draw: where it looks for it, and what a missing or broken module gives.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

namespace fs = std::filesystem;

// An exitCode of -1 stands for a program that did not start, ran out of time or crashed; out and
// err are then empty.
struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

Outcome Start(const std::string& exe, const QStringList& args) {
  QProcess p;
  p.start(QString::fromStdString(exe), args);
  Outcome r;
  // waitForFinished is false both at the one-minute limit and when the program cannot start, while
  // a crash shows in exitStatus.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
    p.kill();
    // Waits for the killed child to end, so that the QProcess is not destroyed while it still
    // runs.
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// The NEEDED entries of readelf -d name the direct dependencies in brackets; a library that is
// pulled in by another library does not appear among them.
std::string Needed(const std::string& file) {
  const Outcome r = Start("readelf", {"-d", QString::fromStdString(file)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

TEST(DrawModule, OnlyTheModuleNeedsQtGui) {
  const std::string exe = Needed(TIVRANO_CLI);
  EXPECT_NE(exe.find("[libQt6Core.so"), std::string::npos) << exe;
  EXPECT_EQ(exe.find("[libQt6Gui.so"), std::string::npos) << exe;
  const std::string module = Needed(TIVRANO_DRAW_MODULE);
  EXPECT_NE(module.find("[libQt6Gui.so"), std::string::npos) << module;
}

// The executable copied into a folder of its own, laid out as installed (BIN/tivrano-cli),
// with the module where the case puts it.
class Installed : public ::testing::Test {
 protected:
  Installed() : sample_(dir_.File("a.sup")) {
    // As the executable sees its folder: every link resolved.
    fs::create_directories(fs::path(dir_.path()) / "bin");
    // canonical fails on a path that does not exist, so the folder is made first. The expected
    // messages are built from bin_ and compared letter by letter.
    bin_ = fs::canonical(fs::path(dir_.path()) / "bin");
    fs::copy_file(TIVRANO_CLI, Exe());
    fs::copy_file(std::string(TIVRANO_SAMPLES_DIR) + "/tivrano-sample.sup", sample_);
  }
  std::string Exe() const { return (bin_ / "tivrano-cli").string(); }
  // lexically_normal removes "." and ".." from the text alone, so the path can be built before the
  // module or its folder exists.
  std::string InstalledModule() const {
    return (bin_ / TIVRANO_DRAW_MODULE_DIR / fs::path(TIVRANO_DRAW_MODULE).filename())
        .lexically_normal()
        .string();
  }
  Outcome Cli(const QStringList& args) const { return Start(Exe(), args); }
  QString In(const std::string& name) const { return QString::fromStdString(dir_.File(name)); }

  // Declared before sample_, which is initialised from it: members are built in the order of
  // declaration.
  testing::TempDir dir_;
  fs::path bin_;
  std::string sample_;
};

TEST_F(Installed, CommandsThatDrawNothingNeedNoModule) {
  const QString a = QString::fromStdString(sample_);
  // merge is run here without --timing; with "--timing paired" it draws and belongs to the next
  // test.
  const std::vector<QStringList> commands = {
      {"report", a},
      {"list", a},
      {"convert", a, In("c.idx")},
      {"recolor", a, "-o", In("r.sup"), "--colors", "1,2,3,4", "--opacities", "0,F,F,F", "--force"},
      {"merge", a, a, "-o", In("m.sup")},
      {"--help"},
  };
  for (const QStringList& args : commands) {
    const Outcome r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err;
    EXPECT_EQ(r.err.find("drawing module"), std::string::npos) << r.err;
  }
}

TEST_F(Installed, ADrawingCommandWithoutItsModuleIsAClearError) {
  const QString a = QString::fromStdString(sample_);
  const std::string png = dir_.File("r.png");
  const std::vector<QStringList> commands = {
      {"render", a, "1", "-o", QString::fromStdString(png)},
      {"export", a},
      {"merge", a, a, "-o", In("p.sup"), "--timing", "paired"},
  };
  // The path comes twice: once from the tool itself and once at the head of the dynamic loader's
  // own text.
  const std::string want = "tivrano-cli: cannot load the drawing module " + InstalledModule() +
                           ": " + InstalledModule() +
                           ": cannot open shared object file: No such file or directory\n";
  for (const QStringList& args : commands) {
    const Outcome r = Cli(args);
    EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(r.out, "");
  }
  // A failed command leaves nothing behind, neither the files named with -o nor the folder for
  // export.
  EXPECT_FALSE(fs::exists(png));
  EXPECT_FALSE(fs::exists(dir_.File("p.sup")));
  EXPECT_FALSE(fs::exists(dir_.File("a_SubPng")));
}

TEST_F(Installed, ABrokenModuleBesideTheExecutableIsAClearError) {
  const std::string broken = (bin_ / fs::path(TIVRANO_DRAW_MODULE).filename()).string();
  dir_.WriteText("bin/" + fs::path(broken).filename().string(), "not a shared object\n");
  const Outcome r = Cli({"render", QString::fromStdString(sample_), "1", "-o", In("r.png")});
  EXPECT_EQ(r.exitCode, 1);
  // rfind from position 0 can match at the start only, which makes this a prefix test; the
  // loader's reason after the path is left open.
  EXPECT_EQ(r.err.rfind("tivrano-cli: cannot load the drawing module " + broken + ": ", 0), 0u)
      << r.err;
  // The first line break must be the last character. With an empty text both sides would be npos,
  // but the prefix check above fails then.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

TEST_F(Installed, TheModuleIsFoundWhereItIsInstalled) {
  fs::create_directories(fs::path(InstalledModule()).parent_path());
  // The link needs its parent folder, made just above; through it the built module is loaded from
  // the installed place.
  fs::create_symlink(TIVRANO_DRAW_MODULE, InstalledModule());
  const std::string png = dir_.File("r.png");
  const Outcome r =
      Cli({"render", QString::fromStdString(sample_), "1", "-o", QString::fromStdString(png)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(png));
}

}  // namespace
}  // namespace tivrano
