#pragma once
// The control information of one DVD SPU, as the walk over its control sequences leaves it:
// what a subtitle draws with (palette entries, opacities, display area, fields) and when it
// stops. Parsed once at load, again only where an edit patches the bytes.

#include <array>
#include <cstdint>

namespace tivrano {

constexpr uint8_t kNotSet = 100;

struct ControlInfo {
  uint16_t Delay = 0;       // delay of the last sequence walked
  uint16_t OwnOffset = 0;   // starts as the control offset
  uint16_t NextOffset = 0;  // next field of the last sequence walked
  std::array<uint8_t, 4> Colors{kNotSet, kNotSet, kNotSet, kNotSet};  // per pixel value
  std::array<uint8_t, 4> Alphas{kNotSet, kNotSet, kNotSet, kNotSet};
  int32_t ColorParamIndex = -1;  // body index of the last SET_COLOR's first parameter byte
  int32_t AlphaParamIndex = -1;  // body index of the last SET_CONTR's first parameter byte
  int16_t X1 = -1, X2 = -1, Y1 = -1, Y2 = -1;
  int32_t TopFieldOffset = -1, BottomFieldOffset = -1;
  bool Accepted = false;
  bool Forced = false;         // a FSTA_DSP was walked: shown even with subtitles off
  bool ChangesColors = false;  // a CHG_COLCON was walked: colours change inside the picture
                               // (drawn with SET_COLOR / SET_CONTR all the same)

  // The display area has pixels (x2 >= x1 and y2 >= y1).
  bool HasArea() const { return X2 >= X1 && Y2 >= Y1; }
  int16_t Width() const { return static_cast<int16_t>(X2 - X1 + 1); }
  int16_t Height() const { return static_cast<int16_t>(Y2 - Y1 + 1); }
};

}  // namespace tivrano
