#pragma once
// The subtitle view: one subtitle (or a merged pair) decoded, coloured through the palette
// and drawn at its position over a 720-wide frame. ViewContext is the window's view state;
// the window and the command-line tool both own one and call these functions with it, then
// copy ViewContext::shown into their controls.
// (Contract; the implementation lands with the view.)

#include <QImage>

#include <array>
#include <cstdint>
#include <string>

#include "edit/color_match.h"
#include "edit/rle_encoder.h"
#include "palette/palette.h"
#include "platform/interaction.h"
#include "stream/control_parser.h"
#include "stream/sup_format.h"

namespace tivrano {

// Frame size and background, as the option buttons choose them.
struct FrameOptions {
  int height = 576;                 // 576 or 480 (Option_720x576 / Option_720x480)
  bool pictureBackground = false;   // Option_File instead of Option_Checker
  std::string graphFile;            // Text_GraphFile
};

// Geometry of the subtitle last shown, for redraws.
struct ViewState {
  int16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int32_t topOffset = 0, bottomOffset = 0;
  std::string pngPath;  // empty unless the subtitle was exported when shown
};

// The texts and selections a show leaves for the window's controls.
struct ShownValues {
  std::array<int, 4> colorIndex{};          // ImageCombo1..4: palette entry per pixel value
  std::array<std::string, 4> opacityText;   // Combo1(0..3): "0".."F"
  std::string xPos, yPos, width, height;    // Text_XPos, Text_YPos, Text_Width, Text_Height
  std::string startTime;                    // Text_StartTime
  std::string duration;                     // Text_Dur ("???" without a delay)
};

}  // namespace tivrano
