/*
 * Runs subtitle streams through LoadPrimaryStream and LoadSecondaryStream and checks the
 * subtitles, the report text, the messages and the hook calls that come back. Packet builds one
 * timed packet from an SpuDescription and Append strings packets into a stream, which is written
 * to a temporary file because the loaders take a path. LoadBytes does this for a primary stream
 * and gathers the results in a Loaded; the tests that need other hooks, a secondary stream or a
 * file changed during the load set up the call themselves. Times are ticks of 1/90000 s, and one
 * unit of a stop delay is 1000 ticks.
 */
#include "stream/loader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/scripted_interaction.h"
#include "stream/control_parser.h"
#include "support/shared_samples.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::Append;
using testing::BuildPacket;
using testing::BuildSpu;
using testing::SpuDescription;
using testing::TempDir;

// The flags in stream order, so that a single comparison checks their number as well as their
// values.
std::vector<bool> Forced(const SubtitleStore& store) {
  std::vector<bool> forced;
  for (const Subtitle& s : store.subtitles) forced.push_back(s.forced);
  return forced;
}

std::vector<int64_t> Ends(const SubtitleStore& store) {
  std::vector<int64_t> ends;
  for (const Subtitle& s : store.subtitles) ends.push_back(s.end);
  return ends;
}

// The pts is the start time in ticks: 90000 is shown as 00:00:01.00. A description left at its
// defaults has a stop delay of 90, thus a duration of 90 * 1000 ticks, one second.
std::vector<uint8_t> Packet(int64_t pts, SpuDescription s = {}) {
  return BuildPacket(pts, BuildSpu(s));
}

// What one load left behind. The result, the store and the user interface stay together here, so a
// test can compare the messages returned with those shown and see that busyDepth is back at 0.
struct Loaded {
  LoadResult result;
  SubtitleStore store;
  ScriptedInteraction ui;
  std::vector<bool> firstRead;  // what firstPacketRead said, once per call
  std::vector<int64_t> progress;
  int shown = 0;
};

// Loads the bytes as a primary stream with all three hooks set. The hooks capture locals by
// reference, so they are good only for the call made here. The answer of showFirst is the caller's
// firstShows, which lets a test play a first subtitle that cannot be drawn.
std::unique_ptr<Loaded> LoadBytes(const std::vector<uint8_t>& bytes, bool firstShows = true) {
  TempDir dir;
  const std::string path = dir.Write("a.sup", bytes);
  auto out = std::make_unique<Loaded>();
  LoadHooks hooks;
  hooks.showFirst = [&](const SpuPacketView&) {
    ++out->shown;
    return firstShows;
  };
  hooks.firstPacketRead = [&](bool shown) { out->firstRead.push_back(shown); };
  // The total must be the file's size at every call, so it is checked here and only the bytes read
  // are kept for the tests.
  hooks.progress = [&](int64_t read, int64_t total) {
    EXPECT_EQ(total, static_cast<int64_t>(bytes.size()));
    out->progress.push_back(read);
  };
  out->result = LoadPrimaryStream(path, out->store, out->ui, hooks);
  return out;
}

// Splits at CR LF and drops the separators. A last line without one is not returned but fails the
// check below: for "a", CR LF, "b" the search ends with from at 3 while the report has 4
// characters. An empty report gives no lines and passes.
std::vector<std::string> Lines(const std::string& report) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = report.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(report.substr(from, at - from));
  }
  EXPECT_EQ(from, report.size()) << "every line ends with CR LF";
  return lines;
}

