/*
 * Checks that a primary and a secondary subtitle merge into one frame that looks the same when
 * drawn, coded as a packet and exported as a PNG. Small hand-built SPUs are walked for their
 * geometry and colours, then go either through ShowMergedSubtitle to the canvas, the shown values
 * and the export, or through ComposeMergedPair and EncodeSubtitlePacket to a packet that is read
 * back. Expected pixels come from the context's SlotARGB, so ShowMergedSubtitle or FillSlots has
 * to run before they are compared. The last test runs both routes over whole loaded streams and
 * requires identical bytes.
 */
#include "render/merged_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "edit/partner.h"
#include "platform/scripted_interaction.h"
#include "rle/rle_decoder.h"
#include "stream/loader.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::BuildSpu;
using testing::SpuDescription;

// Four pixels wide, two rows: row 0 in one pixel value, row 1 in another.
SpuDescription Picture(int x1, int y1, uint8_t topCode, uint8_t bottomCode) {
  SpuDescription s;
  s.x1 = x1;
  s.x2 = x1 + 3;
  s.y1 = y1;
  s.y2 = y1 + 1;
  // A two-nibble run code keeps the pixel value in its low two bits and the run length above them,
  // so 0x12 is 4 << 2 | 2. One code fills the four-pixel row, which makes each field exactly one
  // byte long.
  s.top = {topCode};  // 0x11: four of value 1; 0x12: value 2; 0x13: value 3
  s.bottom = {bottomCode};
  return s;
}

// Primary at columns 100..103, rows 400..401; secondary at columns 102..105, rows 450..451. They
// share columns 102 and 103, so an offset of -50 makes them overlap.
struct Pair {
  std::vector<uint8_t> primary = BuildSpu(Picture(100, 400, 0x11, 0x12));
  std::vector<uint8_t> secondary = BuildSpu(Picture(102, 450, 0x13, 0x11));
  MergedSubtitle Merged(int64_t start = 90000) const {
    MergedSubtitle m;
    // An SPU starts with four bytes, its size and its control offset, and the body is what follows
    // them. The span is built from a pointer into this Pair's vector, so the Pair must outlive the
    // result and keep its vectors unchanged.
    m.primaryBody = ByteSpan(primary.data() + 4, primary.size() - 4);
    // The control offset is passed as stored, counted from the start of the SPU and not from the
    // body.
    m.primaryControl = WalkControlSequence(m.primaryBody, ReadBE16(&primary[2]));
    m.secondaryBody = ByteSpan(secondary.data() + 4, secondary.size() - 4);
    m.secondaryControl = WalkControlSequence(m.secondaryBody, ReadBE16(&secondary[2]));
    m.start = start;
    return m;
  }
};

SubtitleStore TwoSubtitles(int64_t start, int64_t end) {
  SubtitleStore s;
  s.counted = 2;
  s.subtitles.resize(2);
  s[0].start = start;
  s[0].end = end;
  // The second subtitle starts 1,000,000 ticks after the first whatever end says, so a test can
  // choose a duration without moving it.
  s[1].start = start + 1000000;
  return s;
}

struct Fixture {
  ViewContext ctx;
  Fixture() {
    // Palette entries 0..3 as plain colours; the builder's SET_COLOR maps value v to entry v,
    // and its SET_CONTR makes value 0 transparent and the others opaque.
    ctx.palette.Colors[0] = 0x000000;
    ctx.palette.Colors[1] = 0xFFFFFF;
    // Palette words hold red in the low byte, the reverse of the usual RGB order.
    ctx.palette.Colors[2] = 0x0000FF;  // red
    ctx.palette.Colors[3] = 0xFF0000;  // blue
  }
  // Reads the slots at the moment of the call, so the result means something only once the
  // context's slots have been filled.
  uint32_t Slot(int v) const { return ctx.SlotARGB[static_cast<size_t>(v)]; }
};

