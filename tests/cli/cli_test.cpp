// tivrano-cli end to end: the built executable on the bundled samples, on bad input and on
// usage errors. The expected reports of the samples come from independent tools (see
// tests/data/cli/README.md), not from this program.

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/shared_samples.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::Append;
using testing::BuildPacket;
using testing::BuildSpu;
using testing::SpuDescription;
using testing::TempDir;

struct CliRun {
  int exitCode = -1;
  bool crashed = false;
  std::string out, err;
};

CliRun RunCli(const std::vector<std::string>& args, int timeoutMs = 60000) {
  QStringList qargs;
  for (const auto& a : args) qargs << QString::fromStdString(a);
  QProcess p;
  p.start(TIVRANO_CLI, qargs);
  CliRun r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    r.crashed = true;
  }
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  // A sanitizer build reports its findings on stderr and exits normally with status 1.
  r.crashed = r.crashed || p.exitStatus() == QProcess::CrashExit ||
              r.err.find("Sanitizer") != std::string::npos ||
              r.err.find("runtime error:") != std::string::npos;
  return r;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Golden(const std::string& name) {
  const std::string text = ReadText(std::string(TIVRANO_SOURCE_DIR) + "/tests/data/cli/" + name);
  EXPECT_FALSE(text.empty()) << "missing golden file " << name;
  return text;
}

// Inputs shared by the table: the bundled samples and a few hand-made files.
class CliFiles {
 public:
  CliFiles() {
    vars_["{sample}"] = std::string(TIVRANO_SAMPLES_DIR) + "/tivrano-sample.sup";
    vars_["{second}"] = std::string(TIVRANO_SAMPLES_DIR) + "/tivrano-sample-second.sup";
    vars_["{report}"] = Golden("tivrano-sample.report");
    vars_["{second-report}"] = Golden("tivrano-sample-second.report");
    vars_["{tmp}"] = dir_.path();
    vars_["{notsup}"] = dir_.WriteText("notsup.sup", "This is a text file, not a stream.\n");
    // The first packet has no SET_DSPXA, so it cannot be shown; the second is sound.
    SpuDescription noFields;
    noFields.withFields = false;
    std::vector<uint8_t> bytes = BuildPacket(90000, BuildSpu(noFields));
    Append(bytes, BuildPacket(180000, BuildSpu({})));
    vars_["{first-bad}"] = dir_.Write("first-bad.sup", bytes);
  }

  std::string Expand(std::string s) const {
    for (const auto& [key, value] : vars_) {
      for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    }
    return s;
  }

 private:
  TempDir dir_;
  std::map<std::string, std::string> vars_;
};

// An expectation on one output stream: exact text, a part of it, or anything.
struct Text {
  enum Kind { Any, Is, Has } kind = Any;
  std::string text;
};
Text Is(std::string t) { return {Text::Is, std::move(t)}; }
Text Has(std::string t) { return {Text::Has, std::move(t)}; }
const Text kEmpty = Is("");
const Text kAny{};

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  Text out, err;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

void ExpectText(const char* stream, const Text& want, const std::string& got,
                const CliFiles& files) {
  const std::string text = files.Expand(want.text);
  if (want.kind == Text::Is) {
    EXPECT_EQ(got, text) << "on " << stream;
  } else if (want.kind == Text::Has) {
    EXPECT_NE(got.find(text), std::string::npos) << stream << " lacks \"" << text << "\":\n" << got;
  }
}

class CliTest : public ::testing::TestWithParam<CliCase> {
 protected:
  static void SetUpTestSuite() { files_ = new CliFiles; }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  static CliFiles* files_;
};
CliFiles* CliTest::files_ = nullptr;

TEST_P(CliTest, Runs) {
  const CliCase& c = GetParam();
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(files_->Expand(a));
  const CliRun r = RunCli(args);
  ASSERT_FALSE(r.crashed) << r.err;
  EXPECT_EQ(r.exitCode, c.exitCode) << "stderr: " << r.err;
  ExpectText("stdout", c.out, r.out, *files_);
  ExpectText("stderr", c.err, r.err, *files_);
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "terminal output has LF line ends";
}

const char* kReportUsage = "Usage: tivrano-cli report FILE [--secondary SEC]";

