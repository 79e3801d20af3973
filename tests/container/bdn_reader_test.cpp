// BDN XML read back: lists and PNGs made by hand here (the pictures by libpng), their
// timecodes at the drop-frame rates, the errors of bad lists and pictures, our own BDN output
// read back as the subtitles it was written from, and convert IN.xml OUT.sup drawn by
// ffmpeg's pgssub decoder as the PNGs themselves.

#include <gtest/gtest.h>
#include <png.h>

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "compose/subtitle_picture.h"
#include "container/bdn_reader.h"
#include "container/bdn_timecode.h"
#include "container/bdn_writer.h"
#include "ffmpeg_screens.h"
#include "pgs/pgs_format.h"
#include "pgs/pgs_reader.h"
#include "pgs_builder.h"
#include "support/cli_runner.h"
#include "support/spu_builder.h"

namespace tivrano {
namespace {

using testing::PgsBitmap;
using testing::PgsEntry;
using testing::PgsPlace;
using testing::PgsStreamBuilder;
using testing::TempDir;

// A picture of words as a PNG file.
struct PngPicture {
  int width = 0, height = 0;
  // Words run row after row, width of them to a row, each laid out as 0xAARRGGBB.
  std::vector<ArgbWord> words;
  // No range check: the caller must keep x and y within the picture, as Expected does before it
  // asks.
  ArgbWord At(int x, int y) const { return words[static_cast<size_t>(y) * width + x]; }
};

// libpng's own writer: 8-bit RGBA, or a palette PNG (its translucent entries in tRNS).
void WritePng(const std::string& path, const PngPicture& p, bool palette) {
  // libpng's simplified API refuses an image whose version is not set, and the fields left alone
  // must be zero, hence the value initialisation.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  std::vector<uint8_t> rgba;
  // PNG_FORMAT_RGBA is a byte order in memory, so the word is taken apart by shifts, red first and
  // alpha last. 0x80000080 becomes the bytes 00 00 80 80.
  for (ArgbWord w : p.words)
    rgba.insert(rgba.end(), {static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                             static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 24)});
  if (!palette) {
    image.format = PNG_FORMAT_RGBA;
    // The first 0 says the data is already 8-bit, the second gives the row stride as exactly one
    // row without padding. ASSERT in a helper leaves only the helper: the test is marked failed
    // but goes on.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr))
        << image.message;
    return;
  }
  // The palette holds the picture's distinct words in the order they first appear. An index is one
  // byte, so a picture written this way may have at most 256 distinct words.
  std::vector<ArgbWord> entries;
  std::vector<uint8_t> indices;
  for (ArgbWord w : p.words) {
    auto at = std::find(entries.begin(), entries.end(), w);
    // The insertion may move the vector's storage, so the iterator it returns replaces the old
    // one. The index below is then right for new and known words alike.
    if (at == entries.end()) at = entries.insert(entries.end(), w);
    indices.push_back(static_cast<uint8_t>(at - entries.begin()));
  }
  // The colour map uses the same red, green, blue, alpha byte order as the RGBA pixels, because
  // the colormap format differs from it only in where the colours are kept.
  std::vector<uint8_t> map;
  for (ArgbWord w : entries)
    map.insert(map.end(), {static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                           static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 24)});
  image.format = PNG_FORMAT_RGBA_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(entries.size());
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, map.data()))
      << image.message;
}

// Text-like: a frame of outline around a fill, anti-aliased corners, transparent around.
PngPicture Lettering(int w, int h, ArgbWord fill, ArgbWord outline) {
  // Starts fully transparent. The loops below leave the outermost row and column on each side
  // untouched, so the picture has a border of invisible pixels.
  PngPicture p{w, h, std::vector<ArgbWord>(static_cast<size_t>(w) * h, 0)};
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      // The outline is two pixels thick inside that border: at width 8 the columns 1, 2, 5 and 6
      // are outline, and 3 and 4 can be fill. A 4x2 picture has no inner rows, so the loops set
      // nothing there.
      const bool edge = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      p.words[static_cast<size_t>(y) * w + x] = edge ? outline : fill;
    }
  // Set after the loops so that it replaces the outline. In a 4x2 picture this is the one visible
  // pixel, and the size must be at least 2x2 for it to exist.
  p.words[static_cast<size_t>(1) * w + 1] = 0x60000000 | (outline & 0xFFFFFF);  // a soft corner
  return p;
}

