/*
 * Drives WriteMergedStream with hand-timed subtitle stores and checks the written file, the counts
 * and the messages. Streams supplies the input, and Write fills a WriterRun with what the hooks
 * saw and what the writer returned. The compose hook stands in for real merging with a tiny
 * picture whose time stamp encodes its pair, so Stamps can tell from the file alone which packets
 * were merged and in what order. Runs that fail or are cancelled must leave the target's old bytes
 * and no second file beside it.
 */
#include "edit/merged_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/scripted_interaction.h"
#include "stream/sup_format.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// A real packet per subtitle, so that one kept alone can be compared byte for byte.
void AddSubtitle(SubtitleStore& s, int64_t start, int64_t end) {
  testing::SpuDescription desc;
  desc.x1 = 10 + s.Entries();  // every packet a little different
  // The end is set on the stored subtitle after the packet is added, so a test can choose an
  // overlap freely, or 0 for no end.
  testing::AddPacket(s, start, testing::BuildSpu(desc)).end = end;
}

std::vector<uint8_t> PacketOf(const SubtitleStore& s, int32_t i) {
  const auto at = s.bytes.begin() + s[i].packet.offset;
  // The ten header bytes come before the SPU and are not counted in spuSize.
  return {at, at + 10 + s[i].packet.spuSize};
}

// Three primary subtitles; only the second overlaps the secondary one.
struct Streams {
  SubtitleStore primary;
  SubtitleStore secondary;
  Streams() {
    AddSubtitle(primary, 0, 1000);
    AddSubtitle(primary, 5000, 8000);
    AddSubtitle(primary, 9000, 0);  // the last, without an end: no partner
    AddSubtitle(secondary, 4000, 100000000);
  }
};

// Composing may happen on several threads, so m guards merged. progress has no lock although the
// cancelled hook reads its size: both hooks rely on being called from one thread.
struct WriterRun {
  ScriptedInteraction ui;
  std::vector<int32_t> progress;
  std::mutex m;
  std::vector<std::pair<int32_t, int32_t>> merged;  // in the order the pairs were composed
  MergedWriteResult result;
};

// A merged packet's time stamp: 1,000,000 + 10 i + k. failAt makes composing fail there.
int64_t MergedStamp(int32_t i, int32_t k) { return 1000000 + 10 * i + k; }

// cancelAt: Cancel is pressed once that many subtitles were looked at (-1: never).
void Write(WriterRun& run, const Streams& s, const std::string& target, int32_t failAt = -1,
           int cancelAt = -1, int threads = 0) {
  MergedWriteHooks hooks;
  hooks.threads = threads;
  hooks.progress = [&](int32_t i) { run.progress.push_back(i); };
  // The sleep depends on i alone: pair 5 waits 295 microseconds and pair 8 only 52, so with
  // several threads the later one can overtake.
  hooks.compose = [&](int32_t i, int32_t k, MergedFrame& frame) {
    {
      std::lock_guard<std::mutex> lock(run.m);
      run.merged.emplace_back(i, k);
    }
    // Later pairs finish first now and then: the writer must still keep primary order.
    std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 300));
    frame.start = MergedStamp(i, k);
    frame.picture.width = 4;
    frame.picture.height = 4;
    frame.picture.index.assign(4, 0);
    frame.picture.words = {0};
    // With failAt at -1 this is true for every index, so composing succeeds throughout.
    return i != failAt;
  };
  // A cancelAt of 0 cancels before any progress is reported; 30 does so once 30 subtitles have
  // been reported.
  hooks.cancelled = [&run, cancelAt] {
    return cancelAt >= 0 && run.progress.size() >= static_cast<size_t>(cancelAt);
  };
  run.result = WriteMergedStream(s.primary, s.secondary, target, run.ui, hooks);
}

// The time stamps of the packets of a written stream.
std::vector<int64_t> Stamps(const std::vector<uint8_t>& file) {
  std::vector<int64_t> stamps;
  // The little-endian stamp sits at byte 2 and the big-endian SPU size at byte 10, so the next
  // packet starts 10 + size further on. The bound keeps both reads inside the file.
  for (size_t at = 0; at + 14 <= file.size(); at += 10 + ReadBE16(&file[at + 10])) {
    stamps.push_back(ReadLE64(&file[at + 2]));
  }
  return stamps;
}

