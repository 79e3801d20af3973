/*
 * Turns the chosen subtitles of a store into text on several threads. Each piece of work draws one
 * subtitle, prepares the picture and runs the recogniser on it, with an engine and picture that
 * stay with the thread. The calling thread takes the results by rising position, so they come out
 * in store order whichever is finished first. A subtitle that cannot be drawn still gets an entry,
 * with its times but shown left false.
 */
#include "ocr/stream_ocr.h"

#include <memory>

#include "compose/subtitle_picture.h"
#include "ocr/corrections.h"
#include "platform/ordered_workers.h"

namespace tivrano::ocr {

namespace {

// Each thread's own engine, opened on its first subtitle.
struct EngineScratch {
  std::unique_ptr<Recognizer> recognizer;
  Picture picture;
};

std::vector<int32_t> Chosen(const SubtitleStore& store, bool forcedOnly) {
  std::vector<int32_t> chosen;
  for (int32_t i = 0; i < store.Count() && i < store.Entries(); ++i)
    if (!forcedOnly || store[i].forced) chosen.push_back(i);
  return chosen;
}

// A stop time wins, then an end later than the start, then the next start. With none of them, a
// start of 900000 gives 900000 + 270000 = 1170000.
int64_t EndOf(const SubtitleStore& store, int32_t i) {
  const Subtitle& s = store[i];
  if (s.stop) return *s.stop;
  if (s.end > s.start) return s.end;
  if (store.Has(i + 1)) return store[i + 1].start;
  return s.start + kLastLength;
}

// Only DVD subtitles are tested here; for the others DecodeSubtitlePicture alone decides.
bool Shows(const SubtitleStore& store, int32_t i) {
  return !store.IsDvd() || (store[i].control.Accepted && store[i].control.HasArea());
}

}  // namespace

StreamOcrResult RecognizeStream(const SubtitleStore& store, const Palette& palette,
                                const StreamOcrOptions& options,
                                const std::function<void(int32_t, int32_t)>& progress,
                                const std::atomic<bool>* cancel) {
  StreamOcrResult result;
  // The data is checked once here, so that a missing language is one message, not one a thread.
  if (!Recognizer::Open(options.language, &result.error)) return result;
  const std::vector<int32_t> chosen = Chosen(store, options.forcedOnly);
  const auto count = static_cast<int32_t>(chosen.size());
  OrderedWorkOptions work;
  // The caller's thread counts as one: 4 threads give 3 workers and a window of 16, while 0 or
  // less counts as 1 and gives no workers.
  work.threads = std::max(options.threads, 1) - 1;
  work.window = 4 * std::max(options.threads, 1);
  // Runs on several threads at once, so it may write only to scratch and out and must just read
  // what it captures.
  auto produce = [&](int32_t k, EngineScratch& scratch, SubtitleText& out) {
    const int32_t i = chosen[static_cast<size_t>(k)];
    out = SubtitleText();
    out.index = i;
    out.start = store[i].start;
    out.end = EndOf(store, i);
    out.forced = store[i].forced;
    if (!Shows(store, i) || !DecodeSubtitlePicture(store, i, palette, scratch.picture)) return;
    if (!scratch.recognizer) scratch.recognizer = Recognizer::Open(options.language, nullptr);
    // The entry stays unshown, and this thread's next subtitle tries to open an engine again.
    if (!scratch.recognizer) return;
    out.text = scratch.recognizer->Read(PreparePicture(scratch.picture, options.prepare));
    if (options.correct)
      for (RecognizedLine& line : out.text.lines)
        line.text = CorrectLine(line.text, options.language);
    out.shown = true;
  };
  OrderedWorkers<SubtitleText, EngineScratch> workers(count, work, produce);
  for (int32_t k = 0; k < count; ++k) {
    if (cancel && cancel->load()) {
      workers.Cancel();
      result.cancelled = true;
      break;
    }
    result.subtitles.push_back(std::move(workers.Take(k)));
    if (progress) progress(k + 1, count);
  }
  return result;
}

}  // namespace tivrano::ocr