// Every alpha and a ramp of colours: more than four entries, fewer than 256.
PngPicture Ramp(int w, int h) {
  PngPicture p{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Alpha runs from 0 in the first column to 255 in the last, so w must be greater than 1.
      // With w = 40, column 1 gets 255 / 39 = 6.
      const auto a = static_cast<ArgbWord>(x * 255 / (w - 1));
      // Red is 40 + 20 * y and must stay below 256 or it would spill into the alpha bits, so h may
      // be 11 at most; with 6 rows it ends at 140. Column 0 has alpha 0 but non-zero colour bits,
      // which is why the comparisons look at the alpha first.
      p.words.push_back(a << 24 | static_cast<ArgbWord>(40 + 20 * y) << 16 | 0x8000 | (a ^ 0xFF));
    }
  return p;
}

std::string List(const std::string& format, const std::string& events) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BDN Version=\"0.93\">\n"
         "<Description>\n" +
         format +
         "\n"
         "</Description>\n"
         "<Events>\n" +
         events + "</Events>\n</BDN>\n";
}

// At 25 fps the valid frame labels are 00 to 24, which the FramePastTheRate case relies on.
const char* const kFullHd = "<Format VideoFormat=\"1080p\" FrameRate=\"25\" DropFrame=\"False\"/>";

std::string OneEvent(const std::string& in, const std::string& out, const std::string& graphic,
                     const std::string& forced = "False") {
  return "<Event InTC=\"" + in + "\" OutTC=\"" + out + "\" Forced=\"" + forced + "\">\n" + graphic +
         "\n</Event>\n";
}

// Values go in as given, without checks or escaping, so the error cases can pass sizes, places and
// names that a reader must refuse.
std::string Graphic(int w, int h, int x, int y, const std::string& file) {
  return "<Graphic Width=\"" + std::to_string(w) + "\" Height=\"" + std::to_string(h) + "\" X=\"" +
         std::to_string(x) + "\" Y=\"" + std::to_string(y) + "\">" + file + "</Graphic>";
}

// What the event shows in the frame: each graphic's pixel where it is not transparent, the
// later over the earlier.
struct Placed {
  // Not owned: the picture must outlive the list of graphics that refers to it.
  const PngPicture* picture;
  int x, y;
};
// A visible pixel replaces what is below it and is not blended with it, even when translucent. The
// result is 0 where nothing is visible, so a returned word with alpha 0 has no colour bits either.
ArgbWord Expected(const std::vector<Placed>& graphics, int fx, int fy) {
  ArgbWord w = 0;
  for (const Placed& g : graphics) {
    const int px = fx - g.x, py = fy - g.y;
    if (px < 0 || py < 0 || px >= g.picture->width || py >= g.picture->height) continue;
    if (AlphaOf(g.picture->At(px, py)) != 0) w = g.picture->At(px, py);
  }
  return w;
}

