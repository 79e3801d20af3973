/*
 * Turns a BDN list and its PNGs into a subtitle store by way of an in-memory PGS stream.
 * BdnListParser checks the XML and collects events with times in 90 kHz ticks; ReadBdnXml sorts
 * them by start, and BdnPictures composes each event's graphics over one palette. PgsStreamWriter
 * codes the result, ReadPgsStream reads it back, and KeepOwnColours then restores the original
 * colours by position. That last step relies on one composition per event, in the same order. The
 * first failure ends the run with an error naming the path, and in most cases a line.
 */
#include "container/bdn_reader.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "container/bdn_timecode.h"
#include "imaging/indexed_picture.h"
#include "imaging/png_reader.h"
#include "pgs/pgs_format.h"
#include "pgs/pgs_reader.h"
#include "pgs/pgs_writer.h"
#include "stream/loader.h"

namespace tivrano {

namespace {

// A list of this size is far beyond any film's; larger is no BDN.
constexpr int64_t kLargestList = 64 << 20;

// One picture reference, in frame coordinates. The parser lets through only sizes of 1 to 65535
// and positions of 0 to 65535; whether it fits the frame is checked later, in BdnPictures::Read.
struct BdnGraphic {
  int width = 0, height = 0, x = 0, y = 0;
  std::string file;  // as the list names it, relative to its folder
  int64_t line = 0;
};

// An event that reaches the list has out after in and at least one graphic, which Compose needs
// for its bounding box.
struct BdnEvent {
  int64_t in = 0, out = 0;
  bool forced = false;
  std::vector<BdnGraphic> graphics;
  int64_t line = 0;
};

// Events stand in document order until ReadBdnXml sorts them.
struct BdnList {
  int width = 0, height = 0;
  uint8_t rateCode = 0;  // PGS has none for 30 and 60
  std::string lang;
  std::vector<BdnEvent> events;
};

struct VideoFormatRow {
  const char* name;
  int width, height;
};
// VideoFormat must match a name exactly, case included. Only the frame size is taken from it, so
// 1080p and 1080i give the same result.
constexpr VideoFormatRow kVideoFormats[] = {
    {"1080p", 1920, 1080}, {"1080i", 1920, 1080}, {"720p", 1280, 720}, {"576i", 720, 576},
    {"576p", 720, 576},    {"480i", 720, 480},    {"480p", 720, 480}};

// Parses the list, each failure an error naming its line.
class BdnListParser {
 public:
  BdnListParser(const std::string& path, const QByteArray& text) : path_(path), xml_(text) {}

  // To be called once, as it uses up the XML reader. error() holds the reason when it returns
  // false.
  bool Run(BdnList& list);
  const std::string& error() const { return error_; }

 private:
  // Names the line the reader has reached, and returns false so that a caller can return the call
  // itself.
  bool Fail(const std::string& what) {
    error_ = "Error: " + path_ + " line " + std::to_string(xml_.lineNumber()) + ": " + what;
    return false;
  }
  // Reads from the start element the reader stands on, so attributes must be taken before reading
  // on into its children. A missing attribute and an empty one both give an empty string.
  std::string Attribute(const char* name) const {
    return xml_.attributes().value(QLatin1String(name)).toString().toStdString();
  }
  bool Number(const char* name, int& out);
  bool Timecode(const char* name, int64_t& out);
  bool Format(BdnList& list);
  bool Event(BdnList& list);
  bool Graphic(BdnEvent& event);

