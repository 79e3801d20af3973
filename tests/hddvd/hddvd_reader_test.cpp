// The HD-DVD SUP reader over streams built in the test from known pictures: every code of the
// run-length layout decodes to the picture it was made from, times and flags come through,
// the loader tells the stream from DVD SUP and refuses a mix of both, and damage is counted,
// never a crash.

#include <gtest/gtest.h>

#include <random>

#include "hddvd/hddvd_decoder.h"
#include "hddvd/hddvd_reader.h"
#include "hddvd_builder.h"
#include "pgs/ycbcr.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "support/spu_builder.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

constexpr ArgbWord kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Entry 0 transparent, 1 white, 2 black, 3 half-opaque grey; the others of random colour and
// opacity, so that every entry's conversion shows.
void FillPalette(HdDvdSubtitle& s) {
  std::mt19937 rng(7);
  for (size_t i = 0; i < 256; ++i) {
    s.palette[i] = {static_cast<uint8_t>(16 + rng() % 220), static_cast<uint8_t>(16 + rng() % 225),
                    static_cast<uint8_t>(16 + rng() % 225)};
    s.opacity[i] = static_cast<uint8_t>(rng());
  }
  s.SetEntry(0, {16, 128, 128}, 0);
  s.SetEntry(1, {235, 128, 128}, 255);
  s.SetEntry(2, {16, 128, 128}, 255);
  s.SetEntry(3, {126, 128, 128}, 128);
}

// A bordered box in the four 2-bit colours: black outline, white inside, a grey stripe.
HdDvdSubtitle Box(int w, int h) {
  HdDvdSubtitle s;
  FillPalette(s);
  s.width = w;
  s.height = h;
  s.pixels.assign(static_cast<size_t>(w) * h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t& p = s.pixels[static_cast<size_t>(y) * w + x];
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) p = 2;
      if (y == h / 2 && x > 0 && x < w - 1) p = 3;
    }
  s.pixels[0] = 0;
  return s;
}

// Runs of every length class (single pixels, 2..9, 10..136, longer than one code holds) in
// 2- and 8-bit colours.
HdDvdSubtitle Runs(int w, int h, unsigned seed) {
  HdDvdSubtitle s;
  FillPalette(s);
  s.width = w;
  s.height = h;
  std::mt19937 rng(seed);
  const int lengths[] = {1, 2, 9, 10, 136, 137, 300};
  for (size_t at = 0; at < static_cast<size_t>(w) * h;) {
    const auto colour = static_cast<uint8_t>(rng() % 2 ? rng() % 4 : rng() % 256);
    const int n = lengths[rng() % 7];
    for (int k = 0; k < n && at < static_cast<size_t>(w) * h; ++k) s.pixels.push_back(colour), ++at;
  }
  return s;
}

std::vector<uint8_t> Stream(std::initializer_list<HdDvdSubtitle> subtitles) {
  std::vector<uint8_t> bytes;
  for (const HdDvdSubtitle& s : subtitles) Append(bytes, BuildHdDvdPacket(s).bytes);
  return bytes;
}

SubtitleStore Read(const std::vector<uint8_t>& bytes, HdDvdReadResult* result = nullptr) {
  SubtitleStore store;
  store.bytes = FileImage(bytes);
  const HdDvdReadResult r = ReadHdDvdStream(store);
  if (result) *result = r;
  return store;
}

void ExpectPicture(const SubtitleStore& store, int32_t i, const HdDvdSubtitle& s) {
  Picture p;
  ASSERT_TRUE(DecodeHdDvdSubtitle(store, i, p));
  EXPECT_EQ(p.x, s.x);
  EXPECT_EQ(p.y, s.y);
  ASSERT_EQ(p.width, s.width);
  ASSERT_EQ(p.height, s.height);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      ASSERT_EQ(p.Row(y)[x], s.pixels[static_cast<size_t>(y) * s.width + x]) << x << "," << y;
  ASSERT_EQ(p.palette.size(), 256u);
  EXPECT_EQ(AlphaOf(p.palette[0]), 0);
  EXPECT_EQ(p.palette[1], kWhite);
  EXPECT_EQ(p.palette[2], kBlack);
  for (size_t k = 0; k < 256; ++k) {
    const HdDvdColour& c = s.palette[k];
    // Alpha is stored as 255 - alpha; colours through BT.709, the HD frame's matrix.
    EXPECT_EQ(p.palette[k], ArgbOfYCrCb({c.y, c.cr, c.cb, s.opacity[k]}, true)) << k;
  }
}

struct PictureCase {
  const char* name;
  HdDvdSubtitle subtitle;
};

class HdDvdPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(HdDvdPictures, DecodeToThePictureTheyWereMadeFrom) {
  const HdDvdSubtitle& subtitle = GetParam().subtitle;
  HdDvdReadResult r;
  const SubtitleStore store = Read(BuildHdDvdPacket(subtitle).bytes, &r);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.parseErrors, 0);
  EXPECT_EQ(store.kind, StreamKind::HdDvdSup);
  EXPECT_EQ(store.frame.width, 1920);
  EXPECT_EQ(store.frame.height, 1080);
  ASSERT_EQ(store.Count(), 1);
  ASSERT_EQ(store.compositions.size(), 1u);
  EXPECT_EQ(store[0].X(), subtitle.x);
  EXPECT_EQ(store[0].Width(), subtitle.width);
  EXPECT_EQ(store[0].Height(), subtitle.height);
  ExpectPicture(store, 0, subtitle);
}

HdDvdSubtitle WithoutEndOfLineRuns(HdDvdSubtitle s) {
  s.endOfLineRuns = false;
  return s;
}

HdDvdSubtitle At(HdDvdSubtitle s, int x, int y) {
  s.x = x;
  s.y = y;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, HdDvdPictures,
    ::testing::Values(PictureCase{"box", Box(40, 12)}, PictureCase{"runs", Runs(301, 9, 1)},
                      PictureCase{"runs_no_end_of_line", WithoutEndOfLineRuns(Runs(301, 8, 2))},
                      PictureCase{"one_line", Box(7, 1)}, PictureCase{"one_column", Box(1, 5)},
                      PictureCase{"frame_corner", At(Runs(1920, 4, 3), 0, 1076)}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(HdDvdReader, TimesAndForcedFromTheControlSequences) {
  HdDvdSubtitle a = Box(20, 6), b = Box(30, 4), c = Box(10, 10);
  a.pts = 90000;
  a.stopDelay = 90;
  b.pts = 450000;
  b.startDelay = 10;
  b.stopDelay = std::nullopt;  // runs to the next start
  b.forced = true;
  c.pts = 900000;
  c.stopDelay = 200;
  ScriptedInteraction ui;
  SubtitleStore store;
  LoadHooks hooks;
  hooks.otherKinds = true;
  const LoadResult r = LoadPrimaryImage(Stream({a, b, c}), store, ui, hooks);
  ASSERT_TRUE(r.Loaded());
  ASSERT_EQ(store.Count(), 3);
  EXPECT_EQ(store[0].start, 90000);
  EXPECT_EQ(store[0].stop, 90000 + 90 * 1024);
  EXPECT_FALSE(store[0].forced);
  EXPECT_EQ(store[1].start, 450000 + 10 * 1024);
  EXPECT_FALSE(store[1].stop);
  EXPECT_EQ(store[1].end, 900000);
  EXPECT_TRUE(store[1].forced);
  EXPECT_EQ(store[2].stop, 900000 + 200 * 1024);
  EXPECT_NE(r.report.find("Found Subtitles: 3\r\nStream: HD-DVD SUP, frame 1920x1080\r\n"
                          "Parse errors: 0\r\n"),
            std::string::npos)
      << r.report;
  for (int32_t i = 0; i < 3; ++i) ExpectPicture(store, i, i == 0 ? a : i == 1 ? b : c);
}

// The loader reads HD-DVD SUP for the callers that show other kinds, names it for the others,
// and refuses a stream of DVD and HD-DVD SUP packets both, either way round.
TEST(HdDvdLoad, ToldApartFromDvdSup) {
  const std::vector<uint8_t> hd = BuildHdDvdPacket(Box(20, 6)).bytes;
  const std::vector<uint8_t> dvd = BuildPacket(1000, BuildSpu({}));
  std::vector<uint8_t> hdThenDvd = hd, dvdThenHd = dvd;
  Append(hdThenDvd, dvd);
  Append(dvdThenHd, hd);
  const struct {
    std::vector<uint8_t> bytes;
    bool otherKinds;
    LoadOutcome outcome;
    std::string message;
  } cases[] = {
      {hd, true, LoadOutcome::Loaded, ""},
      {hd, false, LoadOutcome::NoSignature,
       "Error: No SUP signature found (this is an HD-DVD SUP stream, not a DVD SUP stream)"},
      {hdThenDvd, true, LoadOutcome::NoSignature,
       "Error: DVD SUP and HD-DVD SUP packets are mixed in the stream (packet 2, at byte " +
           std::to_string(hd.size()) + ", is a DVD SUP packet)"},
      {dvdThenHd, false, LoadOutcome::NoSignature,
       "Error: DVD SUP and HD-DVD SUP packets are mixed in the stream (packet 2, at byte " +
           std::to_string(dvd.size()) + ", is an HD-DVD SUP packet)"},
  };
  for (const auto& c : cases) {
    ScriptedInteraction ui;
    SubtitleStore store;
    LoadHooks hooks;
    hooks.otherKinds = c.otherKinds;
    const LoadResult r = LoadPrimaryImage(c.bytes, store, ui, hooks);
    EXPECT_EQ(r.outcome, c.outcome) << c.message;
    if (c.message.empty()) {
      EXPECT_TRUE(r.messages.empty());
      EXPECT_EQ(store.kind, StreamKind::HdDvdSup);
      EXPECT_EQ(store.Count(), 1);
    } else {
      ASSERT_EQ(r.messages.size(), 1u);
      EXPECT_EQ(r.messages[0], c.message);
      EXPECT_EQ(store.Entries(), 0);
    }
  }
}

void SetBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// A damaged packet is counted and skipped; those around it read whole.
TEST(HdDvdReader, DamagedPacketsAreCountedAndSkipped) {
  const HdDvdSubtitle good = Box(24, 8);
  const HdDvdPacket first = BuildHdDvdPacket(Box(20, 6));
  const size_t spu = 10, size = first.bytes.size() - 10;
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"control offset past the SPU",
       [&](auto& b) { SetBe32(b, spu + 6, static_cast<uint32_t>(size + 5)); }},
      {"control offset in the header", [&](auto& b) { SetBe32(b, spu + 6, 3); }},
      {"next points back", [&](auto& b) { SetBe32(b, first.control + 2, 10); }},
      {"unknown command", [&](auto& b) { b[first.control + 6] = 0x47; }},
      {"field offset past the SPU", [&](auto& b) { SetBe32(b, first.area + 7, 0xFFFFFF); }},
      {"area right of its end", [&](auto& b) { b[first.area + 2] = 0; }},
      {"SPU smaller than its header", [&](auto& b) { SetBe32(b, spu + 2, 4); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = BuildHdDvdPacket(good).bytes, damaged = first.bytes;
    c.damage(damaged);
    Append(bytes, damaged);
    Append(bytes, BuildHdDvdPacket(good).bytes);
    HdDvdReadResult r;
    const SubtitleStore store = Read(bytes, &r);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.parseErrors, 1) << c.name;
    EXPECT_EQ(store.stats.ParseErrors, 1) << c.name;
    ASSERT_EQ(store.Count(), 2) << c.name;
    ExpectPicture(store, 0, good);
    ExpectPicture(store, 1, good);
  }
}

// Every cut of a stream reads what lies before the cut and counts the cut packet.
TEST(HdDvdReader, CutStreamsReadTheirWholePackets) {
  const HdDvdSubtitle a = Runs(50, 7, 4), b = Box(16, 5);
  const std::vector<uint8_t> whole = Stream({a, b});
  const size_t firstSize = BuildHdDvdPacket(a).bytes.size();
  for (size_t n = 16; n < whole.size(); ++n) {
    HdDvdReadResult r;
    const SubtitleStore store =
        Read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)), &r);
    ASSERT_TRUE(r.ok) << n;
    EXPECT_EQ(r.parseErrors, n == firstSize ? 0 : 1) << n;
    ASSERT_EQ(store.Count(), n >= firstSize ? 1 : 0) << n;
    if (store.Count() == 1) ExpectPicture(store, 0, a);
  }
}

