#pragma once
// One SPU's picture as the model's Picture: the pixel values 0..3 of its 2-bit codes as
// indices of four palette entries, each the SET_COLOR entry of the 16-colour palette with its
// SET_CONTR opacity (the words the window draws and the export writes). A pixel the codes
// leave unset (a field that ends early) gets kUnsetPixel, past the four entries: transparent.

#include <array>
#include <cstdint>

#include "model/picture.h"
#include "model/two_bit_picture.h"
#include "palette/palette.h"
#include "stream/control_parser.h"
#include "stream/sup_format.h"

namespace tivrano {

constexpr uint8_t kUnsetPixel = 4;

// The ARGB word per pixel value: palette entry info.Colors[v] at opacity info.Alphas[v].
std::array<ArgbWord, 4> SpuPaletteWords(const ControlInfo& info, const Palette& palette);

// Decodes the area x1..x2, y1..y2 (inclusive) of body into out at (x1, y1) with the four
// words, reusing out's buffers. False, and out empty, when the area has no pixels.
bool DecodeSpuPicture(ByteSpan body, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                      int32_t topOffset, int32_t bottomOffset, const std::array<ArgbWord, 4>& words,
                      Picture& out);

// The same picture as its 2-bit values, reusing out's buffer. False when the area has no
// pixels or when the codes leave rows unset (a field that ends early): such a picture needs
// the fifth, transparent entry that only the Picture above has.
bool DecodeSpuTwoBit(ByteSpan body, const ControlInfo& info, const std::array<ArgbWord, 4>& words,
                     TwoBitPicture& out);

// The picture of a walked SPU with its own colours and opacities; empty when its area has
// no pixels.
Picture DecodeSpuPicture(ByteSpan body, const ControlInfo& info, const Palette& palette);

}  // namespace tivrano