  std::string path_;
  QXmlStreamReader xml_;
  std::string error_;
  // Empty until a Format has been read; timecodes cannot be turned into ticks before that.
  std::optional<BdnRate> rate_;
};

// Walks all tokens below the root and hands Format and Event elements to their own methods. An
// element of another name is not skipped but entered, which is how a Format inside Description is
// found.
bool BdnListParser::Run(BdnList& list) {
  if (!xml_.readNextStartElement()) {
    return Fail(xml_.hasError() ? xml_.errorString().toStdString() : "no element");
  }
  if (xml_.name() != QLatin1String("BDN")) {
    return Fail("<" + xml_.name().toString().toStdString() + "> where BDN XML has <BDN>");
  }
  // The number of open elements, with BDN itself as 1; an Events child is then 2 and its Event 3.
  int depth = 1;
  while (!xml_.atEnd()) {
    const QXmlStreamReader::TokenType token = xml_.readNext();
    if (token == QXmlStreamReader::EndElement) --depth;
    if (token != QXmlStreamReader::StartElement) continue;
    ++depth;
    const QStringView name = xml_.name();
    bool ok = true;
    if (name == QLatin1String("Format")) {
      ok = Format(list);
    } else if (name == QLatin1String("Language")) {
      list.lang = Attribute("Code");
    } else if (name == QLatin1String("Event") && depth == 3) {  // BDN > Events > Event
      ok = Event(list);
      // Event() has consumed its own end tag, so the loop will not see it and the count is lowered
      // here. Without this the next Event would be at depth 4 and be passed over.
      --depth;  // read to its end
    }
    if (!ok) return false;
  }
  // atEnd() is also true after a parse error, so malformed or cut-off XML is told from a normal
  // end only here.
  if (xml_.hasError()) return Fail(xml_.errorString().toStdString());
  // Reached only by a list without events, since Event() refuses to run before a Format.
  if (!rate_) {
    error_ = "Error: " + path_ + " has no Format with its VideoFormat and FrameRate";
    return false;
  }
  return true;
}

// Accepts 0 to 65535, so that sums such as x + width stay far within an int. On failure out is
// left as it was.
bool BdnListParser::Number(const char* name, int& out) {
  bool ok = false;
  const int v = xml_.attributes().value(QLatin1String(name)).toInt(&ok);
  if (!ok || v < 0 || v > 0xFFFF) {
    const std::string given = Attribute(name);
    return Fail(std::string(name) + " " +
                (given.empty() ? "is missing" : given + " is not a size"));
  }
  out = v;
  return true;
}

// A timecode at the list's rate: drop-frame where Format says so, or where its last separator
// is ";" (at 29.97 and 59.94, the rates that drop).
bool BdnListParser::Timecode(const char* name, int64_t& out) {
  const std::string text = Attribute(name);
  BdnRate rate = *rate_;
  // The text comes from the rate table, so the lookup always succeeds. At a rate that does not
  // drop, such as 25, the flag stays false and ";" counts like ":".
  if (text.find(';') != std::string::npos) rate = *BdnRateOf(rate.text, true);
  const std::optional<int64_t> ticks = BdnTicks(text, rate);
  if (!ticks) {
    return Fail(std::string(name) + " " + (text.empty() ? "is missing" : text) +
                " is not a timecode HH:MM:SS:FF of a frame at " + rate.text + " fps");
  }
  out = *ticks;
  return true;
}

bool BdnListParser::Format(BdnList& list) {
  const std::string video = Attribute("VideoFormat");
  const auto row = std::find_if(std::begin(kVideoFormats), std::end(kVideoFormats),
                                [&](const VideoFormatRow& r) { return video == r.name; });
  if (row == std::end(kVideoFormats)) {
    return Fail("VideoFormat " + (video.empty() ? std::string("is missing") : video) +
                " is none of 1080p, 1080i, 720p, 576i, 576p, 480i, 480p");
  }
  const std::string fps = Attribute("FrameRate");
  QString drop = xml_.attributes().value(QLatin1String("DropFrame")).toString();
  // A missing DropFrame, or any value but "true" in whatever case, means no drop-frame.
  rate_ = BdnRateOf(fps, drop.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
  if (!rate_) {
    return Fail("FrameRate " + (fps.empty() ? std::string("is missing") : fps) +
                " is none of 23.976, 24, 25, 29.97, 30, 50, 59.94, 60");
  }
  list.width = row->width;
  list.height = row->height;
  // A rate without a PGS code is still accepted with code 0. Event times do not suffer, since they
  // are worked out from rate_ and not from this code.
  list.rateCode = PgsRateCode(rate_->text).value_or(0);
  return true;
}

// Reads one Event up to and including its end tag. All its attributes are taken before the loop,
// because reading the first child replaces them.
bool BdnListParser::Event(BdnList& list) {
  if (!rate_) return Fail("an Event comes before the Format that gives its frame rate");
  BdnEvent e;
  e.line = xml_.lineNumber();
  if (!Timecode("InTC", e.in) || !Timecode("OutTC", e.out)) return false;
  // Equal times are refused too: the event would last no time.
  if (e.out <= e.in) {
    return Fail("OutTC " + Attribute("OutTC") + " is not after InTC " + Attribute("InTC"));
  }
  const QString forced = xml_.attributes().value(QLatin1String("Forced")).toString();
  e.forced = forced.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  // compare() gives nonzero for a difference, so this catches a value that is neither word. A
  // missing Forced counts as false.
  if (!forced.isEmpty() && !e.forced && forced.compare(QLatin1String("false"), Qt::CaseInsensitive))
    return Fail("Forced " + forced.toStdString() + " is neither True nor False");
  // Returns false at the Event's end tag and also on an XML error, hence the check after the loop.
  while (xml_.readNextStartElement()) {
    if (xml_.name() == QLatin1String("Graphic")) {
      if (!Graphic(e)) return false;
    } else {
      // Without the skip the next call would go down into this child and stop the loop at the
      // child's end tag, losing the graphics after it.
      xml_.skipCurrentElement();
    }
  }
  if (xml_.hasError()) return Fail(xml_.errorString().toStdString());
  // An event without a picture shows nothing.
  if (!e.graphics.empty()) list.events.push_back(std::move(e));
  return true;
}

bool BdnListParser::Graphic(BdnEvent& event) {
  BdnGraphic g;
  g.line = xml_.lineNumber();
  if (!Number("Width", g.width) || !Number("Height", g.height) || !Number("X", g.x) ||
      !Number("Y", g.y))
    return false;
  if (g.width == 0 || g.height == 0) return Fail("the Graphic has no pixels");
  // Moves the reader to the Graphic's end tag, so the line and the attributes had to be taken
  // first. A child element inside Graphic is an XML error here.
  g.file = xml_.readElementText().trimmed().toStdString();
  if (xml_.hasError()) return Fail(xml_.errorString().toStdString());
  event.graphics.push_back(std::move(g));
  return true;
}

// Reads the whole file, checking the size after each block so that an oversized one is given up at
// most one block past the limit. A file that did not open skips the loop and is reported below
// from errno.
std::optional<QByteArray> ReadList(const std::string& path, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  QByteArray text;
  char block[65536];
  size_t n = 0;
  while (file && (n = std::fread(block, 1, sizeof block, file.get())) > 0) {
    text.append(block, static_cast<qsizetype>(n));
    if (text.size() > kLargestList) {
      error = "Error: " + path + " is too large for BDN XML";
      return std::nullopt;
    }
  }
  if (!file || std::ferror(file.get())) {
    error = CannotReadMessage(path, std::strerror(errno));
    return std::nullopt;
  }
  return text;
}

// A name the list gives may not leave its folder: the list must not choose files elsewhere.
bool StaysInFolder(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t from = 0;
  // Tests each part between separators, "/" and "\" alike. "a/../b.png" is refused at its second
  // part, while "a..b.png" passes because a part must be exactly "..". At the last part the end is
  // clipped to size(), so from becomes size() + 1 and the loop stops.
  while (from <= name.size()) {
    const size_t to = std::min(name.find_first_of("/\\", from), name.size());
    if (name.compare(from, to - from, "..") == 0 && to - from == 2) return false;
    from = to + 1;
  }
  return true;
}

// Rectangles that only touch do not overlap: x 0 with width 10 ends at 10, and another starting at
// x 10 fails the strict comparison.
bool Overlap(const BdnGraphic& a, const BdnGraphic& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The graphic's part of the composed picture, as an object of its own (no palette: the first
// object's serves both).
Picture Cut(const Picture& all, const BdnGraphic& g) {
  Picture p;
  p.x = g.x;
  p.y = g.y;
  p.width = g.width;
  p.height = g.height;
  p.pixels.resize(static_cast<size_t>(g.width) * g.height);
  for (int y = 0; y < g.height; ++y) {
    // Frame coordinates become positions within the composed picture: a graphic at x 300 in a
    // picture placed at x 100 starts at column 200. The graphic must lie wholly within that
    // picture.
    const uint8_t* from = all.Row(g.y - all.y + y) + (g.x - all.x);
    std::copy(from, from + g.width, p.Row(y));
  }
  return p;
}

// Loads and composes the pictures of one list. It keeps a reference to the list, which must
// outlive it.
class BdnPictures {
 public:
  BdnPictures(const std::string& path, const BdnList& list) : path_(path), list_(list) {
    const size_t slash = path.rfind('/');
    // Keeps the trailing slash so that a file name can be appended directly; empty for a path
    // without a folder.
    folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }

  // The event's pictures over one palette: two graphics that do not overlap as two objects
  // (first and second), any others composed over their bounding box into first alone.
  bool Compose(const BdnEvent& e, Picture& first, std::optional<Picture>& second);
  const std::string& error() const { return error_; }

 private:
  // The parser has finished by now, so the line is the one saved with the graphic.
  bool Fail(int64_t line, const std::string& what) {
    error_ = "Error: " + path_ + " line " + std::to_string(line) + ": " + what;
    return false;
  }
  bool Read(const BdnGraphic& g, ArgbImage& image);

  std::string path_, folder_;
  const BdnList& list_;
  std::string error_;
};

// Checks the name and the position before opening the file, then the PNG's real size against the
// list's. Compose sizes its canvas from the list's numbers, so a larger image would be written
// past its rows.
bool BdnPictures::Read(const BdnGraphic& g, ArgbImage& image) {
  if (!StaysInFolder(g.file)) {
    return Fail(g.line, "picture " + (g.file.empty() ? std::string("name is missing") : g.file) +
                            (g.file.empty() ? "" : " lies outside the list's folder"));
  }
  if (g.x + g.width > list_.width || g.y + g.height > list_.height) {
    return Fail(g.line, "picture " + g.file + " does not lie within the " +
                            std::to_string(list_.width) + "x" + std::to_string(list_.height) +
                            " frame");
  }
  const PngRead read = ReadPngFile(folder_ + g.file, image);
  if (!read) return Fail(g.line, "picture " + g.file + " cannot be read: " + read.error);
  if (image.width != g.width || image.height != g.height) {
    return Fail(g.line, "picture " + g.file + " is " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + ", the Graphic says " +
                            std::to_string(g.width) + "x" + std::to_string(g.height));
  }
  return true;
}

bool BdnPictures::Compose(const BdnEvent& e, Picture& first, std::optional<Picture>& second) {
  // Starting values for the smallest and largest edges; they give a real box only when the event
  // has a graphic.
  int x1 = INT32_MAX, y1 = INT32_MAX, x2 = 0, y2 = 0;
  for (const BdnGraphic& g : e.graphics) {
    x1 = std::min(x1, g.x);
    y1 = std::min(y1, g.y);
    x2 = std::max(x2, g.x + g.width);
    y2 = std::max(y2, g.y + g.height);
  }
  ArgbImage canvas(x2 - x1, y2 - y1);
  ArgbImage image;
  for (const BdnGraphic& g : e.graphics) {
    if (!Read(g, image)) return false;
    // A later graphic covers an earlier one where it shows.
    for (int y = 0; y < image.height; ++y) {
      ArgbWord* row = canvas.Row(g.y - y1 + y) + (g.x - x1);
      const ArgbWord* from = image.Row(y);
      // Any alpha above 0 replaces the whole word. Nothing is blended, so a half-transparent pixel
      // hides the one below it.
      for (int x = 0; x < image.width; ++x)
        if (AlphaOf(from[x]) != 0) row[x] = from[x];
    }
  }
  // The whole canvas is indexed at once, so that both objects cut from it share one set of indices
  // and one palette.
  Picture all = IndexedPicture(canvas, x1, y1);
  // The caller passes the same optional for every event; a second object left from the one before
  // would otherwise be coded again.
  second.reset();
  if (e.graphics.size() == 2 && !Overlap(e.graphics[0], e.graphics[1])) {
    first = Cut(all, e.graphics[0]);
    first.palette = std::move(all.palette);
    second = Cut(all, e.graphics[1]);
  } else {
    first = std::move(all);
  }
  return true;
}

// Each subtitle's palette the picture's own words: the PGS stream holds them converted.
void KeepOwnColours(SubtitleStore& store, const std::vector<std::vector<ArgbWord>>& palettes) {
  // Pairs by index, so the store needs a composition for each palette, and a palette may hold at
  // most 256 words. Entries past its end become 0, fully transparent.
  for (size_t i = 0; i < palettes.size(); ++i) {
    std::array<ArgbWord, 256>& to = store.compositions[i].palette;
    to.fill(0);
    std::copy(palettes[i].begin(), palettes[i].end(), to.begin());
  }
}

BdnRead Failed(std::string error) {
  BdnRead r;
  r.error = std::move(error);
  return r;
}

}  // namespace

BdnRead ReadBdnXml(const std::string& path) {
  std::string error;
  const std::optional<QByteArray> text = ReadList(path, error);
  if (!text) return Failed(error);
  BdnList list;
  BdnListParser parser(path, *text);
  if (!parser.Run(list)) return Failed(parser.error());
  if (list.events.empty()) return Failed("Error: " + path + " holds no event with a picture");
  // The stream is built in time order whatever the order of the list; events with the same start
  // keep their list order.
  std::stable_sort(list.events.begin(), list.events.end(),
                   [](const BdnEvent& a, const BdnEvent& b) { return a.in < b.in; });
  PgsWriteOptions frame;
  frame.width = list.width;
  frame.height = list.height;
  frame.rateCode = list.rateCode;
  PgsStreamWriter writer(frame);
  BdnPictures pictures(path, list);
  std::vector<std::vector<ArgbWord>> palettes;
  Picture picture;
  std::optional<Picture> second;
  for (const BdnEvent& e : list.events) {
    if (!pictures.Compose(e, picture, second)) return Failed(pictures.error());
    PgsSubtitle s;
    s.start = e.in;
    s.end = e.out;
    s.forced = e.forced;
    // Points at the variable reused by every event, so the subtitle must be added before the next
    // Compose overwrites it.
    s.picture = &picture;
    if (second) {
      s.second = &*second;
      s.secondForced = e.forced;
    }
    if (!writer.Add(s)) {
      return Failed("Error: " + path + " line " + std::to_string(e.line) +
                    ": the event cannot be coded: " + writer.error());
    }
    // Moved out only after Add, which needs the palette for coding. One is stored per event, which
    // makes index i stand for subtitle i.
    palettes.push_back(std::move(picture.palette));
  }
  BdnRead r;
  r.store.bytes = FileImage(writer.Finish());
  const PgsReadResult read = ReadPgsStream(r.store);
  // A differing count would give subtitles the palettes of others in KeepOwnColours.
  if (!read.ok || r.store.Entries() != static_cast<int32_t>(palettes.size()))
    return Failed("Error: " + path + ": its pictures did not make a PGS stream that reads back");
  KeepOwnColours(r.store, palettes);
  r.lang = list.lang;
  r.ok = true;
  return r;
}

}  // namespace tivrano
