#include "edit/merged_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scripted_interaction.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::ReadBytes;
using testing::TempDir;

void AddSubtitle(SubtitleStore& s, int64_t start, int64_t end) {
  s.SubPos.push_back(static_cast<int32_t>(s.SubPos.size()));
  s.SubStart.push_back(start);
  s.SubEnd.push_back(end);
  s.SubCount = s.Entries();
}

// Three primary subtitles; only the second overlaps the secondary one.
struct Streams {
  SubtitleStore primary;
  SecondaryStore secondary;
  Streams() {
    AddSubtitle(primary, 0, 1000);
    AddSubtitle(primary, 5000, 8000);
    AddSubtitle(primary, 9000, 0);  // the last, without an end: no partner
    AddSubtitle(secondary, 4000, 100000000);
  }
};

struct WriterRun {
  ScriptedInteraction ui;
  std::vector<int32_t> progress;
  std::vector<std::pair<int32_t, int32_t>> merged;
  MergedWriteResult result;
};

// Each merged packet is "i k" as two bytes; failAt makes the merged view fail there.
void Write(WriterRun& run, const Streams& s, const std::string& target, int32_t failAt = -1,
           bool cancel = false) {
  run.ui.saveAnswers = {target};
  MergedWriteHooks hooks;
  hooks.progress = [&](int32_t i) { run.progress.push_back(i); };
  hooks.writeMerged = [&](int32_t i, int32_t k, std::vector<uint8_t>& out) {
    run.merged.emplace_back(i, k);
    out = {static_cast<uint8_t>(i), static_cast<uint8_t>(k)};
    return i != failAt;
  };
  hooks.cancelled = [cancel] { return cancel; };
  run.result = WriteMergedStream(s.primary, s.secondary, "/films/movie.sup", "/prog", run.ui, hooks);
}

TEST(MergedWriter, OnePacketPerPrimaryWithAPartnerReplacingTheOldFile) {
  TempDir dir;
  const std::string target = dir.Write("out.sup", std::vector<uint8_t>(100, 7));
  Streams s;
  WriterRun run;
  Write(run, s, target);
  EXPECT_EQ(run.result.outcome, MergedWriteOutcome::Written);
  EXPECT_EQ(run.result.packets, 1);
  EXPECT_EQ(run.progress, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(run.merged, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
  EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{1, 0}));
  ASSERT_EQ(run.ui.asked.size(), 1u);
  EXPECT_EQ(run.ui.asked[0].text, "/films/movie_new.sup");
  EXPECT_TRUE(run.ui.messages.empty());
  EXPECT_EQ(run.ui.busyDepth, 0);
  EXPECT_EQ(MergedProgressCaption("Tivrano", 0), "Tivrano  working on subtitle # 0");
}

TEST(MergedWriter, Refusals) {
  struct Case {
    int32_t primaryCount, secondaryCount;
    const char* message;
  } cases[] = {{0, 1, kMsgNoPrimary}, {3, -1, kMsgNoSecondary}, {3, 0, kMsgNoSecondary}};
  for (const Case& c : cases) {
    Streams s;
    s.primary.SubCount = c.primaryCount;
    s.secondary.SubCount = c.secondaryCount;
    WriterRun run;
    Write(run, s, "/nowhere/out.sup");
    EXPECT_EQ(run.result.outcome, MergedWriteOutcome::Refused);
    EXPECT_EQ(run.ui.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(run.ui.asked.size(), 1u) << "no dialog after a refusal";
  }
}

TEST(MergedWriter, UnfinishedRunsLeaveTheOldFile) {
  struct Case {
    const char* name;
    int32_t failAt;
    bool cancel;
    MergedWriteOutcome outcome;
    const char* messageStart;
  } cases[] = {
      {"merged view fails", 1, false, MergedWriteOutcome::Failed,
       "Error: Subtitle 2 could not be merged with secondary subtitle 1"},
      {"cancelled", -1, true, MergedWriteOutcome::Cancelled, "Writing the merged stream was cancelled"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    const std::string target = dir.Write("out.sup", old);
    Streams s;
    WriterRun run;
    Write(run, s, target, c.failAt, c.cancel);
    EXPECT_EQ(run.result.outcome, c.outcome) << c.name;
    EXPECT_EQ(ReadBytes(target), old) << c.name;
    ASSERT_EQ(run.ui.messages.size(), 1u) << c.name;
    EXPECT_EQ(run.ui.messages[0].rfind(c.messageStart, 0), 0u) << run.ui.messages[0];
    EXPECT_NE(run.ui.messages[0].find(target), std::string::npos) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.name;
    EXPECT_EQ(run.ui.busyDepth, 0);
  }
}

TEST(MergedWriter, UnwritableTargetIsReportedBeforeAnyWork) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.sup"));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const std::string inFile = dir.Write("file.sup", old);
  for (const std::string& target : {dir.File("folder.sup"), inFile + "/out.sup"}) {
    Streams s;
    WriterRun run;
    Write(run, s, target);
    EXPECT_EQ(run.result.outcome, MergedWriteOutcome::Failed) << target;
    EXPECT_TRUE(run.merged.empty()) << target;
    ASSERT_EQ(run.ui.messages.size(), 1u);
    EXPECT_EQ(run.ui.messages[0].rfind("Error: Cannot write " + target + "\r\n", 0), 0u)
        << run.ui.messages[0];
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.sup")));
  EXPECT_EQ(ReadBytes(inFile), old);
}

}  // namespace
}  // namespace tivrano
