#include "compose/subtitle_picture.h"

#include "hddvd/hddvd_decoder.h"
#include "pgs/pgs_decoder.h"
#include "rle/spu_picture.h"

namespace tivrano {

bool DecodeSubtitlePicture(const SubtitleStore& store, int32_t i, const Palette& palette,
                           Picture& out) {
  if (!store.HasEntry(i)) {
    out = Picture();
    return false;
  }
  switch (store.kind) {
    case StreamKind::Pgs: return DecodeComposition(store, i, out);
    case StreamKind::HdDvdSup:
      // Code that ends early still shows the lines it has, as a PGS object's does.
      DecodeHdDvdSubtitle(store, i, out);
      return !out.Empty();
    case StreamKind::DvdSup: break;
  }
  const ControlInfo& info = store[i].control;
  return DecodeSpuPicture(store.Body(i), info.X1, info.X2, info.Y1, info.Y2, info.TopFieldOffset,
                          info.BottomFieldOffset, SpuPaletteWords(info, palette), out);
}

}  // namespace tivrano
