/*
 * Runs the chosen conversion and passes the stream image it makes through the primary loader, so
 * the result is a store filled as one read from a file is. A conversion that does not succeed
 * returns before the load, and ok is set only after the loader has accepted the image.
 */
#include "convert/converted_stream.h"

#include <utility>

#include "platform/scripted_interaction.h"
#include "stream/loader.h"

namespace tivrano {

ConvertedStream ConvertStream(const SubtitleStore& store, const Palette& palette,
                              const ConversionChoice& choice, const ConversionHooks& hooks) {
  ConvertedStream result;
  std::vector<uint8_t> image;
  result.palette = palette;
  if (choice.kind == ConversionKind::Dvd) {
    DvdConversion dvd = ConvertToDvd(store, palette, choice.dvd, hooks);
    // Taken over before the ok test, so the early return still carries the flag and the error.
    result.cancelled = dvd.cancelled;
    result.error = std::move(dvd.error);
    if (!dvd.ok) return result;
    image = std::move(dvd.sup);
    result.palette = dvd.palette;
  } else {
    PgsConversion pgs = ConvertToPgs(store, palette, choice.pgs, hooks);
    result.cancelled = pgs.cancelled;
    result.error = std::move(pgs.error);
    if (!pgs.ok) return result;
    image = std::move(pgs.sup);
  }
  // The converted stream is our own: the loader has nothing to say of it but a failure.
  ScriptedInteraction quiet;
  LoadHooks load;
  load.showFirst = ShowableWithoutView;
  load.otherKinds = choice.kind == ConversionKind::Pgs;
  if (!LoadPrimaryImage(std::move(image), result.store, quiet, load).Loaded()) {
    result.error = "Error: the converted stream could not be read back";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace tivrano