// A stop delay of exactly 0xFFFF is an encoder's "no end": no stop time, as a delay of 0;
// one below it is a real stop time of 728 s.
TEST(PrimaryLoader, StopDelay0xFFFFIsNoStopTime) {
  // The report rounds the longest duration up to hundredths: the third subtitle's 100 units are
  // 100000 ticks, 1.111 s, printed as 1.12. That one is the longest as long as the middle subtitle
  // has no stop time. With 0xFFFE the middle one lasts 65534000 ticks, 728.155 s, printed as
  // 728.16.
  struct Case {
    uint16_t middle;
    bool noDuration;
    const char* longest;
    int64_t middleEnd;  // end of the middle subtitle
  } cases[] = {{0xFFFF, true, "1.12", 900000},
               {0, true, "1.12", 900000},
               {0xFFFE, false, "728.16", 450000 + 0xFFFE * int64_t{1000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.middle);
    std::vector<uint8_t> file;
    SpuDescription a, b, d;
    a.stopDelay = 90;
    b.stopDelay = c.middle;
    d.stopDelay = 100;
    Append(file, Packet(90000, a));
    Append(file, Packet(450000, b));
    Append(file, Packet(900000, d));
    auto l = LoadBytes(file);
    ASSERT_TRUE(l->result.Loaded());
    // In a primary stream a real stop time stands even when it lies beyond the next start: with
    // 0xFFFE the end is 65984000 although the third subtitle starts at 900000. The secondary
    // loader cuts at the next start instead, see SecondaryEndTimes.
    EXPECT_EQ(l->store[1].end, c.middleEnd);  // without a stop time: the next start
    const auto lines = Lines(l->result.report);
    EXPECT_EQ(lines[7], std::string("Max duration (seconds): ") + c.longest);
    EXPECT_EQ(lines[8],
              std::string("Subtitles without duration : ") + (c.noDuration ? "Yes" : "No"));
  }
}

TEST(SupPacket, ParsedAlone) {
  SpuDescription d;
  d.x1 = 30;
  const std::vector<uint8_t> spu = BuildSpu(d);
  const std::vector<uint8_t> packet = BuildPacket(123456, spu);
  const SpuPacketView v = ParseSupPacket(packet);
  EXPECT_EQ(v.start, 123456);
  // The body leaves out the SPU's first four bytes, its size and its control offset. In the packet
  // it therefore starts at 14: 10 bytes of packet header and those four.
  EXPECT_EQ(v.body.size, spu.size() - 4);
  // The body points into the packet's own bytes and is no copy, so the packet has to outlive the
  // view.
  EXPECT_EQ(v.body.data, packet.data() + 14);
  EXPECT_TRUE(v.control.Accepted);
  EXPECT_EQ(v.control.X1, 30);
  // Shorter than a packet header: nothing to parse.
  const SpuPacketView cut = ParseSupPacket(ByteSpan(packet.data(), 13));
  EXPECT_EQ(cut.body.size, 0u);
  EXPECT_FALSE(cut.control.Accepted);
}

TEST(PrimaryLoader, ForcedSubtitlesAreRecorded) {
  SpuDescription forced;
  forced.forced = true;
  std::vector<uint8_t> file = Packet(90000, forced);
  Append(file, Packet(180000));
  auto l = LoadBytes(file);
  ASSERT_TRUE(l->result.Loaded());
  EXPECT_EQ(Forced(l->store), (std::vector<bool>{true, false}));
}

TEST(PrimaryLoader, TwoPacketsWithDelays90And0) {
  std::vector<uint8_t> file;
  SpuDescription a;
  a.stopDelay = 90;
  SpuDescription b;
  b.stopDelay = 0;
  Append(file, Packet(90000, a));
  Append(file, Packet(450000, b));
  auto l = LoadBytes(file);
  ASSERT_TRUE(l->result.Loaded());
  EXPECT_EQ(l->store.Count(), 2);
  // 90 units of 1000 ticks each, counted from the start of the subtitle.
  EXPECT_EQ(l->store[0].end, 90000 + 90000);
  // Without a stop time the end would be the next start. This is the last subtitle of a primary
  // stream, so there is none and the end stays 0.
  EXPECT_EQ(l->store[1].end, 0);
  EXPECT_EQ(l->store[0].stop, std::optional<int64_t>(90000 + 90000));
  EXPECT_EQ(l->store[1].stop, std::nullopt);  // a delay of 0 is no stop time
  // A packet takes up 10 bytes besides its SPU, and the size field counts only the SPU. The next
  // packet thus starts spuSize + 10 bytes after this one.
  EXPECT_EQ(l->store[1].packet.offset, l->store[0].packet.spuSize + 10);
  EXPECT_EQ(l->store.bytes, file);
  EXPECT_EQ(l->shown, 1);
  EXPECT_EQ(l->firstRead, std::vector<bool>{true});
  // After each packet, the bytes read: the end of the packet.
  EXPECT_EQ(l->progress,
            (std::vector<int64_t>{l->store[1].packet.offset, static_cast<int64_t>(file.size())}));
  // An offset into the whole file: the packet's offset, 14 bytes up to the body, then
  // ColorParamIndex, which is 10 for the builder's layout and counts from the start of the body.
  EXPECT_EQ(l->store[1].ColorParamOffset(), l->store[1].packet.offset + 14 + 10);
  EXPECT_EQ(Forced(l->store), (std::vector<bool>{false, false}));
  const auto lines = Lines(l->result.report);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Found Subtitles: 2");
  EXPECT_EQ(lines[1], "Parse errors: 0");
  // Both edges belong to the area, so the width is 119 - 100 + 1 = 20 and the height 403 - 400 + 1
  // = 4.
  EXPECT_EQ(lines[2], "Max subtitle width: 20 (100 to 119)");
  EXPECT_EQ(lines[3], "Max subtitle height: 4 (400 to 403)");
  EXPECT_EQ(lines[4], "Max size (kb): 0");
  EXPECT_EQ(lines[5], "First timecode: 00:00:01.00");
  EXPECT_EQ(lines[6], "Last timecode: 00:00:05.00");
  EXPECT_EQ(lines[7], "Max duration (seconds): 1.00");
  EXPECT_EQ(lines[8], "Subtitles without duration : Yes");
  // The report counts the pixel values from 1: its Color 1 is value 0 and its Color 2 is value 1.
  // Opacities are printed as one hex digit.
  EXPECT_EQ(lines[9], "Color 1 uses palette color: 0  and opacity: 0");
  EXPECT_EQ(lines[10], "Color 2 uses palette color: 1  and opacity: F");
  EXPECT_FALSE(l->store.stats.MultiColors);
  EXPECT_TRUE(l->result.messages.empty());
  EXPECT_TRUE(l->ui.messages.empty());
  EXPECT_EQ(l->ui.busyDepth, 0);
}

// The first subtitle gets the second one's start as its end, 5000. The second has the builder's
// delay of 90 and ends at its own stop time, 95000.
TEST(PrimaryLoader, DelayZeroEndsAtTheNextStart) {
  std::vector<uint8_t> file;
  SpuDescription zero;
  zero.stopDelay = 0;
  Append(file, Packet(1000, zero));
  Append(file, Packet(5000));
  auto l = LoadBytes(file);
  EXPECT_EQ(l->store[0].end, 5000);
  EXPECT_EQ(l->store[1].end, 5000 + 90000);
}

// 0x1A leaves value 1 at entry 1 and moves only value 0, from entry 0 to entry A. The opacities
// are the same in both packets, so only MultiColors may be set.
TEST(PrimaryLoader, MultipleColoursInASlotAreListedAndFlagged) {
  std::vector<uint8_t> file;
  SpuDescription a;
  a.color1 = 0x1A;  // value 0 -> palette entry A
  Append(file, Packet(0));
  Append(file, Packet(9000, a));
  auto l = LoadBytes(file);
  const auto lines = Lines(l->result.report);
  EXPECT_EQ(lines[9], "Color 1 uses palette color: 0, A  and opacity: 0");
  EXPECT_TRUE(l->store.stats.MultiColors);
  EXPECT_FALSE(l->store.stats.MultiAlphas);
}

// Whole units only: a size of 1999 is reported as 1 and not rounded to 2, and 999 as 0.
TEST(PrimaryLoader, MaxSizeDropsTheRemainder) {
  for (auto [pad, kb] : {std::pair<int, const char*>{1999, "1"}, {999, "0"}}) {
    SpuDescription s;
    // The SPU holds 36 bytes besides its top field, so 1963 zeros make one of 1999 bytes. The
    // assertion on the size below catches a builder whose other parts have grown, before the
    // report is looked at.
    s.top.assign(static_cast<size_t>(pad) - 36, 0);  // SPU size = pad
    const auto spu = BuildSpu(s);
    ASSERT_EQ(spu.size(), static_cast<size_t>(pad));
    auto l = LoadBytes(BuildPacket(0, spu));
    EXPECT_EQ(Lines(l->result.report)[4], std::string("Max size (kb): ") + kb);
  }
}

// A packet needs 14 bytes for its header and the SPU's two leading fields; 13 are one too few. No
// packet is read, so the first-packet hook is not called either, yet the load counts as done.
TEST(PrimaryLoader, ShortFileHoldsNoPacket) {
  auto l = LoadBytes(std::vector<uint8_t>(13, 'S'));
  ASSERT_TRUE(l->result.Loaded());
  EXPECT_EQ(l->store.Count(), 0);
  EXPECT_TRUE(l->firstRead.empty());
  const auto lines = Lines(l->result.report);
  ASSERT_EQ(lines.size(), 13u);  // the same lines as for an ordinary stream
  EXPECT_EQ(lines[0], "Found Subtitles: 0");
  EXPECT_EQ(lines[2], "Max subtitle width: none, no subtitle accepted");
  EXPECT_EQ(lines[3], "Max subtitle height: none, no subtitle accepted");
  EXPECT_EQ(lines[4], "Max size (kb): 0");
  EXPECT_EQ(lines[5], "First timecode: ");
  EXPECT_EQ(lines[7], "Max duration (seconds): none, no subtitle has a duration");
  EXPECT_EQ(lines[9], "Color 1 uses palette color:   and opacity: ");
}

TEST(PrimaryLoader, TrailingBytes) {
  std::vector<uint8_t> file = Packet(0);
  Append(file, std::vector<uint8_t>(13, 0));
  EXPECT_EQ(LoadBytes(file)->store.Count(), 1);  // up to 13 bytes are ignored
  file.push_back(0);
  auto l = LoadBytes(file);  // a 14th byte is read as the next packet
  // The 14 zeros are enough for a packet header, but they do not begin with the letters S and P.
  // The good packet before them does not save the load.
  EXPECT_EQ(l->result.outcome, LoadOutcome::NoSignature);
}

// Two good packets come before the bad one, so the store has already been filled when the
// signature is missed. It has to be emptied again, or a caller would be left with part of a
// stream.
TEST(PrimaryLoader, MissingSignatureStopsWithoutReportAndEmptiesTheStore) {
  std::vector<uint8_t> file;
  Append(file, Packet(0));
  Append(file, Packet(100));
  auto bad = Packet(200);
  bad[0] = 'X';
  Append(file, bad);
  auto l = LoadBytes(file);
  EXPECT_EQ(l->result.outcome, LoadOutcome::NoSignature);
  EXPECT_TRUE(l->result.report.empty());
  EXPECT_EQ(l->result.messages, std::vector<std::string>{"Error: No SUP signature found"});
  EXPECT_TRUE(l->ui.messages.empty());  // the caller shows it
  EXPECT_EQ(l->store.Count(), 0);
  EXPECT_EQ(l->store.Entries(), 0);
  EXPECT_FALSE(l->store.Has(0));
  EXPECT_EQ(l->ui.busyDepth, 0);
}

// The load still counts as done, with a message and a report on the one subtitle kept. The second
// packet is not added to the store, but the file image stays whole.
TEST(PrimaryLoader, FirstSubtitleThatCannotBeShownStopsAfterIt) {
  std::vector<uint8_t> file;
  Append(file, Packet(0));
  Append(file, Packet(100));
  auto l = LoadBytes(file, /*firstShows=*/false);
  ASSERT_TRUE(l->result.Loaded());
  EXPECT_EQ(l->result.messages, std::vector<std::string>{"Error converting subtitle!"});
  EXPECT_TRUE(l->result.stoppedAfterFirst);
  EXPECT_EQ(l->store.Count(), 1);
  EXPECT_EQ(l->firstRead, std::vector<bool>{false});
  EXPECT_EQ(l->progress, std::vector<int64_t>{static_cast<int64_t>(file.size())});  // at once
  EXPECT_EQ(Lines(l->result.report)[0], "Found Subtitles: 1");
  EXPECT_EQ(l->store.bytes, file);
}

TEST(PrimaryLoader, TruncatedLastPacketCountsAndReadsZeros) {
  std::vector<uint8_t> file = Packet(0);
  auto cut = Packet(100);
  // Keeps the 14 leading bytes and 6 bytes of the body. The size field is still there and still
  // gives the full size, so the body keeps its full length and the bytes beyond the end of the
  // file read as zero.
  cut.resize(20);
  Append(file, cut);
  auto l = LoadBytes(file);
  ASSERT_TRUE(l->result.Loaded());
  EXPECT_EQ(l->store.Count(), 2);
  EXPECT_EQ(l->store.stats.ParseErrors, 1);
  const auto body = l->store.Body(1);
  EXPECT_EQ(body.size, static_cast<size_t>(l->store[1].packet.spuSize - 4));
  EXPECT_EQ(body[body.size - 1], 0);
}

// A size below 4 does not even cover the SPU's own size and control offset. The body must then be
// empty and not of negative length: size 3 gives 0 bytes, size 5 gives 1. In no case is there room
// for a control sequence, so each file counts one parse error.
TEST(PrimaryLoader, TinySpuSizesNeverStallOrOverread) {
  for (int size : {0, 1, 3, 4, 5}) {
    std::vector<uint8_t> file = {'S', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(size),
                                 0,   4};
    file.resize(file.size() + static_cast<size_t>(std::max(0, size - 4)), 0);
    auto l = LoadBytes(file);
    ASSERT_TRUE(l->result.Loaded()) << size;
    EXPECT_EQ(l->store.Count(), 1) << size;
    EXPECT_EQ(l->store.stats.ParseErrors, 1) << size;
    EXPECT_EQ(l->store.Body(0).size, static_cast<size_t>(std::max(0, size - 4)));
  }
}

// A walk that keeps none of the bytes (the report, the list) reads the file through a window
// that slides along it: it must give what a whole load gives, subtitle by subtitle, and keep no
// image of the file. The streams are larger than a window, their packets of many sizes so that
// some straddle each edge; one ends in a packet cut short, whose missing bytes read as zero
// and not as what a window held before it slid; one stops after a first subtitle that
// cannot be shown; one is smaller than a window and is read whole.
struct WalkCase {
  const char* name;
  int packets;
  size_t cutLast = 0;  // bytes taken off the last packet
  bool firstShows = true;
};

// GoogleTest calls this to print the parameter. Without it the struct would be shown as raw bytes,
// among them the address of the name.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkWithoutBytes : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkWithoutBytes, GivesWhatTheWholeLoadGives) {
  const WalkCase& c = GetParam();
  std::vector<uint8_t> file;
  for (int i = 0; i < c.packets; ++i) {
    SpuDescription d;
    // 3001 is a prime, so the 3000 packets of the long streams have 3000 different filler lengths
    // between 0 and 3000, about 4.5 million bytes in all. The fill byte changes from packet to
    // packet as well, so that bytes left over from another packet would show.
    d.filler.assign(static_cast<size_t>(i * 397 % 3001), static_cast<uint8_t>(i));
    // Every fifth subtitle has no stop time and needs the next packet's start for its end, which
    // may lie in another window. The largest delay, 90 + 2999, fits the 16 bits.
    d.stopDelay = static_cast<uint16_t>(i % 5 == 0 ? 0 : 90 + i);
    d.forced = i % 7 == 0;
    d.x2 = 119 + i % 50;
    Append(file, Packet(int64_t{i} * 9000, d));
  }
  // Packet 2999 has 2207 bytes of filler in front of its second sequence. Taking off 30 bytes
  // removes that sequence and the tail of the filler, so the walk follows a next offset to bytes
  // that are no longer in the file.
  file.resize(file.size() - c.cutLast);
  TempDir dir;
  const std::string path = dir.Write("w.sup", file);
  // Both loads get the same file and the same answer for the first subtitle; keepBytes is the only
  // difference between them.
  auto load = [&](bool keepBytes, SubtitleStore& store) {
    ScriptedInteraction ui;
    LoadHooks hooks;
    hooks.keepBytes = keepBytes;
    hooks.showFirst = [&](const SpuPacketView&) { return c.firstShows; };
    return LoadPrimaryStream(path, store, ui, hooks);
  };
  SubtitleStore whole, walked;
  const LoadResult w = load(true, whole);
  const LoadResult r = load(false, walked);
  ASSERT_TRUE(w.Loaded());
  EXPECT_EQ(r.outcome, w.outcome);
  EXPECT_EQ(r.report, w.report);
  EXPECT_EQ(r.messages, w.messages);
  ASSERT_EQ(walked.Count(), whole.Count());
  for (int32_t i = 0; i < whole.Count(); ++i) {
    SCOPED_TRACE(::testing::Message() << "subtitle " << i + 1);
    const Subtitle& a = whole[i];
    const Subtitle& b = walked[i];
    EXPECT_EQ(b.start, a.start);
    EXPECT_EQ(b.stop, a.stop);
    EXPECT_EQ(b.end, a.end);
    EXPECT_EQ(b.forced, a.forced);
    EXPECT_EQ(b.packet.offset, a.packet.offset);
    EXPECT_EQ(b.packet.spuSize, a.packet.spuSize);
    EXPECT_EQ(b.packet.bodyOffset, a.packet.bodyOffset);
    EXPECT_EQ(b.control.Accepted, a.control.Accepted);
    EXPECT_EQ(b.control.Delay, a.control.Delay);
    EXPECT_EQ(b.control.Colors, a.control.Colors);
    EXPECT_EQ(b.control.Alphas, a.control.Alphas);
    EXPECT_EQ(b.control.X2, a.control.X2);
    EXPECT_EQ(b.control.ColorParamIndex, a.control.ColorParamIndex);
  }
  EXPECT_EQ(walked.colorUsage, whole.colorUsage);
  // The whole load keeps the file as it is on disk: a packet cut short is not filled up in the
  // image, and a load that stops after the first subtitle still holds all the bytes.
  EXPECT_EQ(whole.bytes, file);
  // The limit is 1.5 MiB, 1572864 bytes. The streams of 3000 packets lie above it and leave no
  // image. The one of 40 packets stays far below, is read whole and keeps its bytes although
  // keepBytes is false.
  EXPECT_EQ(walked.bytes.empty(), file.size() > (size_t{3} << 20) / 2);
}

