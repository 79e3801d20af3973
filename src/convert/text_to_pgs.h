#pragma once
// Text subtitles drawn into a Blu-ray PGS stream: the time line cut wherever an event starts
// or ends, each stretch that shows text one subtitle of what libass draws then (events that
// overlap show together), its picture put into at most 255 palette entries. Times stay exact
// to the millisecond (PGS counts 90 kHz ticks). The result is a PGS file image that the loader
// reads like any .sup, so the PGS writers and the DVD conversion take it. No Qt.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/scale.h"
#include "text/text_render.h"
#include "text/text_subtitles.h"

namespace tivrano {

struct TextConversion {
  bool ok = false;
  std::string error;
  std::vector<std::string> warnings;  // fonts that fell back
  std::vector<uint8_t> sup;
};

// rateCode: the frame-rate byte the stream names.
TextConversion ConvertTextToPgs(const TextSubtitles& subtitles, const TextStyle& style,
                                FrameDimensions frame, uint8_t rateCode);

}  // namespace tivrano