INSTANTIATE_TEST_SUITE_P(
    Cli, CliTest,
    ::testing::Values(
        CliCase{"SampleReport", {"report", "{sample}"}, 0, Is("{report}"), kEmpty},
        CliCase{"SampleWithSecondary",
                {"report", "{sample}", "--secondary", "{second}"},
                0,
                Is("{report}\n{second-report}"),
                kEmpty},
        CliCase{"SecondaryOptionFirst",
                {"report", "--secondary={second}", "{sample}"},
                0,
                Is("{report}\n{second-report}"),
                kEmpty},
        CliCase{"NoSignature",
                {"report", "{notsup}"},
                1,
                kEmpty,
                Is("Error: No SUP signature found\n")},
        CliCase{"MissingFile",
                {"report", "{tmp}/missing.sup"},
                1,
                kEmpty,
                Is("Error: Cannot read file {tmp}/missing.sup\nNo such file or directory\n")},
        CliCase{"FolderAsFile", {"report", "{tmp}"}, 1, kEmpty, Has("Error: Cannot read file")},
        // Both streams load before anything is printed: a failing secondary leaves no half
        // report (not even the primary's) on standard output.
        CliCase{"SecondaryNoSignature",
                {"report", "{sample}", "--secondary", "{notsup}"},
                1,
                kEmpty,
                Is("Error: No SUP signature found in the secondary stream {notsup}\n")},
        CliCase{"PrimaryNoSignatureWithSecondary",
                {"report", "{notsup}", "--secondary", "{sample}"},
                1,
                kEmpty,
                Is("Error: No SUP signature found in the primary stream {notsup}\n")},
        CliCase{"SecondaryFirstCannotBeShown",
                {"report", "{sample}", "--secondary", "{first-bad}"},
                0,
                kAny,
                Is("Error converting subtitle! (the first subtitle of the secondary stream "
                   "{first-bad})\n")},
        CliCase{"SecondaryMissing",
                {"report", "{sample}", "--secondary", "{tmp}/none.sup"},
                1,
                kEmpty,
                Has("Error: Cannot read file")},
        CliCase{"FirstSubtitleCannotBeShown",
                {"report", "{first-bad}"},
                0,
                Has("Found Subtitles: 1\nParse errors: 1\n"),
                Is("Error converting subtitle!\nReading of {first-bad} stopped after its first "
                   "subtitle, which could not be converted\n")},
        // The load has reported the first subtitle already; rendering it says nothing more.
        CliCase{"RenderFirstSubtitleCannotBeShown",
                {"render", "{first-bad}", "1", "-o", "{tmp}/x.png"},
                1,
                kEmpty,
                Is("Error converting subtitle!\n")},
        CliCase{"NoArguments", {}, 2, kEmpty, Has("Usage: tivrano-cli COMMAND")},
        CliCase{"ReportWithoutFile", {"report"}, 2, kEmpty, Has(kReportUsage)},
        CliCase{"ReportTwoFiles", {"report", "{sample}", "{second}"}, 2, kEmpty, Has(kReportUsage)},
        CliCase{"UnknownOption", {"report", "--colour", "{sample}"}, 2, kEmpty, Has(kReportUsage)},
        CliCase{"SecondaryWithoutValue",
                {"report", "{sample}", "--secondary"},
                2,
                kEmpty,
                Has(kReportUsage)},
        CliCase{"UnknownCommand",
                {"frobnicate", "{sample}"},
                2,
                kEmpty,
                Has("unknown command 'frobnicate'")},
        CliCase{"Help", {"--help"}, 0, Has("report FILE [--secondary SEC]"), kEmpty},
        CliCase{"ReportHelp", {"report", "--help"}, 0, Has(kReportUsage), kEmpty},
        CliCase{"Version", {"--version"}, 0, Is("tivrano-cli " TIVRANO_VERSION_TEXT "\n"), kEmpty}),
    [](const ::testing::TestParamInfo<CliCase>& p) { return std::string(p.param.name); });