// A run longer than what is left of its line is cut at the line's end, and the next line of
// the field starts on the next byte; code that ends before the last line leaves the rest
// transparent.
TEST(HdDvdDecoder, RunsPastTheLineAndShortCode) {
  HdDvdSubtitle s;
  FillPalette(s);
  s.width = 4;
  s.height = 3;
  s.pixels = {1, 1, 1, 1, 3, 3, 3, 3, 2, 2, 2, 2};
  s.endOfLineRuns = false;
  HdDvdPacket p = BuildHdDvdPacket(s);
  ASSERT_EQ(p.bytes[p.even], 0x92);  // a run of 4 in colour 1: 1, 0, 01, 0, 010
  p.bytes[p.even] = 0x95;            // the same run of 7
  ExpectPicture(Read(p.bytes), 0, s);

  // The even lines from the last byte of code, line 1's run of 4 in colour 3: line 0 gets it,
  // line 2 nothing.
  SetBe32(p.bytes, p.area + 7, static_cast<uint32_t>(p.control - 10 - 1));
  const SubtitleStore store = Read(p.bytes);
  Picture out;
  EXPECT_FALSE(DecodeHdDvdSubtitle(store, 0, out));
  ASSERT_EQ(out.width, 4);
  ASSERT_EQ(out.height, 3);
  EXPECT_EQ(std::vector<uint8_t>(out.Row(0), out.Row(0) + 4), std::vector<uint8_t>(4, 3));
  EXPECT_EQ(AlphaOf(out.WordAt(0, 2)), 0);
}

}  // namespace
