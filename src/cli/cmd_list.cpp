// tivrano-cli list: one line (or JSON object) per packet, for scripts; and the report as JSON.

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "cli/cli.h"
#include "container/subtitle_files.h"
#include "platform/text_helpers.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "stream/timecode.h"

namespace tivrano::cli {

namespace {

// Prints what a load learned about each packet, as text lines or as JSON, and builds the load
// report as JSON. Walked gathers the facts that depend on the packet's kind, and both PacketJson
// and AppendPacketLine start from it, so the two forms agree on duration, object count and
// refusal. RunList loads the file without keeping packet bytes, then goes through the store in
// order. ReportJson stands apart: it has BuildLoadReport bring the store up to date and reads the
// statistics from there. Times are 90 kHz ticks, so 90 of them make a millisecond.
QJsonValue Time(int64_t ticks) {
  return QJsonObject{{"ticks", static_cast<qint64>(ticks)},
                     {"ms", static_cast<qint64>(std::llround(static_cast<double>(ticks) / 90.0))},
                     {"time", QString::fromStdString(TimecodeText(ticks))}};
}

// What the packets are: the stream's kind, the frame it is drawn on (a DVD stream's from its
// index, null without one) and how many subtitles it holds.
QJsonObject StreamJson(const SubtitleStore& store, const InputInfo& input) {
  const char* kind = store.kind == StreamKind::Pgs        ? "pgs"
                     : store.kind == StreamKind::HdDvdSup ? "hddvd"
                                                          : "dvd";
  // Both sides must be above 0: a frame with only one side known is null as well, not half given.
  const QJsonValue frame =
      input.width > 0 && input.height > 0
          ? QJsonValue(QJsonObject{{"width", input.width}, {"height", input.height}})
          : QJsonValue();
  return QJsonObject{{"kind", kind}, {"frame", frame}, {"subtitles", store.Count()}};
}

// Keeps an unset value apart from a real 0: 1, 255, 0, 3 becomes [1, null, 0, 3].
QJsonArray Nibbles(const std::array<uint8_t, 4>& v) {
  QJsonArray a;
  for (const uint8_t x : v) a.append(x <= 15 ? QJsonValue(x) : QJsonValue());  // null: never set
  return a;
}

// One packet's facts as both output forms need them. durationMs means something only when hasStop
// is true, and objects stays 1 for a packet without a composition.
struct Packet {
  ControlInfo info;
  std::string reason;  // "" when it can be shown
  bool hasStop = false;
  int32_t durationMs = 0;
  int objects = 1;  // what a PGS display set shows
};

// A packet with a composition returns early with an empty reason and so counts as accepted, its
// duration taken from its stop time. The others are judged by RefusalReason and timed by their
// stop delay.
Packet Walked(const SubtitleStore& store, int32_t i) {
  Packet p;
  p.info = store[i].control;
  if (const Composition* c = store.CompositionOf(i)) {
    // A display set the reader kept shows its objects: nothing to refuse, its own end.
    p.objects = static_cast<int>(c->objects.size());
    p.hasStop = store[i].stop.has_value();
    // The ticks are divided in 64 bits and capped before the narrowing, so that a very long span
    // cannot overflow: 180,000 ticks give 2000 ms, and the cap is reached after some 24 days. The
    // division drops the fraction, whereas Time rounds.
    if (p.hasStop)
      p.durationMs = static_cast<int32_t>(
          std::min<int64_t>((*store[i].stop - store[i].start) / 90, INT32_MAX));
    return p;
  }
  p.reason = RefusalReason(p.info);
  p.hasStop = HasStopTime(p.info.Delay);
  if (p.hasStop) p.durationMs = DurationMs(p.info.Delay);
  return p;
}

QJsonObject PacketJson(const SubtitleStore& store, int32_t i) {
  const Packet p = Walked(store, i);
  const ControlInfo& f = p.info;
  QJsonObject o;
  // Numbers shown to the user start at 1, while the store counts from 0.
  o["number"] = i + 1;
  o["offset"] = static_cast<qint64>(store[i].packet.offset);
  o["spu_size"] = store[i].packet.spuSize;
  o["start"] = Time(store[i].start);
  // An end of 0 means that there is none, so it becomes null and not a time at zero; the text line
  // writes a dash for it.
  o["end"] = store[i].end != 0 ? Time(store[i].end) : QJsonValue();
  o["stop_delay"] = f.Delay;
  o["duration_ms"] = p.hasStop ? QJsonValue(p.durationMs) : QJsonValue();
  // One negative edge is enough to make the whole area null. The text line prints the four edges
  // as they are, negative ones included.
  o["area"] = f.X1 >= 0 && f.X2 >= 0 && f.Y1 >= 0 && f.Y2 >= 0
                  ? QJsonValue(QJsonObject{{"x1", f.X1},
                                           {"y1", f.Y1},
                                           {"x2", f.X2},
                                           {"y2", f.Y2},
                                           {"width", f.Width()},
                                           {"height", f.Height()}})
                  : QJsonValue();
  o["forced"] = f.Forced;
  // The keys differ by kind: palette entries and opacities for a DVD stream, an object count for
  // the others. A script has to look at the stream's kind before it reads them.
  if (store.IsDvd()) {
    o["colors"] = Nibbles(f.Colors);
    o["opacities"] = Nibbles(f.Alphas);
    o["changes_colors"] = f.ChangesColors;
  } else {
    o["objects"] = p.objects;
  }
  o["accepted"] = p.reason.empty();
  o["reason"] = p.reason.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(p.reason));
  return o;
}

// Appends to text without a string of its own per piece: a list of 100,000 packets is read
// about as fast as its file.
void AppendNumber(std::string& text, int64_t v) {
  // The longest 64-bit value takes 20 characters with its sign, so 24 are enough and to_chars
  // cannot run out of room. It writes no closing zero, hence the append up to the end it returns.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  text.append(digits, end);
}

void AppendTime(std::string& text, int64_t ticks) {
  text += TimecodeText(ticks);
  text += " (";
  AppendNumber(text, ticks);
  text += ')';
}

// The text counterpart of Nibbles, with a dash for an unset value: 1, 255, 0, 3 is written as
// 1,-,0,3.
void AppendNibbles(std::string& text, const std::array<uint8_t, 4>& v) {
  for (int k = 0; k < 4; ++k) {
    if (k) text += ',';
    text += v[k] <= 15 ? HexDigitChar(v[k]) : '-';
  }
}

// Packet i's line and its line end.
void AppendPacketLine(std::string& text, const SubtitleStore& store, int32_t i) {
  const Packet p = Walked(store, i);
  const ControlInfo& f = p.info;
  const Subtitle& sub = store[i];
  AppendNumber(text, int64_t{i} + 1);
  text += " offset=";
  AppendNumber(text, sub.packet.offset);
  text += " start=";
  AppendTime(text, sub.start);
  text += " end=";
  if (sub.end != 0) {
    AppendTime(text, sub.end);
  } else {
    text += '-';
  }
  text += " duration=";
  text += p.hasStop ? SecondsText(p.durationMs) : std::string("-");
  text += " area=";
  AppendNumber(text, f.X1);
  text += ',';
  AppendNumber(text, f.Y1);
  text += '-';
  AppendNumber(text, f.X2);
  text += ',';
  AppendNumber(text, f.Y2);
  text += f.Forced ? " forced=yes" : " forced=no";
  if (store.IsDvd()) {
    text += " colors=";
    AppendNibbles(text, f.Colors);
    text += " opacities=";
    AppendNibbles(text, f.Alphas);
  } else {
    text += " objects=";
    AppendNumber(text, p.objects);
  }
  text += " size=";
  AppendNumber(text, sub.packet.spuSize);
  if (p.reason.empty()) {
    text += " accepted";
  } else {
    text += " refused: ";
    text += p.reason;
  }
  if (f.ChangesColors) text += " (changes colours inside the picture)";
  text += '\n';
}

}  // namespace