// The decoded subtitle's words over its area and a margin around it, against what it shows.
void ExpectShows(const SubtitleStore& store, int32_t i, const std::vector<Placed>& graphics) {
  // A failed decode ends only this helper, before the empty picture could be compared; the calling
  // test goes on to its next check.
  Picture shown;
  ASSERT_TRUE(DecodeSubtitlePicture(store, i, Palette::Startup(), shown));
  int mismatches = 0;
  for (int fy = shown.y - 2; fy < shown.y + shown.height + 2; ++fy)
    for (int fx = shown.x - 2; fx < shown.x + shown.width + 2; ++fx) {
      // In the margin of two pixels nothing was decoded, so 0 stands for it. A graphic that was
      // cut short or placed too far in shows up there as a mismatch.
      const bool inside = fx >= shown.x && fy >= shown.y && fx < shown.x + shown.width &&
                          fy < shown.y + shown.height;
      const ArgbWord got = inside ? shown.WordAt(fx - shown.x, fy - shown.y) : 0;
      const ArgbWord want = Expected(graphics, fx, fy);
      // Transparent words count as equal whatever their colour bits, while visible ones must match
      // exactly. The counter moves only on a mismatch and caps the messages at three for each
      // subtitle.
      if ((AlphaOf(got) ? got : 0) != want && mismatches++ < 3)
        ADD_FAILURE() << "subtitle " << i << " at " << fx << "," << fy << ": " << std::hex << got
                      << " for " << want;
    }
}

// 29.97 drop-frame: frame n starts at n * 3003 ticks.
constexpr int64_t kNtscFrame = 3003;

// A list as an authoring tool writes it: a forced event of a palette PNG, then an event of an
// RGBA PNG and a palette PNG in a folder below, with drop-frame timecodes.
TEST(BdnReader, ReadsEventsAndTheirPictures) {
  TempDir dir;
  const PngPicture one = Lettering(40, 20, 0xFFF0F0F0, 0xFF101010);
  const PngPicture top = Ramp(30, 6);
  const PngPicture bottom = Lettering(60, 12, 0xFFFFE000, 0x80000080);
  const PngPicture over = Lettering(20, 8, 0xFF00C000, 0xFF000000);
  WritePng(dir.File("one.png"), one, true);
  WritePng(dir.File("top.png"), top, false);
  // The folder has to exist before the next picture is written, since libpng opens the file but
  // creates no folders.
  ASSERT_EQ(std::system(("mkdir " + dir.File("pngs")).c_str()), 0);
  WritePng(dir.File("pngs/bottom.png"), bottom, true);
  WritePng(dir.File("over.png"), over, true);
  const std::string list = dir.WriteText(
      "film.xml",
      List("<Language Code=\"deu\"/>\n"
           "<Format VideoFormat=\"1080i\" FrameRate=\"29.97\" DropFrame=\"True\"/>",
           OneEvent("00:00:01;00", "00:01:00;02", Graphic(40, 20, 100, 900, "one.png"), "True") +
               OneEvent("00:10:00;00", "00:10:02;10",
                        Graphic(30, 6, 500, 100, "top.png") + "\n" +
                            Graphic(60, 12, 480, 950, " pngs/bottom.png ")) +
               // Overlapping graphics are one object, the later over the earlier.
               OneEvent("00:10:03;00", "00:10:04;00",
                        Graphic(40, 20, 10, 10, "one.png") + "\n" +
                            Graphic(20, 8, 30, 25, "over.png"))));
  // The name pngs/bottom.png was written with a space on either side, so a successful read also
  // shows that blanks around a file name do not count.
  const BdnRead r = ReadBdnXml(list);
  ASSERT_TRUE(r.ok) << r.error;
  const SubtitleStore& s = r.store;
  EXPECT_EQ(r.lang, "deu");
  EXPECT_EQ(s.kind, StreamKind::Pgs);
  EXPECT_EQ(s.frame.width, 1920);
  EXPECT_EQ(s.frame.height, 1080);
  EXPECT_EQ(s.frame.rateCode, 0x40);
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s[0].start, 30 * kNtscFrame);
  // Minute 1 has no labels ;00 and ;01, so 00:01:00;02 directly follows 00:00:59;29: 60 * 30 + 2 -
  // 2 = 1800.
  EXPECT_EQ(s[0].stop, 1800 * kNtscFrame);
  EXPECT_TRUE(s[0].forced);
  // Over ten minutes two labels are dropped in nine of them, and none in the minute divisible by
  // ten: 18000 - 18 = 17982. The stop is 2 * 30 + 10 = 70 frames later.
  EXPECT_EQ(s[1].start, 17982 * kNtscFrame);
  EXPECT_EQ(s[1].stop, (17982 + 70) * kNtscFrame);
  EXPECT_FALSE(s[1].forced);
  ExpectShows(s, 0, {{&one, 100, 900}});
  ExpectShows(s, 1, {{&top, 500, 100}, {&bottom, 480, 950}});
  // The second picture starts at 30,25, inside the 40x20 area at 10,10. Where its transparent
  // border lies over the first picture, the first must still be seen.
  ExpectShows(s, 2, {{&one, 10, 10}, {&over, 30, 25}});
  // Two graphics apart are two objects, as PGS shows them.
  EXPECT_EQ(s.compositions[0].objects.size(), 1u);
  // The two areas are rows 100 to 105 and 950 to 961, so they do not touch.
  EXPECT_EQ(s.compositions[1].objects.size(), 2u);
  EXPECT_EQ(s.compositions[2].objects.size(), 1u);
  // The area the list and the report give.
  EXPECT_EQ(s[1].X(), 480);
  EXPECT_EQ(s[1].Y(), 100);
  // The area spans both graphics, transparent borders included: columns 480 to 539 hold the lower
  // one and also the upper one's 500 to 529. The height is 950 + 12 - 100 = 862.
  EXPECT_EQ(s[1].Width(), 60);
  EXPECT_EQ(s[1].Height(), 862);
}

