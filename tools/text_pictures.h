#pragma once
// Known lines of text drawn the way Blu-ray subtitles are: anti-aliased, a fill inside an
// outline, centred lines, over a transparent background. The result is a model Picture of at
// most 256 palette entries (PGS's limit), so it can be written as a stream as it is. Drawn with
// Qt Gui's painter and the DejaVu fonts, independent of the converter that is measured on it.
// Needs a QGuiApplication.

#include <cstdint>
#include <string>
#include <vector>

#include "model/picture.h"

namespace tivrano::tools {

struct TextStyle {
  ArgbWord fill = 0xFFFFFFFF;
  ArgbWord outline = 0xFF000000;
  int pixelSize = 54;         // the font's pixel size (cap height about 0.73 of it)
  double outlineWidth = 4.0;  // pixels outside the glyphs' edge
  double lineSpacing = 1.2;   // baseline to baseline, in font sizes
  bool bold = false;
  bool italic = false;  // DejaVu Sans Oblique
};

// The lines centred one under the other, cropped to what they cover with a margin of two
// pixels. Coverage of the outline and of the fill are each quantised to 16 levels: entry 0 is
// transparent, the others mix the outline and the fill colour at one of 15 opacities.
Picture DrawTextPicture(const std::vector<std::string>& lines, const TextStyle& style);

// The same lines drawn for a DVD frame, the way a DVD authoring tool draws them: the glyphs
// scaled by scaleX and scaleY (an anamorphic frame squeezes them sideways; the outline keeps
// its width, outlineWidth times scaleY) in the four colours a sub-picture has. Entry 0 is
// transparent, 1 the fill, 2 the outline and 3 the anti-alias shade between them, the
// outline's outer edge left hard. Without an outline, 2 and 3 are the fill at a third and two
// thirds of its opacity. Cropped as DrawTextPicture crops.
Picture DrawDvdTextPicture(const std::vector<std::string>& lines, const TextStyle& style,
                           double scaleX, double scaleY);

}  // namespace tivrano::tools