// The store is not const because BuildLoadReport changes it. That call has to come first, since
// the statistics and the colour usage below are read from what it leaves.
QJsonObject ReportJson(SubtitleStore& store, bool secondary) {
  BuildLoadReport(store, secondary);  // sets the multi-colour flags, as the text report does
  const LoadStats& st = store.stats;
  int forced = 0;
  for (int32_t i = 0; store.Has(i); ++i) {
    forced += store[i].forced ? 1 : 0;
  }
  QJsonArray slotList;
  for (int k = 0; k < 4; ++k) {
    QJsonArray colors, opacities;
    for (int v = 0; v < 16; ++v) {
      // colorUsage is one flat table with eight cells for each value v: four for colours, one per
      // slot k, then four for opacities. Value 3 in slot 2 is cell 3 * 8 + 2 = 26 as a colour and
      // cell 30 as an opacity. Only a cell equal to 1 is listed.
      if (store.colorUsage[v * 8 + k] == 1) colors.append(v);
      if (store.colorUsage[v * 8 + 4 + k] == 1) opacities.append(v);
    }
    slotList.append(QJsonObject{{"colors", colors}, {"opacities", opacities}});
  }
  QJsonObject o{
      {"subtitles", store.Count()},
      {"parse_errors", st.ParseErrors},
      {"forced", forced},
      {"max_width", st.MaxWidth},
      {"max_height", st.MaxHeight},
      {"min_x", st.MinX},
      {"min_y", st.MinY},
      {"max_spu_size", st.MaxSpuSize},
      {"first_timecode", QString::fromStdString(st.FirstTimecode)},
      {"last_timecode", QString::fromStdString(st.LastTimecode)},
      {"max_duration_ms", st.MaxDurationMs >= 0 ? QJsonValue(st.MaxDurationMs) : QJsonValue()},
      {"without_duration", st.NoDurationSeen},
      {"multiple_colors", st.MultiColors},
      {"multiple_opacities", st.MultiAlphas},
      {"slots", slotList},
  };
  // The slots are taken out again for the other kinds, which get the stream's description and its
  // frame size in their place.
  if (!store.IsDvd()) {
    o.remove("slots");
    o["stream"] = QString::fromStdString(StreamKindText(store));
    o["frame_width"] = store.frame.width;
    o["frame_height"] = store.frame.height;
  }
  return o;
}

