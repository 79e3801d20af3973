// A stream larger than 2 GiB, made sparse so that it costs little disk: every packet past the
// 2^31 mark must load, show and take a re-assignment at its own place.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "edit/assignment.h"
#include "platform/scripted_interaction.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

constexpr int64_t kPackets = 32800;  // the last ones start past 2^31

TEST(LargeStream, PacketsPast2GiBLoadShowAndTakeAReassignment) {
  testing::TempDir dir;
  const std::string path = dir.File("large.sup");
  ASSERT_TRUE(testing::WriteSparseStream(path, kPackets, {}));

  SubtitleStore store;
  ScriptedInteraction ui;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  const LoadResult r = LoadPrimaryStream(path, store, ui, hooks);
  ASSERT_TRUE(r.Loaded()) << (ui.messages.empty() ? "" : ui.messages[0]);
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(store.Count(), kPackets);
  EXPECT_EQ(store.stats.ParseErrors, 0);
  const int32_t last = store.Count() - 1;
  EXPECT_EQ(store[last].packet.offset, last * (10 + testing::kSparseSpuSize));
  ASSERT_GT(store[last].packet.offset, int64_t{1} << 31);
  EXPECT_EQ(store[last].start, last * int64_t{90000});

  // The last packet reads as its own bytes, not as those of a packet near the start.
  const ByteSpan body = store.Body(last);
  ASSERT_EQ(body.size, static_cast<size_t>(testing::kSparseSpuSize - 4));
  EXPECT_EQ(body.data, store.bytes.data() + store[last].packet.offset + 14);
  EXPECT_TRUE(ShowableWithoutView({body, store[last].control, 0}));

  const std::vector<uint8_t> firstBefore = store.Body(0).ToVector();
  ASSERT_EQ(WriteAssignment(store, last, {{0x43, 0x21}, {0x8F, 0xF0}}), 2);
  const ControlInfo info = WalkControlSequence(store.Body(last), store[last].packet.controlOffset);
  EXPECT_EQ(info.Colors, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(store.bytes[static_cast<size_t>(store[last].ColorParamOffset())], 0x43);
  EXPECT_EQ(store.Body(0).ToVector(), firstBefore);

  // The patch stays in memory until saved: the file keeps its bytes.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t onDisk[2] = {};
  EXPECT_EQ(::pread(fd, onDisk, 2, store[last].ColorParamOffset()), 2);
  ::close(fd);
  EXPECT_EQ(onDisk[0], 0x32);
  EXPECT_EQ(onDisk[1], 0x10);
}

}  // namespace
}  // namespace tivrano