TEST(MergedWriter, EveryPrimaryInOrderMergedOrAsItWas) {
  TempDir dir;
  // The target starts with 100 bytes of 7, so leftovers of the old file would show up in the
  // comparison of the tail below.
  const std::string target = dir.Write("out.sup", std::vector<uint8_t>(100, 7));
  Streams s;
  WriterRun run;
  Write(run, s, target);
  EXPECT_EQ(run.result.outcome, MergedWriteOutcome::Written);
  EXPECT_EQ(run.result.packets, 3);
  EXPECT_EQ(run.result.merged, 1);
  EXPECT_EQ(run.result.keptAlone, 2);
  EXPECT_EQ(MergedSummary(run.result), "1 packets merged, 2 primary subtitles kept alone");
  EXPECT_EQ(run.progress, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(run.merged, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
  const std::vector<uint8_t> out = ReadBytes(target);
  // The merged stamp is 1000010, far later than the 9000 after it: the order comes from the
  // primary index, not from sorting by time.
  EXPECT_EQ(Stamps(out), (std::vector<int64_t>{0, MergedStamp(1, 0), 9000}));
  const std::vector<uint8_t> first = PacketOf(s.primary, 0), last = PacketOf(s.primary, 2);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
  EXPECT_TRUE(std::equal(last.rbegin(), last.rend(), out.rbegin()));
  EXPECT_TRUE(run.ui.asked.empty()) << "the caller asks for the file";
  EXPECT_TRUE(run.ui.messages.empty());
  EXPECT_EQ(run.result.message, "");
  EXPECT_EQ(run.ui.busyDepth, 0);
  EXPECT_EQ(MergedProgressCaption("Tivrano", 0), "Tivrano  working on subtitle # 0");
}

TEST(MergedWriter, PairsOnSeveralThreadsAreWrittenInPrimaryOrder) {
  Streams s;
  // Streams fills itself on construction, so both stores are emptied before the longer input is
  // built.
  s.primary = {};
  s.secondary = SubtitleStore{};
  std::vector<int64_t> want;
  for (int32_t i = 0; i < 60; ++i) {
    AddSubtitle(s.primary, i * 100000, i * 100000 + 50000);
    if (i % 3 == 0) {
      want.push_back(i * 100000);  // no secondary line: kept alone
    } else {
      AddSubtitle(s.secondary, i * 100000 + 10000, i * 100000 + 40000);
      // The secondary index falls behind i because every third primary gets no line: primary 4
      // pairs with secondary 2, giving 1000042.
      want.push_back(MergedStamp(i, s.secondary.Count() - 1));
    }
  }
  for (int threads : {1, 4}) {
    TempDir dir;
    WriterRun run;
    Write(run, s, dir.File("out.sup"), -1, -1, threads);
    ASSERT_EQ(run.result.outcome, MergedWriteOutcome::Written) << threads;
    EXPECT_EQ(run.result.merged, 40);
    EXPECT_EQ(run.result.keptAlone, 20);
    EXPECT_EQ(Stamps(ReadBytes(dir.File("out.sup"))), want) << threads;
    ASSERT_EQ(run.progress.size(), 60u);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
  }
  // Cancel in the middle, with pairs still being coded ahead: the old file stays, alone.
  TempDir dir;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const std::string target = dir.Write("out.sup", old);
  WriterRun run;
  Write(run, s, target, -1, 30, 4);
  EXPECT_EQ(run.result.outcome, MergedWriteOutcome::Cancelled);
  // Exactly 30 means that no further subtitle is reported once the cancel hook answers true.
  EXPECT_EQ(run.progress.size(), 30u);
  EXPECT_EQ(ReadBytes(target), old);
  // The target is the folder's single entry, so no partial output remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(MergedWriter, Refusals) {
  struct Case {
    int32_t primaryCount, secondaryCount;
    const char* message;
  } cases[] = {{0, 1, kMsgNoPrimary}, {3, -1, kMsgNoSecondary}, {3, 0, kMsgNoSecondary}};
  for (const Case& c : cases) {
    Streams s;
    // Only the counts are overwritten and the subtitles stay in place, so the refusal has to
    // follow from counted.
    s.primary.counted = c.primaryCount;
    s.secondary.counted = c.secondaryCount;
    WriterRun run;
    Write(run, s, "/nowhere/out.sup");
    EXPECT_EQ(MergedSaveRefusal(s.primary, s.secondary), c.message);
    EXPECT_EQ(run.result.outcome, MergedWriteOutcome::Refused);
    EXPECT_EQ(run.result.message, c.message);
    EXPECT_TRUE(run.ui.messages.empty()) << "the caller shows the message";
  }
}

// The failing case uses index 1, the one primary with a partner; its message counts from one,
// hence subtitle 2 and secondary 1.
TEST(MergedWriter, UnfinishedRunsLeaveTheOldFile) {
  struct Case {
    const char* name;
    int32_t failAt;
    int cancelAt;
    MergedWriteOutcome outcome;
    const char* messageStart;
  } cases[] = {
      {"merged view fails", 1, -1, MergedWriteOutcome::Failed,
       "Error: Subtitle 2 could not be merged with secondary subtitle 1"},
      {"cancelled", -1, 0, MergedWriteOutcome::Cancelled,
       "Writing the merged stream was cancelled"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    const std::string target = dir.Write("out.sup", old);
    Streams s;
    WriterRun run;
    Write(run, s, target, c.failAt, c.cancelAt);
    EXPECT_EQ(run.result.outcome, c.outcome) << c.name;
    EXPECT_EQ(ReadBytes(target), old) << c.name;
    EXPECT_TRUE(run.ui.messages.empty()) << c.name;
    // rfind from position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(run.result.message.rfind(c.messageStart, 0), 0u) << run.result.message;
    EXPECT_NE(run.result.message.find(target), std::string::npos) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.name;
    EXPECT_EQ(run.ui.busyDepth, 0);
  }
}

TEST(MergedWriter, UnwritableTargetIsReportedBeforeAnyWork) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.sup"));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const std::string inFile = dir.Write("file.sup", old);
  // One target is itself a folder, the other has a plain file where its folder should be.
  for (const std::string& target : {dir.File("folder.sup"), inFile + "/out.sup"}) {
    Streams s;
    WriterRun run;
    Write(run, s, target);
    EXPECT_EQ(run.result.outcome, MergedWriteOutcome::Failed) << target;
    // The input does hold a pair to merge, so an empty list shows that the target was tried before
    // composing.
    EXPECT_TRUE(run.merged.empty()) << target;
    EXPECT_EQ(run.result.message.rfind("Error: Cannot write " + target + "\r\n", 0), 0u)
        << run.result.message;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.sup")));
  EXPECT_EQ(ReadBytes(inFile), old);
}

}  // namespace
}  // namespace tivrano