void PrintJson(const QJsonObject& o) {
  // toJson returns UTF-8 bytes, which are written by their length. The flush sends the document
  // out before the caller goes on.
  const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Indented);
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
  std::fflush(stdout);
}

int RunList(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "List every packet of FILE in file order: number, file offset, start and end, duration,\n"
      "display area, forced, palette entries and opacities, SPU size, accepted or why not.");
  parser.addPositionalArgument("FILE", "SUP file, VobSub .idx/.sub or Matroska file (FILE.mkv#N)");
  const QCommandLineOption jsonOpt("json",
                                   "One JSON document: {\"stream\": {...}, \"packets\": [...]}.");
  const QCommandLineOption trackOpt = TrackOption("FILE");
  parser.addOptions({jsonOpt, trackOpt});
  const QString usage = "Usage: tivrano-cli list FILE [--json] [--track N]\n";
  if (auto stop = ParseCommandLine(parser, "list", args, usage, {"FILE"})) return *stop;
  InputChoice choice;
  // Carries the exit status back from ReadTrackOption and is returned only when that call says no.
  int code = kExitOk;
  if (!ReadTrackOption(parser, trackOpt, usage, choice, &code)) return code;

  CliInteraction ui;
  SubtitleStore store;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.otherKinds = true;
  hooks.keepBytes = false;  // a line per packet from its control information alone
  InputInfo input;
  const LoadResult load =
      LoadPrimaryFile(parser.positionalArguments()[0], choice, store, ui, hooks, nullptr, &input);
  if (!load.Loaded()) return kExitBadInput;
  if (parser.isSet(jsonOpt)) {
    QJsonArray packets;
    // The whole array is built in memory before anything is printed, unlike the text form below.
    for (int32_t i = 0; store.Has(i); ++i) packets.append(PacketJson(store, i));
    PrintJson(QJsonObject{{"stream", StreamJson(store, input)}, {"packets", packets}});
  } else {
    // Out a piece at a time, so that the buffer stays in the cache.
    std::string text;
    text.reserve(size_t{1} << 20);
    for (int32_t i = 0; store.Has(i); ++i) {
      AppendPacketLine(text, store, i);
      // Written out 512 bytes short of the reserved 1 MiB, so that the next line fits without the
      // string growing. A longer line is still printed whole; it only costs a reallocation.
      if (text.size() >= (size_t{1} << 20) - 512) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        text.clear();
      }
    }
    // What is left below the threshold. A file without packets ends here with nothing to write.
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return kExitOk;
}

}  // namespace tivrano::cli
