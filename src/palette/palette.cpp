#include "palette/palette.h"

namespace tivrano {

Palette Palette::Startup() {
  Palette p;
  p.Colors = {RgbWord(0, 0, 0),       RgbWord(3, 253, 251),   RgbWord(255, 255, 255),
              RgbWord(2, 252, 2),     RgbWord(253, 255, 4),   RgbWord(252, 94, 252),
              RgbWord(148, 150, 240), RgbWord(251, 99, 251),  RgbWord(252, 150, 150),
              RgbWord(150, 253, 150), RgbWord(148, 150, 251), RgbWord(251, 150, 253),
              RgbWord(130, 130, 130), RgbWord(0, 0, 0),       RgbWord(0, 0, 0),
              RgbWord(0, 0, 0)};
  return p;
}

}  // namespace tivrano
