// Every file of tests/data/malformed through `tivrano-cli report`, as a user would load it:
// the outcome (exit status), the subtitle and parse-error counts, the messages in order and
// the report lines its row of cases.tsv names. The rows come from scripts/make-malformed.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDir = TIVRANO_SOURCE_DIR "/tests/data/malformed";

struct Case {
  std::string file, outcome, subtitles, parseErrors;
  std::vector<std::string> messages, reportLines;
  std::string what;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size()) {
    parts.push_back(s.substr(from, at - from));
  }
  parts.push_back(s.substr(from));
  return parts;
}

std::vector<std::string> List(const std::string& cell) {
  return cell == "-" ? std::vector<std::string>{} : Split(cell, " | ");
}

std::vector<Case> LoadCases() {
  std::ifstream in(kDir + "/cases.tsv");
  std::vector<Case> cases;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const auto f = Split(line, "\t");
    if (f.size() != 7) {
      ADD_FAILURE() << "cases.tsv: expected 7 columns: " << line;
      continue;
    }
    cases.push_back({f[0], f[1], f[2], f[3], List(f[4]), List(f[5]), f[6]});
  }
  return cases;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines) {
    if (l == line) return true;
  }
  return false;
}

class Malformed : public ::testing::TestWithParam<Case> {};

TEST_P(Malformed, GetsItsDefinedAnswer) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.file + ": " + c.what);
  QProcess p;
  p.start(TIVRANO_CLI, {"report", QString::fromStdString(kDir + "/" + c.file)});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "crashed";
  const auto out = Lines(p.readAllStandardOutput().toStdString());
  auto err = Lines(p.readAllStandardError().toStdString());
  // Messages that name a file name it without the corpus folder in cases.tsv.
  for (auto& line : err) {
    for (size_t at; (at = line.find(kDir + "/")) != std::string::npos;)
      line.erase(at, kDir.size() + 1);
  }

  EXPECT_EQ(err, c.messages);
  if (c.outcome == "error") {
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(out.empty()) << "no report for a file that could not be read";
    return;
  }
  if (c.outcome == "no-signature") {
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(out.empty()) << "no report after a missing signature";
    return;
  }
  ASSERT_EQ(c.outcome, "loaded");
  EXPECT_EQ(p.exitCode(), 0);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "Found Subtitles: " + c.subtitles);
  EXPECT_EQ(out[1], "Parse errors: " + c.parseErrors);
  for (const auto& want : c.reportLines) EXPECT_TRUE(Contains(out, want)) << "missing: " << want;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // A pair's two files share a stem: all but SUP files keep their extension in the name.
  const std::filesystem::path file(info.param.file);
  std::string name = file.extension() == ".sup" ? file.stem().string() : file.filename().string();
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Malformed, ::testing::ValuesIn(LoadCases()), CaseName);

// A file added to the folder without a row would never be checked.
TEST(MalformedCorpus, EveryFileHasARow) {
  std::set<std::string> rows;
  for (const auto& c : LoadCases()) rows.insert(c.file);
  for (const auto& e : std::filesystem::directory_iterator(kDir)) {
    const std::string name = e.path().filename().string();
    if (name != "cases.tsv") {
      EXPECT_TRUE(rows.count(name)) << name << " has no row in cases.tsv";
    }
  }
}

}  // namespace