// The window takes its version from the same place: the programs agree, and it needs no
// display to say it.
// A FIFO without a writer or a device given as input is refused at once with the reason; a
// reader that opened it would wait for ever (the run is killed after 10 s, as a crash).
TEST(CliInputs, NotRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto fifoNamed = [&](const std::string& name) {
    std::filesystem::create_symlink(fifo, dir.File(name));
    return dir.File(name);
  };
  auto deviceNamed = [&](const std::string& name) {
    std::filesystem::create_symlink("/dev/zero", dir.File(name));
    return dir.File(name);
  };
  const std::string sample = dir.File("sample.sup");  // a copy: export writes beside it
  std::filesystem::copy_file(std::string(TIVRANO_SAMPLES_DIR) + "/tivrano-sample.sup", sample);
  const std::string kFifo = "Not a regular file (a FIFO)";
  const std::string kDevice = "Not a regular file (a device)";
  // A pair whose .idx is sound and whose .sub is the FIFO.
  dir.WriteText("pair.idx", "# VobSub index file, v7 (do not modify this line!)\nsize: 720x576\n");
  fifoNamed("pair.sub");
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"report", fifoNamed("in.sup")}, kFifo},
      {{"report", deviceNamed("zero.sup")}, kDevice},
      {{"convert", fifoNamed("in.idx"), dir.File("a.sup")}, kFifo},
      {{"convert", dir.File("pair.idx"), dir.File("b.sup")}, kFifo},
      {{"tracks", fifoNamed("film.mkv")}, kFifo},
      {{"palette", fifoNamed("colors.pal"), dir.File("c.pal")}, kFifo},
      {{"palette", fifoNamed("title.ifo"), dir.File("d.pal")}, kFifo},
      {{"palette", deviceNamed("zero.rgb"), dir.File("e.pal")}, kDevice},
      {{"export", sample, "--palette", fifoNamed("export.pal")}, kFifo},
  };
  for (const auto& c : cases) {
    const CliRun r = RunCli(c.args, 10000);
    ASSERT_FALSE(r.crashed) << c.args[0] << " " << c.args[1] << " waited on its input";
    EXPECT_EQ(r.exitCode, 1) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args[1] << ": " << r.err;
  }
  for (const char* out : {"a.sup", "b.sup", "c.pal", "d.pal", "e.pal", "sample_SubPng"})
    EXPECT_FALSE(std::filesystem::exists(dir.File(out))) << out;
}

// Output that would hold no subtitle is refused and nothing is written: a VobSub pair with an
// empty .sub, and an HD-DVD SUP (an "SP" packet whose SPU starts 00 00 and a 32-bit size)
// whose only packet has no control sequence, read as HD-DVD and not as DVD SUP packets.
TEST(CliInputs, AnEmptyResultIsAFailure) {
  TempDir dir;
  dir.WriteText("empty.idx", "# VobSub index file, v7 (do not modify this line!)\nsize: 720x576\n");
  dir.WriteText("empty.sub", "");
  std::vector<uint8_t> hd = {'S', 'P', 0x90, 0x5F, 0x01, 0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0, 0x1A};
  hd.resize(10 + 0x1A, 0);
  const std::string hdSup = dir.Write("hd.sup", hd);
  const struct {
    std::string in, out, message;
  } cases[] = {
      {dir.File("empty.idx"), "a.sup", "holds no subtitle"},
      {dir.File("empty.idx"), "b.idx", "holds no subtitle"},
      {dir.File("empty.idx"), "c.mkv", "holds no subtitle"},
      {hdSup, "d.sub", "is an HD-DVD SUP stream: it converts to a .sup only"},
      {hdSup, "e.sup", "holds no subtitle"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunCli({"convert", c.in, dir.File(c.out)});
    ASSERT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.exitCode, 1) << c.out << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.out << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File(c.out))) << c.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.sub")));
  // The report reads HD-DVD SUP: this one's only packet has no control sequence.
  const CliRun report = RunCli({"report", hdSup});
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_NE(report.out.find("Found Subtitles: 0"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("Stream: HD-DVD SUP, frame 1920x1080"), std::string::npos)
      << report.out;
}

TEST(CliVersion, TheWindowPrintsTheSameVersion) {
  QProcess window;
  window.start(TIVRANO_WINDOW, {"--version"});
  ASSERT_TRUE(window.waitForFinished(60000));
  EXPECT_EQ(window.exitCode(), 0);
  EXPECT_EQ(window.readAllStandardOutput().toStdString(), "tivrano " TIVRANO_VERSION_TEXT "\n");
  EXPECT_EQ(window.readAllStandardError().toStdString(), "");
  EXPECT_EQ(RunCli({"--version"}).out, "tivrano-cli " TIVRANO_VERSION_TEXT "\n");
}

