// The PGS reader over streams built in the test from known pictures: every kind of display
// set (one and two objects, fragments, crops, fades, epochs with their caches), and damage.

#include <gtest/gtest.h>

#include <random>

#include "pgs/pgs_decoder.h"
#include "pgs/pgs_reader.h"
#include "pgs_builder.h"

using namespace tivrano;
using namespace tivrano::testing;

namespace {

// Fields run index, Y, Cr, Cb, opacity. Index 0 has no entry, so pixels of that index must come
// out transparent.
const std::vector<PgsEntry> kPalette = {
    {1, 235, 128, 128, 255},  // white
    {2, 16, 128, 128, 255},   // black
    {3, 81, 240, 90, 128},    // red, half opaque
};
// Entries 1 and 2 have neutral chroma (128), so these words hold under either colour matrix: Y 235
// gives 255 and Y 16 gives 0 in each channel.
constexpr ArgbWord kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// A bordered box: 2-pixel black outline, white inside, a red stripe across, index 0 corners.
PgsBitmap Box(int w, int h) {
  PgsBitmap b{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 1)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t& p = b.pixels[static_cast<size_t>(y) * w + x];
      if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) p = 2;
      // Drawn after the outline, so the stripe runs from edge to edge: in a box 60 high, row 30
      // holds index 3 even at x 0.
      if (y == h / 2) p = 3;
    }
  // Only the top left pixel gets index 0, for the check of an undefined palette entry.
  b.pixels[0] = 0;
  return b;
}

// Pixels that defeat run-length coding, so the object needs several fragments.
PgsBitmap Noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  PgsBitmap b{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  // Values run from 1 to 3, so no pixel is transparent; the fixed seed gives the same picture on
  // every run.
  for (uint8_t& p : b.pixels) p = static_cast<uint8_t>(1 + rng() % 3);
  return b;
}

// Nothing is asserted here: a test that wants the error count or the ok flag has to pass result
// and check it.
SubtitleStore Read(const std::vector<uint8_t>& bytes, PgsReadResult* result = nullptr) {
  SubtitleStore store;
  store.bytes = FileImage(bytes);
  const PgsReadResult r = ReadPgsStream(store);
  if (result) *result = r;
  return store;
}

// The object as the picture shows it, at (dx, dy) of the picture.
void ExpectShows(const Picture& p, const PgsBitmap& b, int dx, int dy, const char* what) {
  // Compares palette indices, not colours, so it holds whatever the palette is. A fatal failure
  // here leaves only this helper, and the calling test goes on.
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      ASSERT_EQ(p.Row(dy + y)[dx + x], b.pixels[static_cast<size_t>(y) * b.width + x])
          << what << " at " << x << "," << y;
}

}  // namespace

TEST(PgsReader, OneObjectShowsUntilTheClearingSet) {
  const PgsBitmap box = Box(300, 60);
  const PgsPlacement at = PgsPlace(0, 0, 800, 900);
  const auto bytes = PgsStreamBuilder().Show(90000, {{at, box}}, kPalette).Clear(180000).Bytes();
  PgsReadResult r;
  const SubtitleStore s = Read(bytes, &r);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.parseErrors, 0);
  // The clearing set counts as a display set but makes no subtitle: two sets, one entry in the
  // store.
  EXPECT_EQ(r.displaySets, 2);
  EXPECT_EQ(s.kind, StreamKind::Pgs);
  EXPECT_EQ(s.frame.width, 1920);
  EXPECT_EQ(s.frame.height, 1080);
  ASSERT_EQ(s.Count(), 1);
  EXPECT_EQ(s[0].start, 90000);
  EXPECT_EQ(s[0].stop, 180000);
  EXPECT_EQ(s[0].end, 180000);
  EXPECT_FALSE(s[0].forced);
  EXPECT_EQ(s[0].X(), 800);
  EXPECT_EQ(s[0].Y(), 900);
  EXPECT_EQ(s[0].Width(), 300);
  EXPECT_EQ(s[0].Height(), 60);
  Picture p;
  ASSERT_TRUE(DecodeComposition(s, 0, p));
  EXPECT_EQ(p.x, 800);
  EXPECT_EQ(p.y, 900);
  ASSERT_EQ(p.width, 300);
  ASSERT_EQ(p.height, 60);
  ExpectShows(p, box, 0, 0, "box");
  EXPECT_EQ(p.WordAt(5, 5), kWhite);
  EXPECT_EQ(p.WordAt(0, 5), kBlack);
  EXPECT_EQ(AlphaOf(p.WordAt(5, 30)), 128);
  EXPECT_EQ(AlphaOf(p.WordAt(0, 0)), 0);  // index 0 is not defined: transparent
}