TEST(MergedView, SecondaryMovedByTheOffsetAndDrawnSecond) {
  struct Case {
    // Added to the secondary's row 450: -400 puts it at 50, clear of the primary, and -50 puts it
    // on the primary's own rows.
    int16_t offset;
    int secondaryRow;  // frame row of the secondary's first line
  } cases[] = {{-400, 50}, {-50, 400}, {0, 450}};
  for (const Case& c : cases) {
    Fixture f;
    Pair pair;
    const MergedSubtitle m = pair.Merged();
    const SubtitleStore store = TwoSubtitles(m.start, m.start + 90000);
    // Has to come before ComposeMergedFrame, which gets no control data of its own and takes the
    // slot colours from the context.
    ASSERT_TRUE(ShowMergedSubtitle(f.ctx, store, c.offset, m, "/tmp/a.sup"));
    ViewState pa, sa;
    pa.x1 = 100, pa.x2 = 103, pa.y1 = 400, pa.y2 = 401;
    // Field offsets count from the start of the SPU: 4 is the first byte of the body, and the
    // bottom field follows the one-byte top field at 5.
    pa.topOffset = 4, pa.bottomOffset = 5;
    // Copies the field offsets too, which holds because both SPUs have one-byte fields.
    sa = pa;
    sa.x1 = 102, sa.x2 = 105, sa.y1 = 450, sa.y2 = 451;
    const std::vector<uint32_t> frame =
        ComposeMergedFrame(f.ctx, m.primaryBody, pa, m.secondaryBody, sa, c.offset);
    ASSERT_EQ(frame.size(), static_cast<size_t>(kFrameWidth * 576));
    // Zero is the fully transparent word expected wherever neither picture lies.
    std::vector<uint32_t> want(frame.size(), 0);
    for (int x = 100; x < 104; ++x) {
      want[static_cast<size_t>(400 * kFrameWidth + x)] = f.Slot(1);
      want[static_cast<size_t>(401 * kFrameWidth + x)] = f.Slot(2);
    }
    for (int x = 102; x < 106; ++x) {  // opaque, so it covers the primary where they meet
      want[static_cast<size_t>(c.secondaryRow * kFrameWidth + x)] = f.Slot(3);
      want[static_cast<size_t>((c.secondaryRow + 1) * kFrameWidth + x)] = f.Slot(1);
    }
    EXPECT_EQ(frame, want) << "offset " << c.offset;
    // The view shows the same over its background.
    EXPECT_EQ(f.ctx.canvas.Row(400)[101], f.Slot(1)) << c.offset;
    // Column 103 belongs to both pictures, so at offset -50 this passes only if the secondary was
    // drawn over the primary. Column 101 is left of the secondary and shows the primary at every
    // offset.
    EXPECT_EQ(f.ctx.canvas.Row(c.secondaryRow)[103], f.Slot(3)) << c.offset;
    EXPECT_EQ(f.ctx.canvas.Row(c.secondaryRow + 1)[104], f.Slot(1)) << c.offset;
  }
}

TEST(MergedView, ShownValuesAreTheEncodedArea) {
  struct Case {
    FrameSize size;
    const char* width;
    // The expected height. The area starts at row 2 and ends one row above the frame's last, so
    // 576 rows give 573.
    const char* text;
  };
  for (const Case& c : {Case{FrameSize::SD576, "720", "573"}, Case{FrameSize::SD480, "720", "477"},
                        Case{FrameSize::HD1080, "1920", "1077"}}) {
    Fixture f;
    f.ctx.frame.size = c.size;
    Pair pair;
    // In 90 kHz ticks: 329883300 / 90000 is 3665.37 s, shown as 01:01:05.37.
    const MergedSubtitle m = pair.Merged(329883300);
    // The end of 0 lies before the start and must not matter, because the primary's own stop delay
    // decides the duration.
    ASSERT_TRUE(ShowMergedSubtitle(f.ctx, TwoSubtitles(m.start, 0), -400, m, "/tmp/a.sup"));
    EXPECT_EQ(f.ctx.shown.xPos, "0");
    EXPECT_EQ(f.ctx.shown.yPos, "2");
    EXPECT_EQ(f.ctx.shown.width, c.width);
    EXPECT_EQ(f.ctx.shown.height, c.text);
    EXPECT_EQ(f.ctx.shown.startTime, "01:01:05.37");
    EXPECT_EQ(f.ctx.shown.duration, "1.01");  // the builder's own delay of 90: 1,005 ms
    EXPECT_EQ(f.ctx.canvas.width, FrameWidthOf(c.size));
    EXPECT_EQ(f.ctx.canvas.height, FrameHeightOf(c.size));
    EXPECT_EQ(f.ctx.State.x1, 100);  // the primary's geometry
    EXPECT_EQ(f.ctx.State.y2, 401);
    EXPECT_FALSE(f.ctx.SuppressRedraw);
  }
}

