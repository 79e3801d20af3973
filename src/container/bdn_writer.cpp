/*
 * Writes a store as a BDN list with one numbered PNG per event beside it. The frame shape and the
 * rate are settled first, since all timecodes depend on the rate; EventsOf then decodes the
 * pictures and fixes the end times. The PNGs go out before the XML that names them, so a failed
 * picture ends the run with no new list written, though earlier PNGs stay on disk.
 */
#include "container/bdn_writer.h"

#include <QXmlStreamWriter>

#include "compose/subtitle_picture.h"
#include "container/bdn_timecode.h"
#include "edit/sup_writer.h"
#include "imaging/png_file.h"
#include "pgs/pgs_format.h"

namespace tivrano {

namespace {

// One subtitle to be written. The file name stays empty until WriteBdnXml numbers the events.
struct BdnEvent {
  int64_t in = 0, out = 0;
  bool forced = false;
  Picture picture;
  std::string file;  // the PNG's name, beside the XML
};

struct FrameShape {
  int width = 720, height = 576;
  const char* videoFormat = "576i";
};

// Uses the stream's own frame when both its sides are known, else the one from the options. The
// format name follows from the height alone, by thresholds: 1080 lines or more give 1080p, and
// anything below 576 gives 480i.
FrameShape ShapeOf(const SubtitleStore& store, const OutputOptions& options) {
  FrameShape s;
  if (store.frame.width > 0 && store.frame.height > 0) {
    s.width = store.frame.width;
    s.height = store.frame.height;
  } else {
    s.width = options.width;
    s.height = options.height;
  }
  s.videoFormat = s.height >= 1080  ? "1080p"
                  : s.height >= 720 ? "720p"
                  : s.height >= 576 ? "576i"
                                    : "480i";
  return s;
}

// --fps, else the stream's own rate, else the usual one of its frame: 25 for 576 lines, 29.97
// (drop-frame) for 480, 23.976 for HD.
BdnRate RateOf(const SubtitleStore& store, const FrameShape& shape, const OutputOptions& options) {
  if (!options.fps.empty()) {
    // Asking for drop-frame is harmless at other rates, as BdnRateOf grants it only at 29.97 and
    // 59.94. A rate text it does not know falls through to the next choice.
    if (auto r = BdnRateOf(options.fps, true)) return *r;
  }
  if (const char* text = PgsRateText(store.frame.rateCode); *text) {
    if (auto r = BdnRateOf(text, true)) return *r;
  }
  const char* text = shape.height == 576 ? "25" : shape.height == 480 ? "29.97" : "23.976";
  // The lookup cannot come back empty: the three texts are all in the rate table.
  return *BdnRateOf(text, true);
}

std::string StemOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  // A dot counts only within the file name: "subs/film.xml" gives "film", and "a.b/film" also
  // gives "film", since its dot lies before the name.
  return path.substr(from, dot == std::string::npos || dot < from ? std::string::npos : dot - from);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Each subtitle that shows a picture, ending at its own stop, else at the next start (the last
// one without a stop keeps the end the loader gave it, or five seconds).
std::vector<BdnEvent> EventsOf(const SubtitleStore& store, const OutputOptions& options) {
  Palette palette;
  palette.Colors = options.palette;
  std::vector<BdnEvent> events;
  for (int32_t i = 0; i < store.Count() && i < store.Entries(); ++i) {
    const Subtitle& s = store[i];
    // DecodeSubtitlePicture leaves this check to its caller.
    if (store.IsDvd() && !s.control.Accepted) continue;
    BdnEvent e;
    if (!DecodeSubtitlePicture(store, i, palette, e.picture)) continue;
    e.in = s.start;
    e.forced = s.forced;
    // Each branch makes out later than in, counted in ticks. The next start is taken from the
    // store's following subtitle, even if that one is itself left out of the list. With nothing
    // else to go by, a start of 900000 ends at 1350000.
    if (s.stop && *s.stop > s.start) {
      e.out = *s.stop;
    } else if (store.Has(i + 1) && store[i + 1].start > s.start) {
      e.out = store[i + 1].start;
    } else {
      e.out = s.end > s.start ? s.end : s.start + 5 * 90000;
    }
    events.push_back(std::move(e));
  }
  return events;
}

std::string EventsXml(const std::vector<BdnEvent>& events, const FrameShape& shape,
                      const BdnRate& rate, const OutputOptions& options, const std::string& title) {
  QString text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement("BDN");
  xml.writeAttribute("Version", "0.93");
  xml.writeAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  xml.writeAttribute("xsi:noNamespaceSchemaLocation", "BD-03-006-0093b BDN File Format.xsd");
  xml.writeStartElement("Description");
  xml.writeEmptyElement("Name");
  xml.writeAttribute("Title", QString::fromStdString(title));
  xml.writeAttribute("Content", "");
  xml.writeEmptyElement("Language");
  xml.writeAttribute("Code", QString::fromStdString(options.lang));
  xml.writeEmptyElement("Format");
  xml.writeAttribute("VideoFormat", shape.videoFormat);
  xml.writeAttribute("FrameRate", rate.text);
  xml.writeAttribute("DropFrame", rate.dropFrame ? "True" : "False");
  // Rounds to the nearest frame of the rate written in Format, so a reader must use that same rate
  // to get the times back.
  const auto tc = [&](int64_t ticks) { return QString::fromStdString(BdnTimecode(ticks, rate)); };
  // A summary inside Description, with attributes only; the events themselves go into the second
  // Events element below. An empty list gives zero for both times.
  xml.writeEmptyElement("Events");
  xml.writeAttribute("Type", "Graphic");
  xml.writeAttribute("FirstEventInTC", tc(events.empty() ? 0 : events.front().in));
  xml.writeAttribute("LastEventOutTC", tc(events.empty() ? 0 : events.back().out));
  xml.writeAttribute("NumberofEvents", QString::number(events.size()));
  xml.writeEndElement();  // Description
  xml.writeStartElement("Events");
  for (const BdnEvent& e : events) {
    xml.writeStartElement("Event");
    xml.writeAttribute("InTC", tc(e.in));
    xml.writeAttribute("OutTC", tc(e.out));
    xml.writeAttribute("Forced", e.forced ? "True" : "False");
    xml.writeStartElement("Graphic");
    xml.writeAttribute("Width", QString::number(e.picture.width));
    xml.writeAttribute("Height", QString::number(e.picture.height));
    xml.writeAttribute("X", QString::number(e.picture.x));
    xml.writeAttribute("Y", QString::number(e.picture.y));
    xml.writeCharacters(QString::fromStdString(e.file));
    xml.writeEndElement();
    xml.writeEndElement();
  }
  // Also closes the Events and BDN elements that are still open.
  xml.writeEndDocument();
  return text.toStdString();
}

}  // namespace

OutputResult WriteBdnXml(const SubtitleStore& store, const OutputTarget& target) {
  OutputResult r;
  const FrameShape shape = ShapeOf(store, target.options);
  const BdnRate rate = RateOf(store, shape, target.options);
  std::vector<BdnEvent> events = EventsOf(store, target.options);
  const std::string stem = StemOf(target.path);
  const std::string folder = FolderOf(target.path);
  WriteOptions pictures;
  pictures.sync = false;  // made again by another run; the list is the file the user keeps
  for (size_t n = 0; n < events.size(); ++n) {
    char number[32];
    // Counts the events written, from 1, and not the store's subtitles, so skipped ones leave no
    // gap: "film_0001.png", "film_0002.png". Past 9999 the number simply grows longer.
    std::snprintf(number, sizeof number, "_%04zu.png", n + 1);
    // The list holds the bare name, relative to its own folder; the folder is added only for
    // writing.
    events[n].file = stem + number;
    const WriteOutcome w = WritePngFile(folder + events[n].file, events[n].picture, pictures);
    if (!w) {
      r.error = CannotWriteMessage(folder + events[n].file, w.reason);
      return r;
    }
  }
  const std::string xml = EventsXml(events, shape, rate, target.options, stem);
  const WriteOutcome w = WriteFile(target.path, xml.data(), xml.size());
  if (!w) {
    r.error = CannotWriteMessage(target.path, w.reason);
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace tivrano