// One timecode under one Format, with the frame it must resolve to.
struct DropCase {
  const char* rate;
  const char* dropFrame;  // the Format's attribute
  const char* timecode;
  int64_t frame;  // the frame it names
};

class BdnReaderTimecodes : public ::testing::TestWithParam<DropCase> {};

// Format's DropFrame or a ";" before the frames makes a timecode drop-frame, at the rates that
// drop; otherwise frames are counted as labelled.
TEST_P(BdnReaderTimecodes, EventStartsAtTheFrameNamed) {
  const DropCase& c = GetParam();
  TempDir dir;
  WritePng(dir.File("a.png"), Lettering(8, 8, 0xFFFFFFFF, 0xFF000000), true);
  const std::string format = std::string("<Format VideoFormat=\"480i\" FrameRate=\"") + c.rate +
                             "\" DropFrame=\"" + c.dropFrame + "\"/>";
  // The fixed OutTC has to lie after each InTC of the table. The closest is 00:59:59;29 at
  // drop-frame, frame 107891, with 01:00:00:00 being frame 107892.
  const BdnRead r = ReadBdnXml(dir.WriteText(
      "a.xml", List(format, OneEvent(c.timecode, "01:00:00:00", Graphic(8, 8, 0, 0, "a.png")))));
  ASSERT_TRUE(r.ok) << r.error;
  const BdnRate rate = *BdnRateOf(c.rate, false);
  // Half the divisor is added so that the division rounds to the nearest 90 kHz tick instead of
  // down. At 25 fps, frame 1500 gives 5400000.
  const int64_t want = (c.frame * 90000 * rate.den + rate.num / 2) / rate.num;
  EXPECT_EQ(r.store[0].start, want) << c.timecode;
}

// Dropping takes two labels a minute at 29.97 and four at 59.94, except in minutes divisible by
// ten. 00:09:59;29 is label 17999 less 9 * 2, so 17981; 00:02:00;04 at 59.94 is 7204 less 2 * 4,
// so 7196. At 23.976 a minute is simply 60 * 24 = 1440 frames.
INSTANTIATE_TEST_SUITE_P(Rates, BdnReaderTimecodes,
                         ::testing::Values(DropCase{"29.97", "False", "00:01:00:02", 1802},
                                           DropCase{"29.97", "True", "00:01:00:02", 1800},
                                           DropCase{"29.97", "true", "00:01:00:02", 1800},
                                           DropCase{"29.97", "False", "00:01:00;02", 1800},
                                           DropCase{"29.97", "True", "00:09:59;29", 17981},
                                           DropCase{"29.97", "True", "00:10:00;00", 17982},
                                           DropCase{"29.97", "True", "00:59:59;29", 107891},
                                           DropCase{"59.94", "True", "00:01:00;04", 3600},
                                           DropCase{"59.94", "False", "00:02:00;04", 7196},
                                           DropCase{"59.94", "False", "00:02:00:04", 7204},
                                           // 23.976 and 25 never drop, whatever the separator.
                                           DropCase{"23.976", "True", "00:01:00;00", 1440},
                                           DropCase{"25", "False", "00:01:00;00", 1500},
                                           DropCase{"30", "True", "00:01:00:00", 1800}));

