// tivrano-cli is one file: copied alone into an empty folder it runs every command, and
// writes what the built one writes.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

Outcome Start(const std::string& exe, const std::string& folder, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(folder));
  p.start(QString::fromStdString(exe), args);
  Outcome r;
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file under folder with its bytes, by relative path.
std::string Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const auto& n : names) all += n + "\n" + Bytes(folder / n) + "\n";
  return all;
}

struct AloneCase {
  const char* name;
  QStringList args;  // run in a folder that holds a.sup and b.sup
};

void PrintTo(const AloneCase& c, std::ostream* os) { *os << c.name; }

// Both executables run in the same fresh folder in turn, so that even the paths they print
// and write are the same.
class CopiedAlone : public ::testing::TestWithParam<AloneCase> {
 protected:
  CopiedAlone() {
    fs::create_directories(Bin());
    fs::copy_file(TIVRANO_CLI, Bin() / "tivrano-cli");
  }
  // Nothing else in the copy's folder.
  fs::path Bin() const { return fs::path(dir_.path()) / "bin"; }
  fs::path Work() const { return fs::path(dir_.path()) / "work"; }

  // Runs exe in a fresh work folder; the folder's files afterwards in *files.
  Outcome RunIn(const std::string& exe, std::string* files) const {
    fs::remove_all(Work());
    fs::create_directories(Work());
    fs::copy_file(std::string(TIVRANO_SAMPLES_DIR) + "/tivrano-sample.sup", Work() / "a.sup");
    fs::copy_file(std::string(TIVRANO_SAMPLES_DIR) + "/tivrano-sample-second.sup",
                  Work() / "b.sup");
    const Outcome r = Start(exe, Work().string(), GetParam().args);
    *files = Listing(Work());
    return r;
  }

  testing::TempDir dir_;
};

TEST_P(CopiedAlone, RunsAsTheBuiltOne) {
  std::string builtFiles, copiedFiles;
  const Outcome built = RunIn(TIVRANO_CLI, &builtFiles);
  const Outcome copied = RunIn((Bin() / "tivrano-cli").string(), &copiedFiles);
  EXPECT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(copied.exitCode, 0) << copied.err;
  EXPECT_EQ(copied.out, built.out);
  EXPECT_EQ(copied.err, built.err);
  EXPECT_EQ(copiedFiles, builtFiles);
  EXPECT_EQ(std::distance(fs::directory_iterator(Bin()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, CopiedAlone,
    ::testing::Values(
        AloneCase{"Help", {"--help"}}, AloneCase{"Report", {"report", "a.sup"}},
        AloneCase{"ListJson", {"list", "a.sup", "--json"}},
        AloneCase{"Render", {"render", "a.sup", "2", "-o", "r.png", "--frame", "720"}},
        AloneCase{"Export", {"export", "a.sup"}},
        AloneCase{"Recolor",
                  {"recolor", "a.sup", "-o", "r.sup", "--colors", "1,2,3,4", "--opacities",
                   "0,F,F,F", "--force"}},
        AloneCase{"ExactMerge", {"merge", "a.sup", "b.sup", "-o", "m.sup"}},
        AloneCase{"PairedMerge", {"merge", "a.sup", "b.sup", "-o", "m.sup", "--timing", "paired"}},
        AloneCase{"ConvertVobSub", {"convert", "a.sup", "c.idx"}},
        AloneCase{"ConvertSup", {"convert", "a.sup", "c.sup"}}),
    [](const ::testing::TestParamInfo<AloneCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tivrano
