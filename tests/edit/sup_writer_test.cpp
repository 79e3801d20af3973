/*
 * Checks how a loaded subtitle store is saved to disk: which output name is proposed, when a save
 * is refused, and what is left on disk when it fails. The cases build small stores by hand and
 * pass them to SaveSupFile with a target in a temporary folder of their own, then compare the
 * outcome, the message and the bytes on disk. The rule they share is that a save either replaces
 * the target completely or leaves the old file as it was. The last test lowers a limit of the
 * whole process and must restore it before anything else writes.
 */
#include "edit/sup_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <filesystem>

#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::ReadBytes;
using testing::TempDir;

TEST(SupWriter, OutputNameProposal) {
  struct Case {
    const char* source;
    const char* proposal;
    const char* folder;
  } cases[] = {
      {"/subs/film.sup", "/subs/film_new.sup", "/subs/"},
      {"/subs/film.part1.sup", "/subs/film.part1_new.sup", "/subs/"},
      {"/release.2/film.sup", "/release.2/film_new.sup", "/release.2/"},
      {"/release.2/film", "/release.2/film_new.sup", "/release.2/"},  // a dot only in a folder
      {"film", "film_new.sup", ""},
      {"a.b", "/prog/test_new.sup", "/prog/"},  // fewer than four characters
      {"", "/prog/test_new.sup", "/prog/"},
  };
  for (const Case& c : cases) {
    // Only the last extension is replaced, so film.part1.sup gives film.part1_new.sup, and a dot
    // in a folder name does not count. "film", with four characters, is still used as a name and
    // has an empty folder; "a.b", with three, falls back to a fixed name in the folder passed
    // here.
    const OutputProposal p = ProposeOutputName(c.source, "/prog");
    EXPECT_EQ(p.proposal, c.proposal) << c.source;
    EXPECT_EQ(p.folder, c.folder) << c.source;
  }
}

SubtitleStore StoreWith(std::vector<uint8_t> bytes) {
  SubtitleStore s;
  s.bytes = std::move(bytes);
  // No loader runs here, so the count is set by hand to make the store pass as loaded. The bytes
  // need not form real subtitles.
  s.counted = 1;
  return s;
}

TEST(SupWriter, WritesTheImageAndReplacesALongerFile) {
  TempDir dir;
  // The old file is far longer than the five new bytes, so a save that overwrote it without
  // cutting it off would leave a tail of 0xAA and fail the comparison.
  const std::string target = dir.Write("out.sup", std::vector<uint8_t>(5000, 0xAA));
  const SubtitleStore store = StoreWith({'S', 'P', 1, 2, 3});
  EXPECT_EQ(SaveSupRefusal(store), "");
  const SaveResult r = SaveSupFile(store, target);
  EXPECT_EQ(r.outcome, SaveOutcome::Saved);
  EXPECT_EQ(ReadBytes(target), store.bytes);
  EXPECT_EQ(r.message, "");
}

// At start-up, or after a load that found no signature, there is nothing to save: the window
// says so before its dialog, and the file is never replaced by an empty one.
TEST(SupWriter, NothingLoadedIsRefused) {
  TempDir dir;
  const std::string target = dir.Write("old.sup", {'o', 'l', 'd'});
  SubtitleStore empty;
  empty.bytes = {'X', 'Y'};  // a file read that held no SUP packet
  EXPECT_EQ(SaveSupRefusal(empty), "Error: No primary sup file loaded");
  // The save itself repeats the refusal, so a caller that skips SaveSupRefusal still cannot
  // overwrite the target.
  const SaveResult r = SaveSupFile(empty, target);
  EXPECT_EQ(r.outcome, SaveOutcome::Refused);
  EXPECT_EQ(r.message, "Error: No primary sup file loaded");
  EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// Each case prepares a target that cannot be written and the file whose bytes must survive.
struct FailedSave {
  const char* name;
  // A function rather than a path, because the temporary folder exists only once the test runs. It
  // also prepares the target inside that folder.
  std::function<std::string(const TempDir&)> target;  // "" to skip
  const char* survivor;                               // file inside dir that must stay
};

class SaveFailure : public ::testing::TestWithParam<FailedSave> {};

TEST_P(SaveFailure, LeavesTheOldFileAndSaysWhy) {
  TempDir dir;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  dir.Write("old.sup", old);
  const std::string target = GetParam().target(dir);
  if (target.empty()) GTEST_SKIP() << "running as root: a read-only folder does not stop writes";
  const SaveResult r = SaveSupFile(StoreWith({'S', 'P', 9, 9}), target);
  EXPECT_EQ(r.outcome, SaveOutcome::Failed);
  EXPECT_EQ(ReadBytes(dir.File(GetParam().survivor)), old);
  // Finding the prefix at position 0 means that the message begins with it; the size check that
  // follows demands some reason after the line break.
  EXPECT_EQ(r.message.rfind("Error: Cannot write " + target + "\r\n", 0), 0u) << r.message;
  EXPECT_GT(r.message.size(), ("Error: Cannot write " + target + "\r\n").size());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveFailure,
    ::testing::Values(FailedSave{"FolderAsTarget",
                                 [](const TempDir& d) {
                                   std::filesystem::create_directory(d.File("folder.sup"));
                                   // The file inside shows that the folder in the target's place
                                   // was neither removed nor emptied.
                                   d.Write("folder.sup/old.sup", {'o', 'l', 'd'});
                                   return d.File("folder.sup");
                                 },
                                 "folder.sup/old.sup"},
                      FailedSave{"PathInsideAFile",
                                 [](const TempDir& d) { return d.File("old.sup") + "/x.sup"; },
                                 "old.sup"},
                      FailedSave{"ReadOnlyFolder",
                                 [](const TempDir& d) -> std::string {
                                   if (::geteuid() == 0) return "";
                                   std::filesystem::create_directory(d.File("ro"));
                                   d.Write("ro/old.sup", {'o', 'l', 'd'});
                                   // This must follow the write of old.sup, which needs the write
                                   // permission removed here. Read and execute stay, so the test
                                   // can still open the file afterwards.
                                   std::filesystem::permissions(
                                       d.File("ro"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
                                   return d.File("ro/old.sup");
                                 },
                                 "ro/old.sup"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tivrano

namespace tivrano {
namespace {

// A write that fails half way (as on a full disk): the file size limit stops it.
TEST(SupWriter, WriteCutShortLeavesTheOldFile) {
  TempDir dir;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const std::string target = dir.Write("out.sup", old);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
  // error, which is the failure that SaveSupFile has to handle.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit drops, so the process may raise it again without privileges. At 4096 bytes
  // the image of 100000 is cut off part way.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const SaveResult r = SaveSupFile(StoreWith(std::vector<uint8_t>(100000, 1)), target);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The limit is raised before the handler returns, so no write can meet the low limit with the
  // default action in force. Both are restored before the checks, whose output may go to a file
  // too.
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.outcome, SaveOutcome::Failed);
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_NE(r.message.find(target), std::string::npos);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace tivrano