// A list with one thing wrong, and the text its message must contain.
struct ErrorCase {
  const char* name;
  std::string list;
  const char* error;  // what the message says after "Error: PATH"
};

class BdnReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

// The times are valid at 25 fps, so an error in a case built with this comes from the Graphic.
std::string Event(const std::string& graphic) {
  return OneEvent("00:00:01:00", "00:00:02:00", graphic);
}

// Each bad list or picture gets a message naming its line (and the PNG), and nothing is read.
TEST_P(BdnReaderErrors, NamesTheLine) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  // The cases built on ok.png count on its size of 4x2, so a new size here would change which
  // error they meet.
  WritePng(dir.File("ok.png"), Lettering(4, 2, 0xFFFFFFFF, 0xFF000000), false);
  dir.WriteText("notes.txt", "not a picture\n");
  // The cut removes the closing IEND chunk of 12 bytes and 8 bytes before it. The PNG signature at
  // the front stays, so this file gets past the check that notes.txt fails.
  std::vector<uint8_t> png = testing::ReadBytes(dir.File("ok.png"));
  png.resize(png.size() - 20);
  dir.Write("cut.png", png);
  std::string text = c.list;
  // The temporary folder is known only at run time, so a case that needs an absolute path writes
  // DIR and has it filled in here.
  for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.path());
  const std::string path = dir.WriteText("list.xml", text);
  const BdnRead r = ReadBdnXml(path);
  ASSERT_FALSE(r.ok);
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // message begins with the list's path.
  EXPECT_EQ(r.error.rfind("Error: " + path, 0), 0u) << r.error;
  EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BdnReaderErrors,
    ::testing::Values(
        ErrorCase{"NotBdn", "<?xml version=\"1.0\"?>\n<SubtitleList/>\n",
                  " line 2: <SubtitleList> where BDN XML has <BDN>"},
        ErrorCase{"BrokenXml",
                  List(kFullHd, Event("<Graphic Width=\"4\" Height=\"2\" X=\"0\" Y=\"0\">ok.png"
                                      "</Graphc>")),
                  " line 8: "},
        ErrorCase{"NoFormat", List("", ""), " has no Format"},
        ErrorCase{"EventBeforeFormat", List("", Event(Graphic(4, 2, 0, 0, "ok.png"))),
                  " line 7: an Event comes before the Format"},
        ErrorCase{"VideoFormat", List("<Format VideoFormat=\"4K\" FrameRate=\"25\"/>", ""),
                  " line 4: VideoFormat 4K is none of 1080p"},
        ErrorCase{"FrameRate", List("<Format VideoFormat=\"1080p\" FrameRate=\"23.97\"/>", ""),
                  " line 4: FrameRate 23.97 is none of 23.976"},
        ErrorCase{
            "FramePastTheRate",
            List(kFullHd, OneEvent("00:00:01:25", "00:00:02:00", Graphic(4, 2, 0, 0, "ok.png"))),
            " line 7: InTC 00:00:01:25 is not a timecode HH:MM:SS:FF of a frame at 25 fps"},
        ErrorCase{"DroppedLabel",
                  List("<Format VideoFormat=\"480i\" FrameRate=\"29.97\" DropFrame=\"True\"/>",
                       OneEvent("00:01:00;00", "00:01:02;00", Graphic(4, 2, 0, 0, "ok.png"))),
                  " line 7: InTC 00:01:00;00 is not a timecode"},
        ErrorCase{"NoOutTC",
                  List(kFullHd, "<Event InTC=\"00:00:01:00\">" + Graphic(4, 2, 0, 0, "ok.png") +
                                    "</Event>\n"),
                  " line 7: OutTC is missing"},
        ErrorCase{
            "OutBeforeIn",
            List(kFullHd, OneEvent("00:00:02:00", "00:00:01:00", Graphic(4, 2, 0, 0, "ok.png"))),
            " line 7: OutTC 00:00:01:00 is not after InTC 00:00:02:00"},
        ErrorCase{"Forced",
                  List(kFullHd, OneEvent("00:00:01:00", "00:00:02:00",
                                         Graphic(4, 2, 0, 0, "ok.png"), "Yes")),
                  " line 7: Forced Yes is neither True nor False"},
        ErrorCase{"Width",
                  List(kFullHd, Event("<Graphic Width=\"-4\" Height=\"2\" X=\"0\" Y=\"0\">ok.png"
                                      "</Graphic>")),
                  " line 8: Width -4 is not a size"},
        ErrorCase{
            "NoY",
            List(kFullHd, Event("<Graphic Width=\"4\" Height=\"2\" X=\"0\">ok.png</Graphic>")),
            " line 8: Y is missing"},
        ErrorCase{"NoPixels", List(kFullHd, Event(Graphic(0, 2, 0, 0, "ok.png"))),
                  " line 8: the Graphic has no pixels"},
        ErrorCase{"MissingPng", List(kFullHd, Event(Graphic(4, 2, 0, 0, "gone.png"))),
                  " line 8: picture gone.png cannot be read: No such file or directory"},
        ErrorCase{"NoName", List(kFullHd, Event(Graphic(4, 2, 0, 0, ""))),
                  " line 8: picture name is missing"},
        ErrorCase{"ParentFolder", List(kFullHd, Event(Graphic(4, 2, 0, 0, "../ok.png"))),
                  " line 8: picture ../ok.png lies outside the list's folder"},
        ErrorCase{"ThroughParent", List(kFullHd, Event(Graphic(4, 2, 0, 0, "a/../../ok.png"))),
                  " line 8: picture a/../../ok.png lies outside the list's folder"},
        ErrorCase{"Absolute", List(kFullHd, Event(Graphic(4, 2, 0, 0, "DIR/ok.png"))),
                  "/ok.png lies outside the list's folder"},
        ErrorCase{"NotPng", List(kFullHd, Event(Graphic(4, 2, 0, 0, "notes.txt"))),
                  " line 8: picture notes.txt cannot be read: not a PNG file"},
        ErrorCase{"CutPng", List(kFullHd, Event(Graphic(4, 2, 0, 0, "cut.png"))),
                  " line 8: picture cut.png cannot be read: "},
        ErrorCase{"OtherSize", List(kFullHd, Event(Graphic(5, 2, 0, 0, "ok.png"))),
                  " line 8: picture ok.png is 4x2, the Graphic says 5x2"},
        ErrorCase{"OutsideFrame", List(kFullHd, Event(Graphic(4, 2, 1917, 0, "ok.png"))),
                  " line 8: picture ok.png does not lie within the 1920x1080 frame"},
        ErrorCase{"NoEvents", List(kFullHd, ""), " holds no event with a picture"},
        ErrorCase{
            "PastPgsTime",
            List(kFullHd, OneEvent("14:00:00:00", "14:00:01:00", Graphic(4, 2, 0, 0, "ok.png"))),
            " line 7: the event cannot be coded: its time lies past 13:15:21"}),
    [](const ::testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.name); });

