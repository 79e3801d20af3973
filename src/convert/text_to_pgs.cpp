/*
 * Draws timed text as a PGS stream. Event starts and ends cut the time line into stretches within
 * which the set of shown events cannot change, so one picture taken at a stretch's start serves
 * all of it. Pictures are quantized and handed to the writer in time order, and the stream is
 * finished only if at least one was written.
 */
#include "convert/text_to_pgs.h"

#include <algorithm>

#include "convert/quantize.h"
#include "pgs/pgs_writer.h"

namespace tivrano {

namespace {

constexpr int64_t kTicksPerMs = 90;

// Every time an event starts or ends, in order, once each.
std::vector<int64_t> Cuts(const std::vector<TextEvent>& events) {
  std::vector<int64_t> cuts;
  for (const TextEvent& e : events) {
    cuts.push_back(e.startMs);
    cuts.push_back(e.endMs);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

bool Shows(const std::vector<TextEvent>& events, int64_t from) {
  // The end is exclusive: an event from 1000 to 2000 does not show in the stretch that begins at
  // 2000.
  return std::any_of(events.begin(), events.end(),
                     [&](const TextEvent& e) { return e.startMs <= from && from < e.endMs; });
}

}  // namespace

TextConversion ConvertTextToPgs(const TextSubtitles& subtitles, const TextStyle& style,
                                FrameDimensions frame, uint8_t rateCode) {
  TextConversion result;
  TextRenderer::Created created = TextRenderer::Create(subtitles, frame.width, frame.height, style);
  if (!created.renderer) {
    result.error = "Error: " + created.error;
    return result;
  }
  result.warnings = std::move(created.warnings);
  PgsStreamWriter writer({frame.width, frame.height, rateCode});
  const std::vector<int64_t> cuts = Cuts(subtitles.events);
  int written = 0;
  // Events 1000-3000 and 2000-4000 give cuts 1000, 2000, 3000, 4000 and so three subtitles, the
  // middle one showing both. Written as k + 1 so that an empty list does not wrap around.
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    if (!Shows(subtitles.events, cuts[k])) continue;
    const DrawnText drawn = created.renderer->PictureAt(cuts[k]);
    if (drawn.image.Empty()) continue;  // only blanks
    const Picture picture = QuantizePicture(drawn.image, drawn.x, drawn.y);
    PgsSubtitle s;
    s.start = cuts[k] * kTicksPerMs;
    s.end = cuts[k + 1] * kTicksPerMs;
    s.picture = &picture;
    if (!writer.Add(s)) {
      result.error = "Error: " + writer.error();
      return result;
    }
    ++written;
  }
  // No events, or only blank ones, counts as a failure, not as an empty stream.
  if (!written) {
    result.error = "Error: the subtitles draw nothing";
    return result;
  }
  result.sup = writer.Finish();
  result.ok = true;
  return result;
}

}  // namespace tivrano
