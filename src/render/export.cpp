#include "render/export.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <thread>

#include "compose/subtitle_picture.h"
#include "imaging/blend.h"
#include "imaging/png_encoder.h"
#include "imaging/png_file.h"
#include "platform/file_helpers.h"
#include "platform/ordered_workers.h"
#include "rle/spu_picture.h"
#include "stream/control_parser.h"
#include "stream/loader.h"
#include "stream/sup_format.h"
#include "stream/timecode.h"

namespace tivrano {

namespace {

constexpr const char* kListHead = "<subpictures>\r\n  <stream>\r\n";
constexpr const char* kListTail = "  </stream>\r\n</subpictures>\r\n";

// The list is read back as XML: a path holding & < > or " must not break it.
std::string XmlEscaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// A name that starts with its only dot (".sup") is a hidden file without an extension.
std::string ExportBase(const std::string& streamName) {
  const size_t slash = streamName.find_last_of('/');
  const size_t dot = streamName.find_last_of('.');
  const bool hasExtension = dot != std::string::npos &&
                            dot != (slash == std::string::npos ? 0 : slash + 1) &&
                            (slash == std::string::npos || dot > slash);
  return hasExtension ? streamName.substr(0, dot) : streamName;
}

std::string ExportListLine(int64_t start, uint16_t delay, const std::string& pngPath, int16_t x1,
                           int16_t y1, bool forced) {
  return ExportListLine(start, DelayEnd(start, delay), pngPath, x1, y1, forced);
}

std::string ExportListLine(int64_t start, std::optional<int64_t> end, const std::string& pngPath,
                           int16_t x1, int16_t y1, bool forced) {
  const char q = '"';
  std::string line = "    <spu start=";
  line += q + TimecodeText(start) + q + " ";
  if (end) line += "end=" + (q + TimecodeText(*end) + q) + " ";
  line += "image=" + (q + XmlEscaped(pngPath) + q) + " ";
  line += "xoffset=" + (q + std::to_string(x1) + q) + " ";
  line += "yoffset=" + (q + std::to_string(y1) + q) + " ";
  if (forced) line += "force=\"yes\" ";
  return line + "/>";
}

std::optional<int64_t> DelayEnd(int64_t start, uint16_t delay) {
  if (!HasStopTime(delay)) return std::nullopt;
  return AddTicks(start, delay * kDelayUnitTicks);
}

std::optional<int64_t> ExportEndOf(const SubtitleStore& store, int32_t i) {
  const Subtitle& s = store[i];
  return store.IsDvd() ? DelayEnd(s.start, s.control.Delay) : s.stop;
}

std::string ExportListDocument(const std::vector<std::string>& lines) {
  std::string out = kListHead;
  for (const std::string& line : lines) out += line + "\r\n";
  return out + kListTail;
}

std::string ListWithLine(const std::string& existing, const std::string& line) {
  const size_t close = existing.rfind("</stream>");
  if (close != std::string::npos && existing.find("<stream", 0) != std::string::npos) {
    const size_t lineStart = existing.find_last_of('\n', close);
    const size_t at = lineStart == std::string::npos ? 0 : lineStart + 1;
    return existing.substr(0, at) + line + "\r\n" + existing.substr(at);
  }
  std::string out = kListHead + existing;
  if (!existing.empty() && existing.back() != '\n') out += "\r\n";
  return out + line + "\r\n" + kListTail;
}

WriteOutcome AddListLine(const std::string& listName, const std::string& line) {
  std::string existing;
  struct stat st {};
  // A link at the list's name was not made by the export: neither read nor written through.
  if (::lstat(listName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A list that is there but cannot be read must not be replaced by a shorter one.
    const auto bytes = ReadWholeFile(listName);
    if (!bytes) return WriteOutcome{false, "the list cannot be read", EACCES};
    existing.assign(bytes->begin(), bytes->end());
  }
  // Not synced: like the pictures, the list can be made again from the stream, and a sync
  // per step would be felt on a held Next key.
  WriteOptions options;
  options.sync = false;
  options.followLinks = false;
  return WriteFile(listName, ListWithLine(existing, line), options);
}

WriteOutcome WriteExportedPicture(const std::string& path, const ArgbImage& image) {
  WriteOptions options;
  options.followLinks = false;
  return WritePngFile(path, image, options);
}

WriteOutcome WriteExportedPicture(const std::string& path, const Picture& picture) {
  WriteOptions options;
  options.followLinks = false;
  return WritePngFile(path, picture, options);
}

std::string ListErrorMessage(const std::string& listName) {
  return "Error: Cannot open Spufile " + listName + " !";
}

namespace {

struct Planned {
  ControlInfo info;
  std::string png;           // picture path, as the list names it
  std::string file;          // its name in the folder
  std::string problem;       // why it is left out
  bool writeFailed = false;  // its picture could not be written
  bool skipped = false;      // not tried: an earlier write failed
};

// A worker's pictures, reused from one subtitle to the next.
struct Scratch {
  TwoBitPicture twoBit;
  Picture picture;
};

// The PNG of subtitle i. A DVD SPU's values go into the rows as they are decoded; any other
// picture (and an SPU whose codes leave rows unset) by its bytes.
std::vector<uint8_t> EncodeSubtitle(const SubtitleStore& store, const Palette& palette, int32_t i,
                                    Scratch& scratch) {
  if (store.IsDvd() && DecodeSpuTwoBit(store.Body(i), store[i].control,
                                       SpuPaletteWords(store[i].control, palette), scratch.twoBit))
    return EncodePng(scratch.twoBit);
  DecodeSubtitlePicture(store, i, palette, scratch.picture);
  return EncodePng(scratch.picture);
}

// Decodes (into the worker's scratch), encodes and writes the picture of subtitle i; the
// reason when it fails.
std::string WritePicture(const SubtitleStore& store, const Palette& palette,
                         const FolderWriter& folder, int32_t i, const Planned& p,
                         Scratch& scratch) {
  const std::vector<uint8_t> png = EncodeSubtitle(store, palette, i, scratch);
  if (png.empty()) return "the picture could not be encoded";
  // Straight into the new folder, not synced: every picture can be exported again from the
  // stream. The list, written last, is synced as every save is.
  const WriteOutcome written = folder.WriteNewFile(p.file, png);
  return written ? std::string() : written.reason;
}

}  // namespace

namespace {

// Writes the planned pictures on worker threads; progress in subtitle order, every 64. Stops
// at the first failed write: the next ones would fail alike (a full disk, a read-only
// folder), each with the same reason. Returns the number of subtitles taken in order before
// that point, all of them when none failed.
int32_t WritePictures(const SubtitleStore& store, const Palette& palette,
                      const FolderWriter& folder, std::vector<Planned>& plan,
                      const std::function<void(int32_t, int32_t)>& progress) {
  const auto count = static_cast<int32_t>(plan.size());
  // A worker per core: deflate is most of the work, and the taker only counts.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  std::atomic<bool> failed{false};
  // Only a byte per picture waits for the taker: the window may be wide.
  OrderedWorkers<char, Scratch> workers(
      count, {threads, 4, 32 * threads}, [&](int32_t i, Scratch& scratch, char&) {
        Planned& p = plan[static_cast<size_t>(i)];
        if (!p.problem.empty()) return;
        if (failed.load(std::memory_order_relaxed)) {
          p.skipped = true;
          return;
        }
        const std::string reason = WritePicture(store, palette, folder, i, p, scratch);
        if (reason.empty()) return;
        p.problem = "cannot write " + p.png + ": " + reason;
        p.writeFailed = true;
        failed = true;
      });
  for (int32_t i = 0; i < count; ++i) {
    workers.Take(i);
    const Planned& p = plan[static_cast<size_t>(i)];
    if (p.writeFailed || p.skipped) {
      workers.Finish();  // what the workers wrote to plan is all there once they are back
      return i;
    }
    const int32_t n = i + 1;
    if (progress && (n % 64 == 0 || n == count)) progress(n, count);
  }
  return count;
}

// The first write failure at or after subtitle from, as a problem line.
std::string FirstWriteFailure(const std::vector<Planned>& plan, int32_t from) {
  for (size_t i = static_cast<size_t>(from); i < plan.size(); ++i)
    if (plan[i].writeFailed) return "Subtitle " + std::to_string(i + 1) + ": " + plan[i].problem;
  return {};
}

// Names every picture before any is written. Subtitles that start in the same hundredth
// would share a name: the later ones take _2, _3, ... (a time name holds no "_", so these
// never meet another subtitle's name).
std::vector<Planned> PlanPictures(const SubtitleStore& store, const std::string& folder) {
  const int32_t count = std::min<int32_t>(store.Count(), store.Entries());
  std::vector<Planned> plan(static_cast<size_t>(std::max(count, 0)));
  std::map<std::string, int32_t> usesOfName;
  for (int32_t i = 0; i < count; ++i) {
    Planned& p = plan[i];
    p.info = store[i].control;
    if (!p.info.Accepted || !p.info.HasArea()) {
      p.problem = kMsgConvertError;
      continue;
    }
    const std::string name = TimecodeFileName(store[i].start);
    const int32_t use = ++usesOfName[name];
    p.file = name + (use > 1 ? "_" + std::to_string(use) : std::string()) + ".png";
    p.png = folder + "/" + p.file;
  }
  return plan;
}

// The list lines of the pictures written, and a problem line for each subtitle left out.
std::vector<std::string> ListLines(const SubtitleStore& store, const std::vector<Planned>& plan,
                                   int32_t taken, StreamExport& result) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < taken; ++i) {
    const Planned& p = plan[i];
    if (!p.problem.empty()) {
      result.problems.push_back("Subtitle " + std::to_string(i + 1) + ": " + p.problem);
      continue;
    }
    lines.push_back(ExportListLine(store[i].start, ExportEndOf(store, i), p.png, p.info.X1,
                                   p.info.Y1, p.info.Forced));
    ++result.exported;
  }
  return lines;
}

}  // namespace

// The pictures go into a new folder that replaces the old set only once all are written: a
// failed export leaves the old set as it was, a re-export leaves no picture of an older one,
// and nothing is written through a link planted at a picture's name.
StreamExport ExportStream(const SubtitleStore& store, const Palette& palette,
                          const std::string& streamName,
                          const std::function<void(int32_t, int32_t)>& progress) {
  const std::string folderName = ExportFolder(streamName);
  std::vector<Planned> plan = PlanPictures(store, folderName);
  const auto count = static_cast<int32_t>(plan.size());
  StreamExport result;
  FolderWriter folder(folderName);
  if (!folder.ok()) {
    result.problems.push_back("cannot create " + folderName + ": " + folder.reason());
    return result;
  }

  const int32_t taken = WritePictures(store, palette, folder, plan, progress);
  const std::vector<std::string> lines = ListLines(store, plan, taken, result);
  if (taken < count) {
    // Nothing of it is put in place, and a list of part of the stream must not replace the
    // one there.
    result.problems.push_back(FirstWriteFailure(plan, taken));
    result.exported = 0;
    return result;
  }
  if (const WriteOutcome placed = folder.Commit(); !placed) {
    result.problems.push_back("cannot create " + folderName + ": " + placed.reason);
    result.exported = 0;
    return result;
  }
  result.folderMade = true;
  const std::string listName = ExportListFile(streamName);
  WriteOptions options;
  options.followLinks = false;  // a link at the list's name was planted, not chosen
  if (!WriteFile(listName, ExportListDocument(lines), options))
    result.listMessage = ListErrorMessage(listName);
  else
    result.listWritten = true;
  return result;
}

}  // namespace tivrano