// Banded writes the values 0 to 4 and 255; 1 to 4 and 255 have an entry here, and 0 has none.
const std::vector<PgsEntry> kPalette = {{1, 235, 128, 128, 255},
                                        {2, 16, 128, 128, 255},
                                        {3, 81, 240, 90, 128},
                                        {4, 150, 100, 200, 40},
                                        {255, 16, 128, 128, 0}};

// Diagonal bands, each five pixels wide and repeating after 30. The phase shifts them so that the
// three subtitles of the round trip differ in content.
PgsBitmap Banded(int w, int h, int phase) {
  PgsBitmap b{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int band = (x + y + phase) / 5 % 6;
      // The sixth band takes value 255 instead of 5: with phase 0 these are the pixels where x + y
      // is 25 to 29.
      b.pixels.push_back(band == 5 ? 255 : static_cast<uint8_t>(band));
    }
  return b;
}

// The frame rate asked of the writer, and the rate code the list read back must carry.
struct RoundTripCase {
  const char* fps;  // --fps of the output; "" for the stream's own
  uint8_t rateCode;
};

class BdnRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// A PGS stream (made by the test's own builder) written as BDN XML and read back: the same
// subtitles to the frame, pixel for pixel, forced where they were, in the same places.
TEST_P(BdnRoundTrip, GivesTheSameSubtitles) {
  SubtitleStore source;
  // The first and third subtitles are ended by a Clear, while the second is replaced by the third
  // without one. The Clear at 181234 lies between frames, for instance at 50.3 frames of 25 fps,
  // so times cannot survive to the tick.
  source.bytes = FileImage(
      PgsStreamBuilder()
          .Show(90000, {{PgsPlace(0, 0, 800, 900, true), Banded(300, 60, 0)}}, kPalette)
          .Clear(181234)
          .Show(4000000, {{PgsPlace(0, 0, 0, 0), Banded(64, 30, 2)}}, kPalette)
          .Show(4100000, {{PgsPlace(0, 0, 1600, 1000, true), Banded(320, 80, 4)}}, kPalette)
          .Clear(5400000)
          .Bytes());
  ASSERT_TRUE(ReadPgsStream(source).ok);
  TempDir dir;
  OutputTarget target{dir.File("trip.xml"), {}};
  target.options.fps = GetParam().fps;
  ASSERT_TRUE(WriteBdnXml(source, target).ok);
  const BdnRead back = ReadBdnXml(target.path);
  ASSERT_TRUE(back.ok) << back.error;
  const SubtitleStore& s = back.store;
  EXPECT_EQ(s.frame.rateCode, GetParam().rateCode);
  // Taken from the code just read back, so that both sides of the comparisons below are put into
  // timecodes at the output's rate.
  const BdnRate rate = *BdnRateOf(PgsRateText(GetParam().rateCode), true);
  ASSERT_EQ(s.Count(), source.Count());
  for (int32_t i = 0; i < s.Count(); ++i) {
    // The list stores whole frames, so the starts are compared as timecodes and not as ticks.
    EXPECT_EQ(BdnTimecode(s[i].start, rate), BdnTimecode(source[i].start, rate)) << i;
    // One replaced by the next ends at its start.
    const int64_t end = source[i].stop ? *source[i].stop : source[i + 1].start;
    // Each event of a list has an OutTC, so a stop is expected even where the source had none. It
    // must be known to exist before the next line reads it. The look at source[i + 1] stays in
    // range because the last subtitle is ended by a Clear.
    ASSERT_TRUE(s[i].stop) << i;
    EXPECT_EQ(BdnTimecode(*s[i].stop, rate), BdnTimecode(end, rate)) << i;
    EXPECT_EQ(s[i].forced, source[i].forced) << i;
    Picture want, got;
    ASSERT_TRUE(DecodeSubtitlePicture(source, i, Palette::Startup(), want));
    ASSERT_TRUE(DecodeSubtitlePicture(s, i, Palette::Startup(), got));
    // This has to stop the test on a difference, because the loops below use the wanted size to
    // index both pictures.
    ASSERT_EQ(std::make_tuple(got.x, got.y, got.width, got.height),
              std::make_tuple(want.x, want.y, want.width, want.height))
        << i;
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x) {
        const ArgbWord w = want.WordAt(x, y), g = got.WordAt(x, y);
        // Only visible pixels must keep their exact colour; a transparent one is reduced to 0 on
        // both sides.
        ASSERT_EQ(AlphaOf(g) ? g : 0, AlphaOf(w) ? w : 0) << i << " at " << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BdnRoundTrip,
                         ::testing::Values(RoundTripCase{"", 0x10}, RoundTripCase{"25", 0x30},
                                           RoundTripCase{"29.97", 0x40},
                                           RoundTripCase{"59.94", 0x70}));

// convert IN.xml OUT.sup writes the list as a PGS stream, which ffmpeg's pgssub decoder draws
// as the PNGs at their places from InTC to OutTC, two apart as two objects (the colours within
// the rounding of PGS's limited-range Y Cr Cb).
TEST(BdnConvert, PgsOutputIsThePngsToFfmpeg) {
  // The test needs the external program, so a machine without it skips the test and does not fail
  // it.
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const PngPicture one = Lettering(50, 16, 0xFFF0F0F0, 0xFF202020);
  const PngPicture two = Ramp(40, 6);
  WritePng(dir.File("one.png"), one, true);
  WritePng(dir.File("two.png"), two, false);
  const std::string list = dir.WriteText(
      "in.xml",
      List("<Format VideoFormat=\"720p\" FrameRate=\"50\"/>",
           OneEvent(
               "00:00:01:00", "00:00:02:00",
               Graphic(50, 16, 600, 650, "one.png") + "\n" + Graphic(40, 6, 100, 40, "two.png")) +
               OneEvent("00:00:03:25", "00:00:04:00", Graphic(40, 6, 20, 10, "two.png"), "True")));
  const testing::CliRun r = testing::RunCli({"convert", list, dir.File("s.sup")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string log;
  const auto screens = testing::FfmpegScreens(QString::fromStdString(dir.path()), 1280, 720, &log);
  ASSERT_FALSE(screens.empty()) << log;
  struct Shown {
    // In 90 kHz ticks, matched exactly against the times of ffmpeg's screens.
    int64_t at;
    std::vector<Placed> graphics;
  };
  // An empty list means that the whole screen must be transparent, which checks that each event
  // ends at its OutTC. At 50 fps 00:00:03:25 is 3.5 seconds, so 3.5 * 90000 = 315000.
  const std::vector<Shown> times = {{90000, {{&one, 600, 650}, {&two, 100, 40}}},
                                    {180000, {}},
                                    {315000, {{&two, 20, 10}}},
                                    {360000, {}}};
  for (const Shown& t : times) {
    // Stops the test when the time is missing, since the loops below read the screen found here.
    const auto screen = screens.find(t.at);
    ASSERT_NE(screen, screens.end()) << "ffmpeg shows nothing at " << t.at << "\n" << log;
    int mismatches = 0;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) {
        const ArgbWord theirs =
            testing::ScreenWord(screen->second, static_cast<size_t>(y) * 1280 + x);
        const ArgbWord want = Expected(t.graphics, x, y);
        // Alpha must match exactly, as it does not pass through the colour conversion. Blue, green
        // and red may each differ by 2, and are not compared at all where the wanted pixel is
        // transparent.
        bool same = AlphaOf(theirs) == AlphaOf(want);
        for (int shift = 0; shift < 24 && same && AlphaOf(want); shift += 8)
          same = std::abs(static_cast<int>(theirs >> shift & 0xFF) -
                          static_cast<int>(want >> shift & 0xFF)) <= 2;
        if (!same && mismatches++ < 3)
          ADD_FAILURE() << "at " << t.at << ", pixel " << x << "," << y << ": ffmpeg " << std::hex
                        << theirs << " for " << want;
      }
  }
}

}  // namespace
}  // namespace tivrano