// The real streams of the shared folder: nothing crashes, and what the report says agrees with
// the folder's README (counts, PTS turned into timecodes, display areas).
struct SharedCase {
  const char* file;
  int exitCode;
  std::vector<std::string> lines;  // report lines expected in stdout
  bool convertError = false;       // "Error converting subtitle!" for the first subtitle
  const char* what = nullptr;      // exit 1: what the message says the file is instead
};

const std::vector<SharedCase>& SharedCases() {
  static const std::vector<SharedCase> cases = {
      {"se-nonstandardlength.sup",
       0,
       {"Found Subtitles: 2", "Max subtitle width: 854 (532 to 1385)",
        "First timecode: 00:34:15.22", "Last timecode: 00:34:15.55"}},
      {"se-stuffing.sup",
       0,
       {"Found Subtitles: 1", "Max subtitle width: 854 (532 to 1385)",
        "First timecode: 00:34:15.22", "Last timecode: 00:34:15.22"}},
      {"se-windowstuffing.sup",
       0,
       {"Found Subtitles: 2", "Max subtitle width: 908 (520 to 1427)",
        "Max subtitle height: 130 (874 to 1003)", "First timecode: 00:00:05.13",
        "Last timecode: 00:00:05.46"}},
      {"se-mkv-vobsub.sup",
       0,
       {"Found Subtitles: 2", "Max subtitle width: 100 (310 to 409)",
        "Max subtitle height: 50 (511 to 560)", "First timecode: 00:00:01.00",
        "Last timecode: 00:00:03.02"}},
      // ffmpeg's dvdsub encoder writes 0xFFFF, "no end", for every one of its five.
      {"se-mkv-ffmpeg-noduration.sup",
       0,
       {"Found Subtitles: 5", "First timecode: 00:00:00.00", "Last timecode: 00:00:12.00",
        "Max duration (seconds): none, no subtitle has a duration",
        "Subtitles without duration : Yes"}},
      {"srs-example.sup",
       0,
       {"Found Subtitles: 2", "Max subtitle width: 921 (501 to 1421)",
        "Max subtitle height: 51 (915 to 965)", "First timecode: 00:00:49.47",
        "Last timecode: 00:00:52.64"}},
      {"srs-tiny.sup",
       0,
       {"Found Subtitles: 1", "Max subtitle width: 13 (352 to 364)",
        "Max subtitle height: 68 (397 to 464)", "First timecode: 00:00:01.00"}},
      {"srs-tiny-split.sup", 0, {"Found Subtitles: 1", "Max subtitle width: 13 (352 to 364)"}},
      // A Blu-ray PGS stream cut at both ends: an end segment before its first set, and a
      // last set without its end. One subtitle between, with two objects.
      {"hostile/se-pgs-not-sp.sup",
       0,
       {"Found Subtitles: 1", "Stream: Blu-ray PGS, frame 1920x1080 at 23.976 fps",
        "Parse errors: 2"}},
      {"hostile/crash-da39a3ee5e6b4b0d3255bfef95601890afd80709", 0, {"Found Subtitles: 0"}},
      {"hostile/crash-1b5dd8a00ee6778b6ad2b0d0cf19e4d5843f19ec",
       1,
       {},
       false,
       "an MPEG program stream, a VobSub .sub or a VOB"},
      {"hostile/crash-2664becc68e45f7462d05232de1bbf0eab76f66a", 1, {}},
      {"hostile/crash-27826298010098399e1a4c3576618f5b19cba7b5", 1, {}},
      {"hostile/crash-7949e5d5905609fa6c40fbcadb9fb2dc955e80cf",
       1,
       {},
       false,
       "an MPEG program stream, a VobSub .sub or a VOB"},
      {"hostile/crash-e97b11fa81f980cc1e0ef2edc0618fe5d46716ee",
       1,
       {},
       false,
       "an MPEG program stream, a VobSub .sub or a VOB"},
      {"hostile/crash-f236b38aa52d783e4e3c4ab0d9ce052f16bf4214",
       1,
       {},
       false,
       "an MPEG program stream, a VobSub .sub or a VOB"},
      // One damaged SPU each: the load stops after the first subtitle that cannot be shown.
      {"hostile/srs-crash-1b5d-spu.sup", 0, {"Found Subtitles: 1"}, true},
      {"hostile/srs-crash-2664-spu.sup", 0, {"Found Subtitles: 1"}, true},
      {"hostile/srs-crash-7949-spu.sup", 0, {"Found Subtitles: 1"}, true},
      {"hostile/srs-crash-e97b-spu.sup", 0, {"Found Subtitles: 1"}, true},
      // 47 SPUs, but the first lacks SET_DSPXA, so reading stops there.
      {"hostile/srs-fuzz-corpus-spus.sup", 0, {"Found Subtitles: 1", "Parse errors: 1"}, true},
  };
  return cases;
}