INSTANTIATE_TEST_SUITE_P(Loader, WalkWithoutBytes,
                         ::testing::Values(WalkCase{"ManyWindows", 3000},
                                           WalkCase{"LastPacketCutShort", 3000, 30},
                                           WalkCase{"FirstCannotBeShown", 3000, 0, false},
                                           WalkCase{"SmallerThanAWindow", 40}),
                         [](const ::testing::TestParamInfo<WalkCase>& i) {
                           // GoogleTest takes the name as part of the test's name, so it has to be
                           // unique in the suite and made of letters, digits and underscores.
                           return std::string(i.param.name);
                         });

// A file that cannot be opened leaves the store as it was. This differs from a load that fails
// later, which empties the store: compare ChangedWhileRead, which starts from the same three
// bytes.
TEST(PrimaryLoader, UnreadableFileIsReportedAndLeavesTheStore) {
  SubtitleStore store;
  store.bytes = {1, 2, 3};
  ScriptedInteraction ui;
  const auto r = LoadPrimaryStream("/nonexistent/x.sup", store, ui, {});
  EXPECT_EQ(r.outcome, LoadOutcome::CannotRead);
  EXPECT_EQ(r.messages,
            std::vector<std::string>{
                "Error: Cannot read file /nonexistent/x.sup\r\nNo such file or directory"});
  EXPECT_EQ(store.bytes, (std::vector<uint8_t>{1, 2, 3}));
}

