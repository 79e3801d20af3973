#pragma once
// Palette colours of PGS (Y, Cr, Cb, A; limited range) and straight ARGB words, converted as
// ffmpeg's pgssub decoder does: BT.709 for frames taller than 576 lines, BT.601 otherwise, in
// 10-bit fixed point. The writer uses the inverse, so that a colour read back is the one given
// within the rounding of the limited range.

#include <cstdint>

#include "model/picture.h"

namespace tivrano {

struct YCrCbA {
  uint8_t y = 16, cr = 128, cb = 128, a = 0;
};

// BT.709 above 576 lines (and when the height is not known), as ffmpeg chooses.
inline bool UsesBt709(int frameHeight) { return frameHeight <= 0 || frameHeight > 576; }

ArgbWord ArgbOfYCrCb(YCrCbA c, bool bt709);
YCrCbA YCrCbOfArgb(ArgbWord w, bool bt709);

}  // namespace tivrano
