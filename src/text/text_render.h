#pragma once
// Text subtitles drawn by libass, the renderer players use, so an ASS script's styles,
// positions and colours come out as its author meant. SRT and WebVTT events are drawn in one
// default style made for the frame (TextStyle), their <i>, <b>, <u>, <s> and <font color>
// tags turned into ASS overrides. Fonts come from fontconfig; a font it does not have falls
// back to its nearest, with a warning. The frame is drawn in straight ARGB over transparency,
// libass's coverage masks composed in premultiplied alpha. No Qt.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/picture.h"
#include "text/text_subtitles.h"

namespace tivrano {

// The default style of SRT and WebVTT text. Sizes scale with the frame's height, so the same
// options give the same look on a DVD and on a Blu-ray frame.
struct TextStyle {
  std::string font = "DejaVu Sans";
  double sizePercent = 5.0;     // the font size, in per cent of the frame's height
  double outlinePercent = 0.3;  // the black outline's width
  double shadowPercent = 0.15;  // the shadow's offset, down and right
  double marginPercent = 5.0;   // from the frame's bottom edge to the text's baseline area
};

// The ASS script libass draws: an ASS input's own, or for SRT and WebVTT a script at the
// frame's size with the default style and a Dialogue line per event (times in centiseconds).
std::string AssScriptFor(const TextSubtitles& subtitles, int width, int height,
                         const TextStyle& style);

// A picture cut to what shows, placed in the frame.
struct DrawnText {
  int x = 0;
  int y = 0;
  ArgbImage image;  // straight alpha; empty when nothing shows
};

class TextRenderer {
 public:
  struct Created {
    std::unique_ptr<TextRenderer> renderer;  // null on failure
    std::string error;
    std::vector<std::string> warnings;  // fonts fontconfig does not have
  };
  // SRT and WebVTT events keep their millisecond times exactly.
  static Created Create(const TextSubtitles& subtitles, int width, int height,
                        const TextStyle& style);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The whole frame at time ms: what every event then showing draws.
  ArgbImage FrameAt(int64_t ms);
  // The same, cut to the box of its visible pixels.
  DrawnText PictureAt(int64_t ms);

 private:
  struct Parts;
  explicit TextRenderer(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// The family fontconfig gives for family: family itself when it has it, else its fallback.
std::string MatchedFontFamily(const std::string& family);

}  // namespace tivrano