// Another program changing the file while the loader reads it: the load ends with the message,
// no report and no half-read stream, and never reads bytes that are gone. The change comes
// from the first-packet hook, so it lands while the rest of a 4 MiB stream is still unread.
struct ChangeCase {
  const char* name;
  void (*change)(const std::string& path, off_t size);
  bool secondary = false;
  bool keepBytes = true;  // false: a walk through a window
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangedWhileRead : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedWhileRead, EndsTheLoadWithTheMessage) {
  const ChangeCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("long.sup");
  ASSERT_TRUE(testing::WriteSparseStream(path, 64, {}));
  // Written an hour ago, so that a change now has a later time than the one seen at open.
  const timespec hourAgo{::time(nullptr) - 3600, 0};
  const timespec times[2] = {hourAgo, hourAgo};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const off_t size = static_cast<off_t>(std::filesystem::file_size(path));

  SubtitleStore store;
  // Bytes from before the load: finding them gone below shows that the loader emptied the store
  // and did not just leave it unfilled.
  store.bytes = {1, 2, 3};
  ScriptedInteraction ui;
  std::vector<bool> firstRead;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.keepBytes = c.keepBytes;
  // The hook runs inside the load, after the first packet, and makes the change there. No second
  // thread or timing is needed, and the change lands at the same point in every run.
  hooks.firstPacketRead = [&](bool shown) {
    firstRead.push_back(shown);
    c.change(path, size);
  };
  const LoadResult r = c.secondary ? LoadSecondaryStream(path, store, 0, ui, hooks)
                                   : LoadPrimaryStream(path, store, ui, hooks);
  EXPECT_EQ(r.outcome, LoadOutcome::Unfinished);
  EXPECT_EQ(r.messages,
            std::vector<std::string>{"Error: " + path + " changed while it was being read"});
  EXPECT_TRUE(r.report.empty());
  EXPECT_EQ(firstRead, std::vector<bool>{true});
  EXPECT_EQ(store.Entries(), 0);
  EXPECT_TRUE(store.bytes.empty());
  EXPECT_EQ(ui.busyDepth, 0);
}

