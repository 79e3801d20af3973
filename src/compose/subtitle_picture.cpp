#include "compose/subtitle_picture.h"

#include "pgs/pgs_decoder.h"
#include "rle/spu_picture.h"

namespace tivrano {

bool DecodeSubtitlePicture(const SubtitleStore& store, int32_t i, const Palette& palette,
                           Picture& out) {
  if (!store.HasEntry(i)) {
    out = Picture();
    return false;
  }
  if (!store.IsDvd()) return DecodeComposition(store, i, out);
  const ControlInfo& info = store[i].control;
  return DecodeSpuPicture(store.Body(i), info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                          info.BottomFieldOffset, SpuPaletteWords(info, palette), out);
}

}  // namespace tivrano
