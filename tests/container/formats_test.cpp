// The table of formats chooses by the name alone, and a stream written packet by packet into an
// output of another format is the file that format's writer makes of the same stream.

#include "container/formats.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "container/format_output.h"
#include "container/subtitle_files.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::BuildPacket;
using testing::BuildSpu;
using testing::ReadBytes;
using testing::TempDir;

TEST(FormatTable, ChoosesByTheName) {
  // Case does not matter, and only the last extension of the file name counts, not one in a
  // directory's name. A "#2" suffix does not hide the extension before it, and a name without an
  // extension falls to SUP.
  const struct {
    const char* name;
    const char* format;
  } cases[] = {
      {"film.mkv", "Matroska"},    {"film.MKS", "Matroska"}, {"film.mkv#2", "Matroska"},
      {"a.idx", "VobSub"},         {"a.SUB", "VobSub"},      {"a.sup", "SUP"},
      {"no-extension", "SUP"},     {"dir.idx/a.sup", "SUP"}, {"dir.mkv/a", "SUP"},
      {"a.sup#2", "SUP"},          {"A.SUP", "SUP"},         {"a.idx.sup", "SUP"},
      {"subtitles.Idx", "VobSub"}, {"film.xml", "BDN XML"},  {"A.XML", "BDN XML"},
  };
  for (const auto& c : cases) EXPECT_STREQ(FormatOf(c.name).name, c.format) << c.name;
}

// A VobSub index lists its streams with their counts, one subtitle in the singular.
TEST(FormatTable, VobSubStreamsWithTheirCounts) {
  TempDir dir;
  // Only the index is written, with no .sub beside it, so the listing has to work from the index
  // alone. The last stream has no timestamps and must still be listed, with a count of 0.
  const std::string idx =
      dir.WriteText("a.idx",
                    "id: en, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n"
                    "id: de, index: 1\ntimestamp: 00:00:01:000, filepos: 000000800\n"
                    "timestamp: 00:00:02:000, filepos: 000001000\nid: fr, index: 2\n");
  const InputTracks t = FormatOf(idx).listedTracks(idx);
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_EQ(t.tracks.size(), 3u);
  EXPECT_EQ(t.tracks[0].label, "0: en, 1 subtitle");
  EXPECT_EQ(t.tracks[1].label, "1: de, 2 subtitles");
  EXPECT_EQ(t.tracks[2].label, "2: fr, 0 subtitles");
}

// The dialogs list the formats of the table with the texts the window has always shown.
TEST(FormatTable, DialogFiltersNameEveryFormat) {
  const DialogFilters open = OpenDialogFilters();
  EXPECT_EQ(open.descriptions,
            "Subtitle Files (*.SUP;*.idx;*.sub;*.mkv;*.xml)|SUP Files (*.SUP)|VobSub "
            "(*.idx;*.sub)|Matroska (*.mkv)|BDN XML (*.xml)");
  // Descriptions and patterns are parallel lists split at "|", five parts each here, so a format
  // must take the same position in both.
  EXPECT_EQ(open.patterns, "*.SUP;*.idx;*.sub;*.mkv;*.xml|*.SUP|*.idx;*.sub|*.mkv|*.xml");
  const DialogFilters save = SaveDialogFilters();
  EXPECT_EQ(save.descriptions, "SUP Files (*.SUP)|Blu-ray PGS (*.sup)|VobSub (*.idx)");
  // The first two patterns differ only in case, so the position is what separates SUP from Blu-ray
  // PGS.
  EXPECT_EQ(save.patterns, "*.SUP|*.sup|*.idx");
}

// Three packets as a SUP file image.
std::vector<uint8_t> Stream() {
  std::vector<uint8_t> image;
  testing::SpuDescription shape;
  // The shape grows by 8 between packets, so no two pictures are alike and swapped or repeated
  // packets would show in a byte comparison.
  for (int64_t start : {90000, 180000, 360000}) {
    testing::Append(image, BuildPacket(start, BuildSpu(shape)));
    shape.x2 += 8;
  }
  return image;
}

// A failed ASSERT leaves only this helper; the failure is recorded and the calling test goes on.
void WritePackets(PacketSink& out, const std::vector<uint8_t>& image) {
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(out.Write(image));
}

TEST(FormatOutput, PacketsInAPairAreThePairOfTheLoadedStream) {
  const TempDir dir;
  const std::vector<uint8_t> image = Stream();
  OutputOptions options;
  // The language and one palette colour are set so that the comparison also covers how the options
  // reach the index.
  options.lang = "de";
  options.palette[3] = 0x123456;

  FormatOutput out(dir.File("packets.idx"));
  WritePackets(out.Packets(), image);
  // The order is write, commit, then Finish, which takes the options only once the packets are
  // complete.
  ASSERT_TRUE(out.Packets().Commit());
  const FormatOutput::Finished f = out.Finish(options);
  ASSERT_TRUE(f.taken);
  EXPECT_TRUE(f.messages.empty());
  ASSERT_TRUE(f.written.ok) << f.written.error;

  // The reference pair comes from the same image, loaded into a store and written in one go. The
  // two pairs have different base names, so equal bytes also mean that the index does not contain
  // its own name.
  SubtitleStore store;
  ScriptedInteraction quiet;
  ASSERT_TRUE(LoadPrimaryImage(image, store, quiet, {}).Loaded());
  ASSERT_TRUE(WriteSubtitleOutput(store, dir.File("store.idx"), options).ok);
  EXPECT_EQ(ReadBytes(dir.File("packets.idx")), ReadBytes(dir.File("store.idx")));
  EXPECT_EQ(ReadBytes(dir.File("packets.sub")), ReadBytes(dir.File("store.sub")));
}

TEST(FormatOutput, SupPacketsGoStraightIntoTheFileAtCommitOnly) {
  const TempDir dir;
  const std::vector<uint8_t> image = Stream();
  // The target exists beforehand, so the test can tell an untouched file from one that was emptied
  // or replaced.
  const std::string old = dir.Write("kept.sup", {'o', 'l', 'd'});
  {
    // The inner scope destroys the discarded output before the file is read and a second output
    // opens the same path.
    FormatOutput out(old);
    WritePackets(out.Packets(), image);
    out.Packets().Discard();
  }
  EXPECT_EQ(ReadBytes(old), (std::vector<uint8_t>{'o', 'l', 'd'}));

  FormatOutput out(old);
  WritePackets(out.Packets(), image);
  EXPECT_EQ(ReadBytes(old).size(), 3u) << "nothing shows before the commit";
  ASSERT_TRUE(out.Packets().Commit());
  EXPECT_TRUE(out.Finish({}).written.ok);
  // The committed file holds the packets byte for byte and nothing of the old content.
  EXPECT_EQ(ReadBytes(old), image);
}

TEST(FormatOutput, DiscardedPacketsWriteNoPair) {
  const TempDir dir;
  FormatOutput out(dir.File("never.idx"));
  WritePackets(out.Packets(), Stream());
  out.Packets().Discard();
  // Both halves are checked, since a lone index or a lone .sub would also be a leftover.
  EXPECT_FALSE(std::filesystem::exists(dir.File("never.idx")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("never.sub")));
}

}  // namespace
}  // namespace tivrano
