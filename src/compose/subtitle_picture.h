#pragma once
// Any subtitle's picture, whatever the kind of its store: a DVD SPU's four entries of the
// 16-colour palette with its opacities, a PGS composition's or an HD-DVD SUP packet's own palette.
// The one source of the pictures that drawing, export and the writers take.

#include <cstdint>

#include "model/picture.h"
#include "model/subtitle_store.h"
#include "palette/palette.h"

namespace tivrano {

// Decodes subtitle i of store into out (its buffers reused), placed in the frame. palette
// colours a DVD SPU; a stream of another kind carries its own. The acceptance of a DVD
// subtitle is the caller's to check. False, and out empty, when there is nothing to show.
bool DecodeSubtitlePicture(const SubtitleStore& store, int32_t i, const Palette& palette,
                           Picture& out);

}  // namespace tivrano