TEST(PgsReader, TwoObjectsInTwoWindowsMakeOnePicture) {
  const PgsBitmap top = Box(200, 40), bottom = Box(400, 50);
  const PgsPlacement a = PgsPlace(0, 0, 860, 100);
  const PgsPlacement b = PgsPlace(1, 1, 760, 950, true);
  const auto bytes =
      PgsStreamBuilder().Show(1000, {{a, top}, {b, bottom}}, kPalette).Clear(5000).Bytes();
  const SubtitleStore s = Read(bytes);
  ASSERT_EQ(s.Count(), 1);
  ASSERT_EQ(s.CompositionOf(0)->objects.size(), 2u);
  EXPECT_TRUE(s[0].forced);  // one forced object makes the subtitle forced
  Picture p;
  ASSERT_TRUE(DecodeComposition(s, 0, p));
  // The picture is the box around both objects. Across, 760 to max(860 + 200, 760 + 400) = 1160
  // gives 400; down, 100 to 950 + 50 = 1000 gives 900. Inside it the top object starts at x 860 -
  // 760 = 100 and the bottom one at y 950 - 100 = 850.
  EXPECT_EQ(p.x, 760);
  EXPECT_EQ(p.y, 100);
  EXPECT_EQ(p.width, 400);
  EXPECT_EQ(p.height, 900);
  ExpectShows(p, top, 100, 0, "top");
  ExpectShows(p, bottom, 0, 850, "bottom");
  EXPECT_EQ(AlphaOf(p.WordAt(10, 400)), 0);  // between the objects
}

TEST(PgsReader, ObjectsSpanSeveralFragments) {
  const PgsBitmap noise = Noise(1200, 200, 7);
  const PgsPlacement at = PgsPlace(3, 0, 100, 800);
  PgsStreamBuilder b;
  b.Composition(0, 0x80, {at}).Windows(0, {{0, 100, 800, 1200, 200}}).Palette(0, 0, 0, kPalette);
  b.Object(0, 3, 0, noise, 4000).End(0).Clear(9000);
  // Guards the premise: more than 200000 bytes of code at 4000 a fragment needs more than 50
  // fragments, which the count of coded pieces below must reflect.
  ASSERT_GT(PgsStreamBuilder::Code(noise).size(), 50u * 4000);
  PgsReadResult r;
  const SubtitleStore s = Read(b.Bytes(), &r);
  EXPECT_EQ(r.parseErrors, 0);
  ASSERT_EQ(s.Count(), 1);
  EXPECT_GT(s.CompositionOf(0)->objects[0].coded.size(), 50u);
  Picture p;
  ASSERT_TRUE(DecodeComposition(s, 0, p));
  ExpectShows(p, noise, 0, 0, "noise");
}

TEST(PgsReader, ACroppedObjectShowsOnlyItsCrop) {
  const PgsBitmap box = Box(300, 60);
  // The crop is x 100, y 10, 50 wide, 20 high within the object. Its first pixel lands on the
  // placement point, so the picture is at 500,600 and not at 600,610.
  const PgsPlacement at = PgsPlace(0, 0, 500, 600, false, PgsCrop{100, 10, 50, 20});
  const SubtitleStore s = Read(PgsStreamBuilder().Show(0, {{at, box}}, kPalette).Bytes());
  ASSERT_EQ(s.Count(), 1);
  EXPECT_FALSE(s[0].stop.has_value());  // the last set: no end
  Picture p;
  ASSERT_TRUE(DecodeComposition(s, 0, p));
  EXPECT_EQ(p.x, 500);
  EXPECT_EQ(p.y, 600);
  ASSERT_EQ(p.width, 50);
  ASSERT_EQ(p.height, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x)
      ASSERT_EQ(p.Row(y)[x], box.pixels[static_cast<size_t>(y + 10) * 300 + x + 100]);
}

TEST(PgsReader, PaletteUpdatesAreStepsOfTheirOwn) {
  const PgsBitmap box = Box(100, 30);
  const PgsPlacement at = PgsPlace(0, 0, 10, 10);
  PgsStreamBuilder b;
  b.Show(1000, {{at, box}}, kPalette);
  // The steps fall at 1900 and 2800 and set entry 1 to opacity 155 and 55. They send no object and
  // no window, so the picture must come from the object kept from the set at 1000.
  for (uint8_t step = 1; step <= 2; ++step) {
    const uint32_t t = 1000 + step * 900;
    b.Composition(t, 0x00, {at}, 0, true)
        .Palette(t, 0, step, {{1, 235, 128, 128, static_cast<uint8_t>(255 - step * 100)}})
        .End(t);
  }
  b.Clear(5000);
  const SubtitleStore s = Read(b.Bytes());
  ASSERT_EQ(s.Count(), 3);
  const int64_t starts[] = {1000, 1900, 2800}, stops[] = {1900, 2800, 5000};
  const uint8_t alphas[] = {255, 155, 55};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].start, starts[i]);
    EXPECT_EQ(s[i].stop, stops[i]);
    EXPECT_EQ(s.CompositionOf(i)->paletteOnly, i > 0);
    Picture p;
    ASSERT_TRUE(DecodeComposition(s, i, p));
    ExpectShows(p, box, 0, 0, "box");
    EXPECT_EQ(AlphaOf(p.WordAt(5, 5)), alphas[i]);
    EXPECT_EQ(p.WordAt(0, 5), kBlack);  // entries the update leaves keep their colour
  }
}