// Stores of two packets holding the same SPU, the first from start to end.
struct PairStores {
  SubtitleStore primary;
  SecondaryStream secondary;
  PairStores(const Pair& pair, int64_t start, int64_t end, int16_t offset) {
    Fill(primary, pair.primary, start);
    // Set after Fill, since the subtitle exists only once its packet has been added.
    primary[0].end = end;
    Fill(secondary.store, pair.secondary, start);
    // The secondary's subtitles run back to back, each ending 1,000,000 ticks after it starts.
    secondary.store[0].end = start + 1000000;
    secondary.store[1].end = start + 2000000;
    secondary.yOffset = offset;
  }
  static void Fill(SubtitleStore& s, const std::vector<uint8_t>& spu, int64_t start) {
    for (int n = 0; n < 2; ++n) testing::AddPacket(s, start + n * 1000000, spu);
  }
};

TEST(MergedView, ComposedPairCodesBothPicturesWithThePrimarysControls) {
  Fixture f;
  Pair pair;
  const PairStores stores(pair, 123456, 0, -400);
  MergedFrame frame;
  ASSERT_TRUE(ComposeMergedPair(f.ctx.palette, stores.primary, stores.secondary, 0, 0, kFrameWidth,
                                576, frame));
  EXPECT_EQ(frame.start, 123456);
  EXPECT_EQ(frame.controls.StopDelay, 90);
  // One nibble for each pixel value, from 3 down to 0: 0x32 maps 3 and 2, 0x10 maps 1 and 0. The
  // contrast bytes use the same order, so 0xFF, 0xF0 makes only value 0 transparent.
  EXPECT_EQ(frame.controls.Color, (std::array<uint8_t, 2>{0x32, 0x10}));
  EXPECT_EQ(frame.controls.Contr, (std::array<uint8_t, 2>{0xFF, 0xF0}));
  EXPECT_FALSE(frame.controls.Forced);
  EXPECT_EQ(frame.colors.FallbackPixel, 0);
  std::vector<uint8_t> out;
  ASSERT_TRUE(
      EncodeSubtitlePacket(frame.start, frame.controls, frame.colors, frame.picture, out).ok);
  // In a packet the 8-byte little-endian start follows the two bytes "SP". The SPU begins at 10,
  // with its control offset at 12 and its body at 14.
  EXPECT_EQ(ReadLE64(&out[2]), 123456);

  // ComposeMergedPair gets only the palette and leaves the context's slots alone, so they are
  // filled here for the decoder and for Slot().
  FillSlots(f.ctx,
            WalkControlSequence(stores.primary.Body(0), stores.primary[0].packet.controlOffset));
  const std::vector<uint8_t> body(out.begin() + 14, out.end());
  const ControlInfo info = WalkControlSequence(body, ReadBE16(&out[12]));
  ASSERT_TRUE(info.Accepted);
  // Indexed by pixel value, so the order is the reverse of the nibbles in the coded command.
  EXPECT_EQ(info.Colors, (std::array<uint8_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ(info.Delay, 90);
  const SpuBitmap got =
      DecodeSpuBitmap(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                      info.BottomFieldOffset, f.ctx.SlotARGB);
  ASSERT_EQ(got.width, 720);
  ASSERT_EQ(got.height, 573);
  auto decoded = [&](int x, int y) {
    // The decoded picture starts at frame row 2, so frame row 400 is its row 398.
    return got.pixels[static_cast<size_t>((y - 2) * got.width + x)];
  };
  EXPECT_EQ(decoded(100, 400), f.Slot(1));
  EXPECT_EQ(decoded(103, 401), f.Slot(2));
  // The secondary's first pixel, at 450 - 400 = row 50; its last one is (105, 51).
  EXPECT_EQ(decoded(102, 50), f.Slot(3));
  EXPECT_EQ(decoded(105, 51), f.Slot(1));
  EXPECT_EQ(decoded(0, 2), f.Slot(0));
}

TEST(MergedView, ForcedPrimaryStaysForced) {
  Fixture f;
  Pair pair;
  // A control sequence opens with a two-byte date and a two-byte link to the next sequence, so its
  // first command is 4 bytes in. This vector still has the SPU header, so the offset is used
  // without subtracting 4.
  pair.primary[ReadBE16(&pair.primary[2]) + 4] = 0x00;  // STA_DSP -> FSTA_DSP
  const PairStores stores(pair, 0, 0, -400);
  ASSERT_TRUE(
      WalkControlSequence(stores.primary.Body(0), stores.primary[0].packet.controlOffset).Forced);
  MergedFrame frame;
  ASSERT_TRUE(ComposeMergedPair(f.ctx.palette, stores.primary, stores.secondary, 0, 0, kFrameWidth,
                                576, frame));
  std::vector<uint8_t> out;
  ASSERT_TRUE(
      EncodeSubtitlePacket(frame.start, frame.controls, frame.colors, frame.picture, out).ok);
  const std::vector<uint8_t> body(out.begin() + 14, out.end());
  const int32_t ctrl = ReadBE16(&out[12]);
  // The body lacks the 4-byte SPU header, hence -4; the +4 steps over the sequence's date and
  // link.
  EXPECT_EQ(body[static_cast<size_t>(ctrl) - 4 + 4],
            0x00);  // the first command of the first sequence
  EXPECT_TRUE(WalkControlSequence(body, ctrl).Forced);
}

TEST(MergedView, SubtitlesThatAreNotAccepted) {
  Pair pair;
  SpuDescription broken = Picture(100, 400, 0x11, 0x12);
  broken.withFields = false;
  {  // primary: nothing shown, nothing changed, no pair to code
    Fixture f;
    // A marker that survives only if the refused primary leaves the shown values alone.
    f.ctx.shown.xPos = "keep";
    Pair p = pair;
    p.primary = BuildSpu(broken);
    EXPECT_FALSE(ShowMergedSubtitle(f.ctx, TwoSubtitles(0, 0), -400, p.Merged(), "/tmp/a.sup"));
    EXPECT_EQ(f.ctx.shown.xPos, "keep");
    EXPECT_TRUE(f.ctx.SuppressRedraw);
    MergedFrame frame;
    const PairStores stores(p, 0, 0, -400);
    EXPECT_FALSE(
        ComposeMergedPair(f.ctx.palette, stores.primary, stores.secondary, 0, 0, 720, 576, frame));
  }
  {  // secondary: the primary alone, and no pair to code
    Fixture f;
    Pair p = pair;
    p.secondary = BuildSpu(broken);
    // The result is false here as well, although the primary is drawn and its values shown: false
    // means the pair was not merged, not that the view is unchanged.
    EXPECT_FALSE(ShowMergedSubtitle(f.ctx, TwoSubtitles(0, 0), -400, p.Merged(), "/tmp/a.sup"));
    EXPECT_EQ(f.ctx.canvas.Row(400)[101], f.Slot(1));
    EXPECT_EQ(f.ctx.shown.xPos, "0");
    MergedFrame frame;
    const PairStores stores(p, 0, 0, -400);
    EXPECT_FALSE(
        ComposeMergedPair(f.ctx.palette, stores.primary, stores.secondary, 0, 0, 720, 576, frame));
  }
}

TEST(MergedView, DisplayDelay) {
  struct Case {
    uint16_t ownDelay;
    // In 90 kHz ticks. A delay unit counts as 1000 of them, so 270000 gives 270, and 2501 rounds
    // up to 3 where 2500 stays at 2.
    int64_t duration;  // end - start of subtitle 0
    int32_t index;
    uint16_t delay;
  } cases[] = {
      {90, 0, 0, 90},
      {0, 270000, 0, 270},  // followed by a subtitle 3 seconds later
      {0, 1500, 0, 2},      // halves go to the even neighbour
      {0, 2500, 0, 2},
      {0, 2501, 0, 3},
      {0, 499, 0, 0},
      {0, 0, 1, 1000},              // the last subtitle
      {0, 4000000000LL, 0, 32767},  // held in the signed 16-bit field
      {40000, 0, 0, 40000},         // the primary's own delay goes through as it is
      {0xFFFF, 0, 1, 0xFFFF},       // "no end" on the last: nothing follows, it stays
      {0xFFFF, 270000, 0, 270},     // "no end" elsewhere runs to the next start
  };
  for (const Case& c : cases) {
    ControlInfo info;
    info.Delay = c.ownDelay;
    // The start of 1000 is not zero, so a delay worked out from the end alone would fail: 270000
    // ticks would give 271 and not 270.
    EXPECT_EQ(MergedDisplayDelay(info, TwoSubtitles(1000, 1000 + c.duration), c.index), c.delay)
        << c.ownDelay << " " << c.duration << " " << c.index;
  }
}

// The argument is indexed by pixel value. In {15, 0, 0, 8} values 1 and 2 tie at opacity 0 and the
// higher one wins; a tie of all four gives 3.
TEST(MergedView, FallbackPixelIsTheLeastOpaqueHighestValue) {
  EXPECT_EQ(FallbackPixelOf({15, 0, 0, 8}), 2);
  EXPECT_EQ(FallbackPixelOf({0, 0, 0, 0}), 3);
  EXPECT_EQ(FallbackPixelOf({1, 15, 15, 15}), 0);
}

TEST(MergedView, ExportsTheWholeFrame) {
  struct Case {
    bool secondaryAccepted;
    int16_t x, y;         // the list line's offsets
    QSize size;           // of the PNG
    QPoint primaryPixel;  // where the PNG holds the primary's pixel (101, 400)
  } cases[] = {
      {true, 0, 0, QSize(720, 576), QPoint(101, 400)},
      {false, 100, 400, QSize(4, 2), QPoint(1, 0)},  // the primary alone, as a single subtitle
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    Fixture f;
    f.ctx.SavePics = true;
    Pair pair;
    SpuDescription noDelay = Picture(100, 400, 0x11, 0x12);
    // Without a delay of its own the primary runs from start to end: 270000 ticks give the 270 in
    // the list line, so it goes from 1 s to 4 s.
    noDelay.stopDelay = 0;
    pair.primary = BuildSpu(noDelay);
    if (!c.secondaryAccepted) {
      SpuDescription broken = Picture(102, 450, 0x13, 0x11);
      broken.withFields = false;
      pair.secondary = BuildSpu(broken);
    }
    const MergedSubtitle m = pair.Merged(90000);
    const std::string stream = dir.File("movie.sup");
    EXPECT_EQ(ShowMergedSubtitle(f.ctx, TwoSubtitles(m.start, m.start + 270000), -400, m, stream),
              c.secondaryAccepted);
    const auto list = testing::ReadBytes(dir.File("movie_spu.xml"));
    const std::string png = dir.File("movie_SubPng/00+00+01+00.png");
    // Compares the whole document, so a second or stray list line would fail too.
    EXPECT_EQ(std::string(list.begin(), list.end()),
              ExportListDocument({ExportListLine(90000, 270, png, c.x, c.y)}));
    EXPECT_NE(std::string(list.begin(), list.end()).find("end=\"00:00:04.00\""), std::string::npos);
    const QImage saved(QString::fromStdString(png));
    ASSERT_EQ(saved.size(), c.size);
    EXPECT_EQ(saved.pixel(c.primaryPixel), f.Slot(1));
    if (c.secondaryAccepted) {
      EXPECT_EQ(saved.pixel(103, 50), f.Slot(3));
      // The PNG keeps empty parts transparent, while the canvas has the view's background there.
      EXPECT_EQ(qAlpha(saved.pixel(0, 0)), 0);
    }
  }
}

// With SavePics ticked the merged writer exports each pair as the view would, and the view
// keeps the colours and values of the subtitle it shows.
TEST(MergedView, WriterExportLeavesTheView) {
  testing::TempDir dir;
  Fixture f;
  Pair pair;
  const PairStores stores(pair, 90000, 90000 + 270000, -400);
  const std::string stream = dir.File("movie.sup");
  // With SavePics off the factory returns an empty function, which must be tested before it is
  // called.
  EXPECT_FALSE(MakeMergedExporter(f.ctx, stores.primary, stores.secondary, stream));
  f.ctx.SavePics = true;
  // Impossible-looking slots and a marker text show whether exporting disturbs the view's state.
  f.ctx.SlotARGB = {1, 2, 3, 4};
  f.ctx.shown.startTime = "shown";
  const auto exporter = MakeMergedExporter(f.ctx, stores.primary, stores.secondary, stream);
  ASSERT_TRUE(exporter);
  exporter(0, 0);
  EXPECT_EQ(f.ctx.SlotARGB, (std::array<uint32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(f.ctx.shown.startTime, "shown");
  const std::string png = dir.File("movie_SubPng/00+00+01+00.png");
  const auto list = testing::ReadBytes(dir.File("movie_spu.xml"));
  // The duration is the packet's own delay of 90, although the store's end would give 270.
  EXPECT_NE(std::string(list.begin(), list.end()).find(ExportListLine(90000, 90, png, 0, 0)),
            std::string::npos);
  const QImage saved(QString::fromStdString(png));
  ASSERT_EQ(saved.size(), QSize(720, 576));
  // The exporter left the marker slots in place, so the real colours have to be filled in before
  // Slot() is compared with the PNG.
  FillSlots(f.ctx,
            WalkControlSequence(stores.primary.Body(0), stores.primary[0].packet.controlOffset));
  EXPECT_EQ(saved.pixel(101, 400), f.Slot(1));
  EXPECT_EQ(saved.pixel(103, 50), f.Slot(3));  // the secondary moved up by 400
}

// Two streams loaded as the window loads them.
struct LoadedPair {
  SubtitleStore primary;
  SecondaryStream secondary;
  LoadedPair(const std::string& p, const std::string& s, int16_t offset) {
    ScriptedInteraction ui;
    LoadHooks hooks;
    hooks.showFirst = [](const SpuPacketView&) { return true; };
    LoadPrimaryStream(p, primary, ui, hooks);
    // The primary must be loaded first and hold at least one subtitle: the start of its last one
    // is passed on, and back() on an empty list is undefined.
    LoadSecondaryStream(s, secondary.store, primary.subtitles.back().start, ui, {});
    secondary.yOffset = offset;
  }
};

// Partial opacities make the secondary blend into words that are no slot's; pictures near
// the frame's edges are clipped.
std::vector<uint8_t> SyntheticStream(bool secondary) {
  std::vector<uint8_t> file;
  // At x 716 the primary ends on column 719 and the secondary, two columns further right, runs
  // past a 720-pixel frame. Rows 0 and 1 lie above the encoded area, and row 575 below it at 576
  // lines.
  const int places[][2] = {{100, 400}, {716, 300}, {0, 0}, {300, 574}};
  int64_t start = 90000;
  for (const auto& at : places) {
    SpuDescription s = Picture(at[0] + (secondary ? 2 : 0), at[1], secondary ? 0x13 : 0x11, 0x12);
    s.alpha0 = secondary ? 0x8F : 0xF4;
    s.alpha1 = secondary ? 0x30 : 0xA0;
    testing::Append(file, testing::BuildPacket(start, BuildSpu(s)));
    // Two seconds on; both streams use the same start times, so their subtitles coincide.
    start += 180000;
  }
  return file;
}

// The frame picture of the display's drawing, coded by the ARGB encoder, is the packet of
// the indexed composition, byte for byte.
TEST(MergedView, IndexedCompositionCodesTheFramePicturesPackets) {
  const std::string samples = TIVRANO_SAMPLES_DIR;
  if (!std::filesystem::exists(samples + "/tivrano-sample.sup")) GTEST_SKIP() << "no samples";
  testing::TempDir dir;
  const std::string synthP = dir.Write("p.sup", SyntheticStream(false));
  const std::string synthS = dir.Write("s.sup", SyntheticStream(true));
  const std::string a = samples + "/tivrano-sample.sup", b = samples + "/tivrano-sample-second.sup";
  struct Case {
    std::string primary, secondary;
    int16_t offset;
    FrameSize size;
  } cases[] = {
      {a, b, -400, FrameSize::SD576},           {a, b, 0, FrameSize::SD576},
      {a, b, -460, FrameSize::SD480},           {a, b, 90, FrameSize::SD576},
      {b, a, -400, FrameSize::SD576},           {a, b, 300, FrameSize::HD720},
      {a, b, -400, FrameSize::HD1080},          {synthP, synthS, -50, FrameSize::SD576},
      {synthP, synthS, 0, FrameSize::SD480},    {synthP, synthS, -1, FrameSize::SD576},
      {synthP, synthS, 500, FrameSize::HD1080},
  };
  // Kept as a maximum over all cases, since a single case need not contain blended pixels.
  size_t mostWords = 0;
  for (const Case& c : cases) {
    const LoadedPair streams(c.primary, c.secondary, c.offset);
    ViewContext ctx;
    ctx.frame.size = c.size;
    const int width = FrameWidthOf(c.size), height = FrameHeightOf(c.size);
    ctx.palette.Colors[1] = 0x123456;
    ctx.palette.Colors[2] = 0x00FF00;
    MergedFrame frame;
    int pairs = 0;
    for (int32_t i = 0; i < streams.primary.Count(); ++i) {
      const int32_t k = FindSecondaryPartner(i, streams.primary, streams.secondary.store);
      // A primary without a partner has no pair to compose and is not compared.
      if (k < 0) continue;
      const std::vector<uint8_t> pBody = streams.primary.Body(i),
                                 sBody = streams.secondary.store.Body(k);
      const ControlInfo p = WalkControlSequence(pBody, streams.primary[i].packet.controlOffset);
      const ControlInfo s =
          WalkControlSequence(sBody, streams.secondary.store[k].packet.controlOffset);
      ASSERT_TRUE(ComposeMergedPair(ctx.palette, streams.primary, streams.secondary, i, k, width,
                                    height, frame));
      ViewState pa, sa;
      pa.x1 = p.X1, pa.x2 = p.X2, pa.y1 = p.Y1, pa.y2 = p.Y2;
      pa.topOffset = p.TopFieldOffset, pa.bottomOffset = p.BottomFieldOffset;
      sa.x1 = s.X1, sa.x2 = s.X2, sa.y1 = s.Y1, sa.y2 = s.Y2;
      sa.topOffset = s.TopFieldOffset, sa.bottomOffset = s.BottomFieldOffset;
      // ComposeMergedFrame reads these slots, and they must equal the ones ComposeMergedPair
      // worked out from the palette, or the two routes would code different colours.
      FillSlots(ctx, p);
      ASSERT_EQ(ctx.SlotARGB, frame.colors.SlotARGB);
      const std::vector<uint32_t> argb = ComposeMergedFrame(ctx, pBody, pa, sBody, sa, c.offset);
      std::vector<uint8_t> want, got;
      // The reference packet: the same start, controls and colours, but the pixels come from the
      // drawn ARGB frame instead of the indexed picture.
      ASSERT_TRUE(EncodeSubtitlePacket(frame.start, frame.controls, frame.colors, argb.data(),
                                       width, height, want)
                      .ok);
      ASSERT_TRUE(
          EncodeSubtitlePacket(frame.start, frame.controls, frame.colors, frame.picture, got).ok);
      EXPECT_EQ(got, want) << c.primary << " offset " << c.offset << " subtitle " << i + 1;
      mostWords = std::max(mostWords, frame.picture.words.size());
      ++pairs;
    }
    // Guards against a case that passes because hardly any subtitles found a partner.
    EXPECT_GT(pairs, 2) << c.primary;
  }
  EXPECT_GT(mostWords, 5u);  // some secondary pixels were blends, no slot's word
}

}  // namespace
}  // namespace tivrano
