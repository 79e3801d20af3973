// Arbitrary ARGB pictures through the RLE encoder and back through the decoder: in rows
// 2 .. H - 2 every pixel that is exactly a slot colour decodes to itself, and every other
// pixel to the slot colour of its pixel value. The packet must walk as the encoder meant it.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "rle/rle_decoder.h"
#include "rle/rle_encoder.h"
#include "stream/control_parser.h"

using namespace tivrano;

namespace {

std::array<int32_t, 4> Components(uint32_t argb) {
  return {static_cast<int32_t>(argb >> 24), static_cast<int32_t>((argb >> 16) & 0xFF),
          static_cast<int32_t>((argb >> 8) & 0xFF), static_cast<int32_t>(argb & 0xFF)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Fields in(data, size);
  const int width = 1 + in.U16() % 1024;
  const int height = 4 + in.Byte() % 96;
  EncoderColors colors;
  for (int v = 0; v < 4; ++v) {
    colors.SlotARGB[v] = in.U32();
    colors.SlotComponents[v] = Components(colors.SlotARGB[v]);
  }
  colors.FallbackPixel = in.Byte() % 4;
  // Pixels come from a small table so that runs form: the slots, a near miss of a slot and
  // colours of their own.
  uint32_t table[8];
  for (int v = 0; v < 4; ++v) table[v] = colors.SlotARGB[v];
  table[4] = colors.SlotARGB[in.Byte() % 4] ^ 0x01010101u;
  for (int k = 5; k < 8; ++k) table[k] = in.U32();
  PacketControls controls;
  controls.StopDelay = static_cast<int16_t>(in.U16());
  controls.Color = {in.Byte(), in.Byte()};
  controls.Contr = {in.Byte(), in.Byte()};

  std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
  std::vector<uint8_t> kind(picture.size());  // table index of each pixel
  // Each input byte gives a run: 3 bits of colour, 5 bits of length (long runs are cheap).
  for (size_t i = 0; i < picture.size();) {
    const uint8_t b = in.RestSize() > 0 ? in.Byte() : static_cast<uint8_t>(i * 37);
    const size_t run = (b >> 3) == 31 ? static_cast<size_t>(width) : (b >> 3) + 1;
    for (size_t k = 0; k < run && i < picture.size(); ++k, ++i) {
      picture[i] = table[b & 7];
      kind[i] = b & 7;
    }
  }
  uint32_t decodesTo[8];
  for (int k = 0; k < 8; ++k) decodesTo[k] = colors.SlotARGB[PixelValueOf(table[k], colors)];

  std::vector<uint8_t> out;
  const EncodeResult r =
      EncodeSubtitlePacket(90000, controls, colors, picture.data(), width, height, out);
  FUZZ_CHECK(r.ok);
  FUZZ_CHECK(out.size() >= 14 && out[0] == 'S' && out[1] == 'P');
  const int32_t spuSize = ReadBE16(&out[10]);
  FUZZ_CHECK(out.size() == static_cast<size_t>(spuSize) + 10);
  const ByteSpan body(out.data() + 14, out.size() - 14);
  const ControlInfo info = WalkControlSequence(body, ReadBE16(&out[12]));
  FUZZ_CHECK(info.Accepted);
  FUZZ_CHECK(info.Delay == static_cast<uint16_t>(controls.StopDelay));
  FUZZ_CHECK(info.X1 == 0 && info.X2 == width - 1 && info.Y1 == 2 && info.Y2 == height - 2);

  const SpuBitmap bmp =
      DecodeSpuBitmap(body, info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                      info.BottomFieldOffset, colors.SlotARGB);
  FUZZ_CHECK(bmp.width == width && bmp.height == height - 3);
  const int firstBlank = height - 2 - r.rowsBlanked + 1;  // rows from here were blanked to fit
  for (int y = 2; y <= height - 2; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      const uint32_t p = picture[at];
      const uint32_t got = bmp.pixels[at - 2 * static_cast<size_t>(width)];
      const uint32_t want =
          y >= firstBlank ? colors.SlotARGB[colors.FallbackPixel] : decodesTo[kind[at]];
      FUZZ_CHECK(got == want);
      if (y < firstBlank && (p == colors.SlotARGB[0] || p == colors.SlotARGB[1] ||
                             p == colors.SlotARGB[2] || p == colors.SlotARGB[3])) {
        FUZZ_CHECK(got == p);
      }
    }
  }
  return 0;
}