TEST(CliSharedSamples, ReportsAgreeWithTheirReadme) {
  const std::filesystem::path root = TIVRANO_SHARED_SAMPLES;
  TIVRANO_NEED_SHARED_GTEST(root.string());
  for (const SharedCase& c : SharedCases()) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = root / c.file;
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "listed in the README but missing: " << path;
      continue;
    }
    const CliRun r = RunCli({"report", path.string()});
    ASSERT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 1) {
      EXPECT_EQ(r.err,
                std::string("Error: No SUP signature found") +
                    (c.what ? std::string(" (this is ") + c.what + ", not a DVD SUP stream)" : "") +
                    "\n");
      EXPECT_EQ(r.out, "");
      continue;
    }
    EXPECT_EQ(r.err, c.convertError
                         ? "Error converting subtitle!\nReading of " + path.string() +
                               " stopped after its first subtitle, which could not be converted\n"
                         : "");
    for (const std::string& line : c.lines) {
      EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << "missing \"" << line << "\" in\n"
                                                            << r.out;
    }
  }
}

// Every file of the folder, listed or not, gives a clean exit (0 or 1), never a crash.
TEST(CliSharedSamples, NoFileCrashes) {
  const std::filesystem::path root = TIVRANO_SHARED_SAMPLES;
  TIVRANO_NEED_SHARED_GTEST(root.string());
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    const CliRun r = RunCli({"report", entry.path().string()});
    ASSERT_FALSE(r.crashed) << r.err;
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << "exit " << r.exitCode << ": " << r.err;
    if (r.exitCode == 0) {
      EXPECT_NE(r.out.find("Found Subtitles: "), std::string::npos);
    }
  }
  EXPECT_GT(files, 0);
}

// A PGS stream lists its display sets: times, area and objects, no DVD colour slots.
TEST(CliSharedSamples, PgsStreamLists) {
  const std::filesystem::path root = TIVRANO_SHARED_SAMPLES;
  TIVRANO_NEED_SHARED_GTEST(root.string());
  const std::string path = (root / "hostile/se-pgs-not-sp.sup").string();
  const CliRun text = RunCli({"list", path});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "1 offset=13 start=00:11:19.85 (61186140) end=- duration=- area=568,81-1351,991 "
            "forced=no objects=2 size=80801 accepted\n");
  const CliRun json = RunCli({"list", "--json", path});
  EXPECT_NE(json.out.find("\"objects\": 2"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("\"colors\""), std::string::npos) << json.out;
  // Commands that do not edit or write PGS yet refuse it by name, as before.
  const CliRun recolor = RunCli({"recolor", path, "-o", "/nonexistent/x.sup", "--colors", "0,1,2,3",
                                 "--opacities", "0,F,F,F"});
  EXPECT_EQ(recolor.exitCode, 1);
  EXPECT_NE(recolor.err.find("this is a Blu-ray PGS stream"), std::string::npos) << recolor.err;
}

}  // namespace
}  // namespace tivrano