TEST(PgsReader, EpochsKeepObjectsAndPalettesAsAPlayerDoes) {
  const PgsBitmap box = Box(100, 30);
  const PgsPlacement at = PgsPlace(0, 0, 10, 10);
  const PgsPlacement moved = PgsPlace(0, 0, 50, 70);
  PgsStreamBuilder b;
  b.Show(1000, {{at, box}}, kPalette);
  // An acquisition point that shows the same again is no new subtitle.
  b.Show(2000, {{at, box}}, kPalette, 0x40);
  // A normal set of the same epoch shows the cached object elsewhere with the cached palette.
  b.Composition(3000, 0x00, {moved}).End(3000);
  // An epoch start forgets the object: a set that names it without sending it shows nothing.
  b.Composition(4000, 0x80, {moved}).End(4000);
  // Still the epoch begun at 4000, so the object is still unknown and this set counts as an error
  // like the one before.
  b.Composition(5000, 0x00, {moved}).End(5000);
  PgsReadResult r;
  const SubtitleStore s = Read(b.Bytes(), &r);
  EXPECT_EQ(r.displaySets, 5);
  EXPECT_EQ(r.parseErrors, 2);
  ASSERT_EQ(s.Count(), 2);
  EXPECT_EQ(s[0].start, 1000);
  // Not 2000: the repeat at the acquisition point lengthens the first subtitle instead of starting
  // another.
  EXPECT_EQ(s[0].stop, 3000);
  EXPECT_EQ(s[1].start, 3000);
  // The epoch start at 4000 shows nothing but still takes the picture off the screen.
  EXPECT_EQ(s[1].stop, 4000);
  EXPECT_EQ(s[1].X(), 50);
  Picture p;
  ASSERT_TRUE(DecodeComposition(s, 1, p));
  ExpectShows(p, box, 0, 0, "cached box");
  EXPECT_EQ(p.WordAt(5, 5), kWhite);
}

TEST(PgsReader, NotPgsIsSaidAndDamageIsCounted) {
  SubtitleStore dvd;
  dvd.bytes = FileImage({'S', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const PgsReadResult notPgs = ReadPgsStream(dvd);
  EXPECT_FALSE(notPgs.ok);
  EXPECT_EQ(notPgs.error, "not a Blu-ray PGS stream");

  // Garbage between two sets is skipped; the sets on both sides read.
  const PgsBitmap box = Box(40, 20);
  const PgsPlacement at = PgsPlace(0, 0, 10, 10);
  std::vector<uint8_t> bytes = PgsStreamBuilder().Show(1000, {{at, box}}, kPalette).Bytes();
  // The garbage opens with the segment mark PG itself, so finding those two letters is not enough
  // to pick up the stream again.
  bytes.insert(bytes.end(), {'P', 'G', 1, 2, 3, 'x', 'y'});
  const auto second = PgsStreamBuilder().Show(9000, {{at, box}}, kPalette).Bytes();
  bytes.insert(bytes.end(), second.begin(), second.end());
  PgsReadResult r;
  const SubtitleStore s = Read(bytes, &r);
  EXPECT_GE(r.parseErrors, 1);
  ASSERT_EQ(s.Count(), 2);
  EXPECT_EQ(s[1].start, 9000);
}

TEST(PgsReader, EveryCutOfAStreamReadsWithoutHarm) {
  const PgsBitmap noise = Noise(120, 40, 3);
  const PgsPlacement a = PgsPlace(0, 0, 10, 10);
  const PgsPlacement b = PgsPlace(1, 1, 10, 200, false, PgsCrop{5, 5, 50, 20});
  PgsStreamBuilder builder;
  builder.Show(1000, {{a, noise}, {b, Box(80, 30)}}, kPalette).Clear(2000);
  // A second epoch, its object in pieces of at most 900 bytes, so that cuts also fall between and
  // inside fragments.
  builder.Composition(3000, 0x80, {a}).Palette(3000, 0, 0, kPalette);
  builder.Object(3000, 0, 0, noise, 900).End(3000);
  const std::vector<uint8_t> whole = builder.Bytes();
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
    PgsReadResult r;
    const SubtitleStore s = Read(bytes, &r);
    for (int32_t i = 0; i < s.Count(); ++i) {
      Picture p;
      DecodeComposition(s, i, p);
    }
    // The last 13 bytes are the closing END segment, a header without payload; a cut before it
    // also misses part of the last object. The stream has two showing sets, so such a cut must not
    // give more than two subtitles.
    if (cut < whole.size() - 13) {
      EXPECT_LE(s.Count(), 2);
    }
  }
}