// A failed ASSERT leaves only this helper, not the test that runs it. The load would then go on
// with an unchanged file and fail the expected outcome as well.
void CutInHalf(const std::string& path, off_t size) {
  ASSERT_EQ(::truncate(path.c_str(), size / 2), 0);
}
void CutToNothing(const std::string& path, off_t) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }
// All the bytes that were there at open remain, with 4096 zeros behind them. Reading on would meet
// no missing data, so the change has to be noticed from the file's size or time.
void Grown(const std::string& path, off_t size) {
  ASSERT_EQ(::truncate(path.c_str(), size + 4096), 0);
}
// Neither the length nor the bytes of the first packet change, so the modification time is what
// tells. This is the case that needs the file to be dated an hour back.
void RewrittenInPlace(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const char junk[4] = {'J', 'U', 'N', 'K'};
  EXPECT_EQ(::pwrite(fd, junk, sizeof junk, size - 100), 4);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, ChangedWhileRead,
    ::testing::Values(ChangeCase{"CutInHalf", CutInHalf}, ChangeCase{"CutToNothing", CutToNothing},
                      ChangeCase{"Grown", Grown}, ChangeCase{"RewrittenInPlace", RewrittenInPlace},
                      ChangeCase{"SecondaryCutInHalf", CutInHalf, true},
                      ChangeCase{"WalkCutInHalf", CutInHalf, false, false},
                      ChangeCase{"WalkGrown", Grown, false, false},
                      ChangeCase{"WalkRewrittenInPlace", RewrittenInPlace, false, false}),
    [](const ::testing::TestParamInfo<ChangeCase>& i) { return std::string(i.param.name); });

