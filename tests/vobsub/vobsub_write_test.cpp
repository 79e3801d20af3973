// A VobSub pair saved over an old one: replaced as one or not at all, and through a symbolic
// link as the .idx, with the .sub beside the file the link names.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "support/spu_builder.h"
#include "vobsub/vobsub.h"

namespace tivrano {
namespace {

namespace fs = std::filesystem;
using testing::BuildPacket;
using testing::BuildSpu;
using testing::ReadBytes;
using testing::TempDir;

SubtitleStore TwoSubtitles() {
  std::vector<uint8_t> sup = BuildPacket(90000, BuildSpu({}));
  testing::Append(sup, BuildPacket(180000, BuildSpu({})));
  SubtitleStore store;
  ScriptedInteraction ui;
  EXPECT_TRUE(LoadPrimaryImage(std::move(sup), store, ui, {}).Loaded());
  return store;
}

std::string Text(const std::string& path) {
  const std::vector<uint8_t> b = ReadBytes(path);
  return {b.begin(), b.end()};
}

// What a folder holds apart from the names given: nothing left behind by the writer.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The .idx cannot be written (a folder holds its name): the old .sub stays as it was, and
// no temporary file is left beside it.
TEST(VobSubWrite, AFailingIdxLeavesTheOldSubAsItWas) {
  TempDir dir;
  dir.WriteText("pair.sub", "the old sub");
  ASSERT_EQ(::mkdir(dir.File("pair.idx").c_str(), 0755), 0);
  for (const std::string name : {"pair.idx", "pair.sub"}) {
    SCOPED_TRACE(name);
    const VobSubWritten w = WriteVobSub(dir.File(name), TwoSubtitles(), {}, 720, 576, "en");
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, "Error: Cannot write " + dir.File("pair.idx") + ": Is a directory");
    EXPECT_TRUE(Text(dir.File("pair.sub")) == "the old sub") << "the old .sub was replaced";
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"pair.idx", "pair.sub"}));
  }
}

// A link as the .idx: the file it names is replaced and the .sub goes beside that file
// (its folder, its stem), where a pair that was linked in finds its own .sub; the link stays,
// and reads the pair back.
TEST(VobSubWrite, ALinkedIdxPutsTheSubBesideTheFileItNames) {
  TempDir dir;
  fs::create_directories(dir.File("store"));
  fs::create_directories(dir.File("films"));
  dir.WriteText("store/real.idx", "old idx");
  dir.WriteText("store/real.sub", "old sub");
  fs::create_symlink("../store/real.idx", dir.File("films/film.idx"));
  const SubtitleStore store = TwoSubtitles();
  const VobSubWritten w = WriteVobSub(dir.File("films/film.idx"), store, {}, 720, 576, "en");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_TRUE(fs::is_symlink(dir.File("films/film.idx")));
  EXPECT_EQ(Entries(dir.File("films")), std::vector<std::string>{"film.idx"});
  EXPECT_EQ(Entries(dir.File("store")), (std::vector<std::string>{"real.idx", "real.sub"}));
  const VobSubPair expected = BuildVobSub(store, {}, 720, 576, "en");
  EXPECT_EQ(Text(dir.File("store/real.idx")), expected.idx);
  EXPECT_TRUE(ReadBytes(dir.File("store/real.sub")) == expected.sub) << "not the new .sub";
  // Opened again by the link's name, the pair is whole.
  const VobSubImage back = ReadVobSub(dir.File("films/film.idx"), std::nullopt);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_TRUE(back.sup == store.bytes.ToVector()) << "not the stream written";
}

// A long stream written line by line and pack by pack: the same bytes as the pair built in
// memory, and one timestamp line a pack (each SPU here fits one 2048-byte pack), its time
// the start rounded to the nearest millisecond (half a millisecond rounds up).
TEST(VobSubWrite, ALongStreamIsWrittenAsTheWholePairWouldBe) {
  constexpr int kCount = 24000;
  const std::vector<uint8_t> spu = BuildSpu({});
  std::vector<uint8_t> sup;
  for (int i = 0; i < kCount; ++i)
    testing::Append(sup, BuildPacket(90000 + i * int64_t{45045}, spu));
  SubtitleStore store;
  ScriptedInteraction ui;
  ASSERT_TRUE(LoadPrimaryImage(std::move(sup), store, ui, {}).Loaded());
  TempDir dir;
  const VobSubWritten w = WriteVobSub(dir.File("long.idx"), store, {}, 720, 576, "de");
  ASSERT_TRUE(w.ok) << w.error;
  const VobSubPair whole = BuildVobSub(store, {}, 720, 576, "de");
  EXPECT_TRUE(ReadBytes(dir.File("long.sub")) == whole.sub) << "not the .sub built whole";
  const std::string idx = Text(dir.File("long.idx"));
  EXPECT_EQ(idx, whole.idx);
  const size_t lines = idx.find("timestamp: ");
  ASSERT_NE(lines, std::string::npos);
  std::string expected;
  char line[80];
  for (int i = 0; i < kCount; ++i) {
    const int64_t ms = (90000 + i * int64_t{45045} + 45) / 90;
    std::snprintf(line, sizeof line, "timestamp: %02d:%02d:%02d:%03d, filepos: %09x\n",
                  static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000), i * 0x800);
    expected += line;
  }
  EXPECT_EQ(idx.substr(lines), expected);
  EXPECT_EQ(whole.sub.size(), size_t{kCount} * 0x800);
}

}  // namespace
}  // namespace tivrano