namespace tivrano {
namespace {

// What a script checks after an edit, for every kind: the stream's kind, frame and count, and
// per packet start and end (to the millisecond), duration, forced and area.
TEST(CliList, JsonSaysTheStreamAndTheTimesOfEveryKind) {
  TempDir dir;
  SpuDescription forced;
  forced.forced = true;
  std::vector<uint8_t> bytes = BuildPacket(90001, BuildSpu(forced));
  Append(bytes, BuildPacket(450044, BuildSpu({})));
  const std::string sup = dir.Write("s.sup", bytes), idx = dir.File("s.idx");
  ASSERT_EQ(RunCli({"convert", sup, idx}).exitCode, 0);
  struct Case {
    std::string file;
    const char* kind;
    int width, height;  // 0: no frame
    int subtitles;
  };
  std::vector<Case> cases = {{sup, "dvd", 0, 0, 2}, {idx, "dvd", 720, 576, 2}};
  const std::string pgs = std::string(TIVRANO_SHARED_SAMPLES) + "/hostile/se-pgs-not-sp.sup";
  if (std::filesystem::exists(pgs)) cases.push_back({pgs, "pgs", 1920, 1080, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const CliRun r = RunCli({"list", c.file, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    const QJsonObject stream = doc["stream"].toObject();
    EXPECT_EQ(stream["kind"].toString().toStdString(), c.kind);
    EXPECT_EQ(stream["subtitles"].toInt(), c.subtitles);
    if (c.width == 0) {
      EXPECT_TRUE(stream["frame"].isNull());
    } else {
      EXPECT_EQ(stream["frame"].toObject()["width"].toInt(), c.width);
      EXPECT_EQ(stream["frame"].toObject()["height"].toInt(), c.height);
    }
    const QJsonArray packets = doc["packets"].toArray();
    ASSERT_EQ(packets.size(), c.subtitles);
    for (const QJsonValue& v : packets) {
      const QJsonObject p = v.toObject();
      for (const char* key : {"start", "end", "duration_ms", "forced", "area"})
        EXPECT_TRUE(p.contains(key)) << key;
      const QJsonObject start = p["start"].toObject();
      EXPECT_EQ(start["ms"].toInteger(), (start["ticks"].toInteger() + 45) / 90);
      if (!p["end"].isNull()) {
        const QJsonObject end = p["end"].toObject();
        EXPECT_EQ(end["ms"].toInteger(), (end["ticks"].toInteger() + 45) / 90);
      }
      EXPECT_TRUE(p["area"].isObject());
    }
    if (c.file != pgs) {
      EXPECT_EQ(packets[0].toObject()["start"].toObject()["ms"].toInteger(), 1000);
      EXPECT_EQ(packets[1].toObject()["start"].toObject()["ms"].toInteger(), 5000);
      EXPECT_TRUE(packets[0].toObject()["forced"].toBool());
    }
  }
}

// The listing for scripts: valid JSON (read back by python3's own parser), one object per
// packet in file order, and the values a script needs: forced, no stop time, why refused.
TEST(CliList, JsonPacketsForScripts) {
  TempDir dir;
  SpuDescription forced, noEnd, refused;
  forced.forced = true;
  noEnd.stopDelay = 0xFFFF;
  refused.withFields = false;
  std::vector<uint8_t> bytes = BuildPacket(90000, BuildSpu(forced));
  Append(bytes, BuildPacket(450000, BuildSpu(noEnd)));
  Append(bytes, BuildPacket(900000, BuildSpu(refused)));
  const std::string file = dir.Write("s.sup", bytes);

  const CliRun r = RunCli({"list", file, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string json = dir.WriteText("list.json", r.out);
  QProcess py;
  py.start("python3", {"-m", "json.tool", QString::fromStdString(json)});
  ASSERT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

  const QJsonArray packets =
      QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["packets"].toArray();
  ASSERT_EQ(packets.size(), 3);
  const QJsonObject p0 = packets[0].toObject(), p1 = packets[1].toObject(),
                    p2 = packets[2].toObject();
  EXPECT_EQ(p0["number"].toInt(), 1);
  EXPECT_EQ(p0["offset"].toInt(), 0);
  EXPECT_TRUE(p0["forced"].toBool());
  EXPECT_EQ(p0["start"].toObject()["time"].toString(), "00:00:01.00");
  EXPECT_EQ(p0["end"].toObject()["ticks"].toInteger(), 90000 + 90 * 1000);
  EXPECT_EQ(p0["area"].toObject()["width"].toInt(), 20);
  EXPECT_EQ(p0["colors"].toArray()[3].toInt(), 3);
  EXPECT_TRUE(p0["accepted"].toBool());
  EXPECT_FALSE(p1["forced"].toBool());
  EXPECT_TRUE(p1["duration_ms"].isNull());                       // 0xFFFF: no stop time
  EXPECT_EQ(p1["end"].toObject()["ticks"].toInteger(), 900000);  // runs to the next start
  EXPECT_EQ(p1["offset"].toInt(), p0["spu_size"].toInt() + 10);
  EXPECT_FALSE(p2["accepted"].toBool());
  EXPECT_EQ(p2["reason"].toString(), "no SET_DSPXA");

  const CliRun text = RunCli({"list", file});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("\n3 offset="), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" forced=yes "), std::string::npos);
  EXPECT_NE(text.out.find("refused: no SET_DSPXA\n"), std::string::npos);

  const CliRun report = RunCli({"report", file, "--json"});
  ASSERT_EQ(report.exitCode, 0) << report.err;
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(report.out)).object();
  EXPECT_EQ(o["subtitles"].toInt(), 3);
  EXPECT_EQ(o["parse_errors"].toInt(), 1);
  EXPECT_EQ(o["forced"].toInt(), 1);
  EXPECT_TRUE(o["without_duration"].toBool());
  EXPECT_EQ(o["max_duration_ms"].toInt(), 1005);
  EXPECT_EQ(o["slots"].toArray()[3].toObject()["colors"].toArray()[0].toInt(), 3);
}

}  // namespace
}  // namespace tivrano

namespace tivrano {
namespace {

int RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return -1;
  return p.exitCode();
}

// The bundled sample as the VobSub pair BASE.idx/.sub, made by the independent converter.
int SamplePair(const QString& base) {
  return RunTool("python3", {TIVRANO_SOURCE_DIR "/scripts/peers/sup2vobsub",
                             TIVRANO_SAMPLES_DIR "/tivrano-sample.sup", base});
}

// A track name is the muxer's text: printed with its control characters escaped, so that
// each track stays one line and no escape sequence reaches the terminal.
TEST(CliTracks, ControlCharactersInNamesAreEscaped) {
  for (const char* tool : {"mkvmerge", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " not installed";
  }
  TempDir dir;
  const QString d = QString::fromStdString(dir.path());
  ASSERT_EQ(SamplePair(d + "/a"), 0);
  ASSERT_EQ(
      RunTool("mkvmerge", {"-q", "-o", d + "/f.mkv", "--track-name",
                           QString::fromUtf8("0:two\nlines\x1b[31m\ttab\u0085end"), d + "/a.idx"}),
      0);
  const CliRun r = RunCli({"tracks", dir.File("f.mkv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0: VobSub, eng, two\\nlines\\x1b[31m\\ttab\\u0085end\n");
}

// ffmpeg's dvdsub encoder writes a stop delay of 0xFFFF for a subtitle whose end it does not
// know: the bundled sample through DVB subtitles (whose last one has no end) and back to
// dvdsub in Matroska. That subtitle has no duration; the longest comes from the others.
TEST(CliNoEnd, FfmpegDvdsubEncoderStream) {
  for (const char* tool : {"ffmpeg", "mkvextract", "python3"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " not installed";
  }
  TempDir dir;
  const QString d = QString::fromStdString(dir.path());
  ASSERT_EQ(SamplePair(d + "/a"), 0);
  ASSERT_EQ(RunTool("ffmpeg", {"-v", "error", "-y", "-i", d + "/a.idx", "-map", "0:s:0", "-c:s",
                               "dvbsub", "-f", "mpegts", d + "/b.ts"}),
            0);
  ASSERT_EQ(RunTool("ffmpeg", {"-v", "error", "-y", "-i", d + "/b.ts", "-map", "0:s:0", "-c:s",
                               "dvdsub", "-s", "720x576", "-f", "matroska", d + "/c.mkv"}),
            0);
  ASSERT_EQ(RunTool("mkvextract", {d + "/c.mkv", "tracks", "0:" + d + "/c.idx"}), 0);

  const CliRun list = RunCli({"list", dir.File("c.idx"), "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const QJsonArray packets =
      QJsonDocument::fromJson(QByteArray::fromStdString(list.out)).object()["packets"].toArray();
  ASSERT_EQ(packets.size(), 7);
  EXPECT_EQ(packets[6].toObject()["stop_delay"].toInt(), 0xFFFF);  // what the encoder wrote
  EXPECT_TRUE(packets[6].toObject()["duration_ms"].isNull());

  const CliRun report = RunCli({"report", dir.File("c.idx")});
  ASSERT_EQ(report.exitCode, 0) << report.err;
  EXPECT_NE(report.out.find("Subtitles without duration : Yes\n"), std::string::npos) << report.out;
  EXPECT_EQ(report.out.find("Max duration (seconds): 728"), std::string::npos) << report.out;
  EXPECT_EQ(report.out.find("Max duration (seconds): -.00"), std::string::npos) << report.out;
}

}  // namespace
}  // namespace tivrano