struct SecondaryCase {
  const char* name;
  std::vector<int64_t> starts;
  std::vector<uint16_t> delays;  // last delay of each subtitle (0 and 0xFFFF: no stop time)
  // The tail of a last subtitle without a stop time is counted from the later of this and its own
  // start: with starts up to 9000 and 20000 here it ends at 20000 + 100000000.
  int64_t lastPrimaryStart;
  std::vector<int64_t> ends;
};

class SecondaryEndTimes : public ::testing::TestWithParam<SecondaryCase> {};

// A subtitle ends at its own stop time or at the next start, whichever comes first. In
// NextStartComesFirst the first one would stop at 91000 but is cut at 30000, while the last has
// nothing after it and runs to 30000 + 90000 = 120000. Only a last subtitle without a stop time
// gets the tail.
TEST_P(SecondaryEndTimes, OwnStopTimeOrTheNextStartOrTheTail) {
  const SecondaryCase& c = GetParam();
  std::vector<uint8_t> file;
  for (size_t n = 0; n < c.starts.size(); ++n) {
    SpuDescription s;
    s.stopDelay = c.delays[n];
    Append(file, Packet(c.starts[n], s));
  }
  TempDir dir;
  SubtitleStore sec;
  ScriptedInteraction ui;
  const auto r = LoadSecondaryStream(dir.Write("b.sup", file), sec, c.lastPrimaryStart, ui, {});
  ASSERT_TRUE(r.Loaded());
  EXPECT_EQ(sec.Count(), static_cast<int32_t>(c.starts.size()));
  EXPECT_EQ(Ends(sec), c.ends);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // report begins.
  EXPECT_EQ(r.report.rfind("Found secondary Subtitles: ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondaryEndTimes,
    ::testing::Values(
        SecondaryCase{"NoStopTimes", {1000, 5000, 9000}, {0, 0, 0}, 20000, {5000, 9000, 100020000}},
        SecondaryCase{"TailAfterTheLaterStart", {1000, 30000}, {0, 0}, 20000, {30000, 100030000}},
        // 90 units = 90,000 ticks: the line goes off long before the next one comes.
        SecondaryCase{
            "OwnStopTimes", {1000, 500000, 900000}, {90, 0, 90}, 20000, {91000, 900000, 990000}},
        SecondaryCase{"NextStartComesFirst", {1000, 30000}, {90, 90}, 20000, {30000, 120000}},
        SecondaryCase{"NoEndMarker", {1000, 5000}, {0xFFFF, 0xFFFF}, 20000, {5000, 100020000}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SecondaryLoader, MultipleColoursAddTheWarning) {
  std::vector<uint8_t> file;
  SpuDescription a;
  a.color1 = 0x30;  // value 1 -> entry 3 besides entry 1
  Append(file, Packet(0));
  Append(file, Packet(9000, a));
  TempDir dir;
  SubtitleStore sec;
  ScriptedInteraction ui;
  const auto r = LoadSecondaryStream(dir.Write("b.sup", file), sec, 0, ui, {});
  const auto lines = Lines(r.report);
  // The usual 13 lines, then an empty one and two lines of warning.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[10], "Color 2 uses palette color: 1, 3  and opacity: F");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14],
            "Warning: Secondary subtitles have multiple colors or multiple transparancies");
  EXPECT_EQ(lines[15], "Overlaying may not work properly");
  EXPECT_TRUE(sec.stats.MultiColors);
}

TEST(SecondaryLoader, FailedFirstPacketAndEmptyFiles) {
  TempDir dir;
  ScriptedInteraction ui;
  SpuDescription bad;
  // Without its SET_COLOR the first packet is refused, so the hook is told false although no
  // showFirst is set here. As in a primary load, the second packet is then not read into the
  // store.
  bad.withColor = false;
  std::vector<uint8_t> file = Packet(0, bad);
  Append(file, Packet(100));
  SubtitleStore sec;
  std::vector<bool> firstRead;
  LoadHooks hooks;
  hooks.firstPacketRead = [&](bool shown) { firstRead.push_back(shown); };
  auto r = LoadSecondaryStream(dir.Write("b.sup", file), sec, 0, ui, hooks);
  EXPECT_TRUE(r.Loaded());
  EXPECT_EQ(sec.Count(), 1);
  EXPECT_EQ(firstRead, std::vector<bool>{false});
  // A secondary load's messages say which stream they are about.
  EXPECT_EQ(r.messages,
            std::vector<std::string>{"Error converting subtitle! (the first subtitle of "
                                     "the secondary stream " +
                                     dir.File("b.sup") + ")"});

  SubtitleStore empty;
  // Three bytes are too few for a packet, so this is a loaded stream with no subtitles. The 20
  // bytes further down are enough for a header and fail on the signature instead.
  r = LoadSecondaryStream(dir.Write("c.sup", {1, 2, 3}), empty, 0, ui, {});
  EXPECT_TRUE(r.Loaded());
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_LT(empty.Count(), 1);  // no secondary to merge with

  SubtitleStore unsigned_;
  r = LoadSecondaryStream(dir.Write("d.sup", std::vector<uint8_t>(20, 'x')), unsigned_, 0, ui, {});
  EXPECT_EQ(r.outcome, LoadOutcome::NoSignature);
  EXPECT_EQ(unsigned_.Count(), 0);  // emptied: nothing to merge with
  EXPECT_EQ(unsigned_.Entries(), 0);
  EXPECT_EQ(r.messages,
            std::vector<std::string>{"Error: No SUP signature found in the secondary stream " +
                                     dir.File("d.sup")});
}

// Several entries in one slot count, one entry in each of several slots does not.
TEST(ColorUsage, MultiUseLooksAtEachPixelValueAlone) {
  ColorUsageTable usage = EmptyColorUsage();
  // A row of the table is a palette entry or an opacity, a column is a slot: 0 to 3 for the
  // colours of the pixel values 0 to 3, and 4 to 7 for their opacities. The diagonal gives each
  // slot exactly one use.
  for (int k = 0; k < 8; ++k) usage[static_cast<size_t>(k * 8 + k)] = 1;  // value k in slot k
  EXPECT_FALSE(MultiUseOf(usage).colors);
  EXPECT_FALSE(MultiUseOf(usage).alphas);
  usage[15 * 8 + 3] = 1;  // slot 3's colour uses a second entry
  EXPECT_TRUE(MultiUseOf(usage).colors);
  EXPECT_FALSE(MultiUseOf(usage).alphas);
  // Column 7 is the opacity of pixel value 3. It now has both 7 and 0 marked, and two marks in one
  // column are what counts as multiple.
  usage[0 * 8 + 7] = 1;  // slot 3's opacity too
  EXPECT_TRUE(MultiUseOf(usage).alphas);
}

// Real streams from independent encoders: every file loads, and the walk reaches the same
// sequences that the samples' documentation describes.
TEST(PrimaryLoader, RealWorldSamples) {
  const std::filesystem::path dir = TIVRANO_SHARED_SAMPLES;
  TIVRANO_NEED_SHARED_GTEST(dir.string());
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // The iterator does not go down into directories, so the damaged files in the subdirectory
    // hostile are not loaded here.
    if (e.path().extension() != ".sup") continue;
    ++files;
    SubtitleStore store;
    ScriptedInteraction ui;
    LoadHooks hooks;
    hooks.showFirst = [](const SpuPacketView&) { return true; };
    const auto r = LoadPrimaryStream(e.path().string(), store, ui, hooks);
    ASSERT_TRUE(r.Loaded()) << e.path();
    EXPECT_GE(store.Count(), 1) << e.path();
    EXPECT_EQ(store.stats.ParseErrors, 0) << e.path();
  }
  // Pins the number of samples: with an empty directory the loop would check nothing and the test
  // would pass.
  EXPECT_EQ(files, 8);
}

TEST(PrimaryLoader, HostileSamplesNeverCrash) {
  const std::filesystem::path dir = std::filesystem::path(TIVRANO_SHARED_SAMPLES) / "hostile";
  TIVRANO_NEED_SHARED_GTEST(dir.string());
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().string());
    // Counted before the early exits below, so the total at the end includes the empty file and
    // the refused ones.
    ++files;
    const std::vector<uint8_t> bytes = testing::ReadBytes(e.path().string());
    SubtitleStore store;
    ScriptedInteraction ui;
    const LoadResult r = LoadPrimaryStream(e.path().string(), store, ui, {});
    EXPECT_EQ(ui.busyDepth, 0);
    if (bytes.size() < 2) continue;  // the empty file: its report is pinned with the bad inputs
    if (bytes[0] != 'S' || bytes[1] != 'P') {
      // Not a SUP file at all: refused, and nothing of it is kept.
      EXPECT_EQ(r.outcome, LoadOutcome::NoSignature);
      ASSERT_EQ(r.messages.size(), 1u);
      EXPECT_EQ(r.messages[0].rfind("Error: No SUP signature found", 0), 0u) << r.messages[0];
      EXPECT_EQ(store.Entries(), 0);
      continue;
    }
    // A damaged SUP file loads; every entry it keeps lies inside the file image.
    ASSERT_TRUE(r.Loaded());
    // The image is neither cut at the damage nor filled up to the sizes that the packets claim.
    EXPECT_EQ(store.bytes.size(), bytes.size());
    for (int32_t i = 0; i < store.Entries(); ++i) {
      EXPECT_GE(store[i].packet.offset, 0) << i;
      // The 14 leading bytes of each entry must lie in the file, while its body may claim more
      // than is there. The sum is made in 64 bits so that an offset near the 32-bit limit cannot
      // overflow.
      EXPECT_LE(int64_t{store[i].packet.offset} + 14, static_cast<int64_t>(bytes.size())) << i;
    }
    EXPECT_EQ(r.report.rfind("Found Subtitles: " + std::to_string(store.Count()) + "\r\n", 0), 0u)
        << r.report;
  }
  EXPECT_EQ(files, 13);
}

}  // namespace
}  // namespace tivrano
