#pragma once
// The paired merge's composition: a primary subtitle and its secondary partner composed into
// one frame picture with the primary's four colours, the secondary moved down by its yOffset
// and drawn over the primary, held as indices into the few ARGB words the two layers can
// give. The merged writer codes the frame; the merged view draws the same pair. No Qt.

#include <array>
#include <cstdint>

#include "model/subtitle_store.h"
#include "palette/palette.h"
#include "rle/rle_encoder.h"
#include "stream/control_parser.h"

namespace tivrano {

// The largest display delay derived from a stored duration: the 16-bit field is signed.
constexpr int32_t kMaxMergedDelay = 32767;
// Display delay of a last primary subtitle without one of its own (11.1 seconds).
constexpr int32_t kLastMergedDelay = 1000;

// The primary's own delay; when that is 0, its stored duration in delay units (halves to the
// even neighbour, limited to 0..32767), or 1000 for the last subtitle.
uint16_t MergedDisplayDelay(const ControlInfo& primaryInfo, const SubtitleStore& primary,
                            int32_t i);

// The pixel value with the lowest opacity; the highest of equal lowest ones.
int FallbackPixelOf(const std::array<uint8_t, 4>& opacities);

// One merged subtitle as the paired merge composes it and the merged writer codes it.
struct MergedFrame {
  int64_t start = 0;  // the primary's time stamp
  PacketControls controls;
  EncoderColors colors;
  IndexedPicture picture;
};

// Composes primary subtitle i with secondary subtitle k into frame, reusing its buffers from
// the call before: each picture decoded once with the primary's colours (palette entries of
// its SET_COLOR through palette, opacities of its SET_CONTR), the primary at its place and the
// secondary moved down by its yOffset and blended over it, into the coded rows of a
// width x height frame; the packet controls and the colour model from the primary. The words
// are those the ARGB frame picture would hold. False when either subtitle is not accepted
// or the primary has no pixels. Reads the stores and nothing else: pairs may be composed on
// several threads at once.
bool ComposeMergedPair(const Palette& palette, const SubtitleStore& primary,
                       const SecondaryStream& secondary, int32_t i, int32_t k, int width,
                       int height, MergedFrame& frame);

}  // namespace tivrano
