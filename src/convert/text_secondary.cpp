/*
 * Turns text subtitles into a loaded secondary stream by way of a PGS file image. Text is drawn to
 * PGS first; unless the target is PGS on a frame that is not a DVD one, that image is loaded as a
 * primary, converted to the target's format and only then loaded as the secondary.
 * FreePaletteEntries supplies the entries a DVD target may recolour, so it has to run on the
 * primary before the drawing.
 */
#include "convert/text_secondary.h"

#include <array>
#include <utility>

#include "convert/text_to_pgs.h"
#include "convert/to_dvd.h"
#include "convert/to_pgs.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"

namespace tivrano {

namespace {

constexpr FrameDimensions kDrawnForDvd{1920, 1080};

// Our own streams: the loader has nothing to say of them but a failure.
bool ReadBack(std::vector<uint8_t> image, bool secondary, int64_t lastPrimaryStart,
              SubtitleStore& store) {
  // lastPrimaryStart matters only when secondary is true; the primary branch ignores it.
  ScriptedInteraction quiet;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  hooks.otherKinds = true;
  const LoadResult r =
      secondary ? LoadSecondaryImage(std::move(image), store, lastPrimaryStart, quiet, hooks)
                : LoadPrimaryImage(std::move(image), store, quiet, hooks);
  return r.Loaded();
}

// The drawn stream brought to the target: scaled into a DVD frame for PGS, or reduced into
// the free entries for DVD. False with error set when a conversion fails.
bool Converted(const SubtitleStore& drawn, const TextSecondaryTarget& target,
               std::vector<uint8_t>& image, Palette& palette, std::string& error) {
  if (target.pgs) {
    PgsTarget pgs;
    pgs.frame = target.frame;
    // Holds because a PGS target gets here only with a DVD frame, and the text was then drawn at
    // this size.
    pgs.sourceFrame = kDrawnForDvd;
    pgs.rateCode = target.rateCode;
    PgsConversion c = ConvertToPgs(drawn, target.palette, pgs);
    error = std::move(c.error);
    image = std::move(c.sup);
    return c.ok;
  }
  DvdTarget dvd;
  dvd.frame = target.frame;
  // The text's colours may replace only the free entries; with none free, its slots take the
  // nearest existing colours.
  dvd.sharedPalette = SharedPalette{target.palette, target.freeEntries};
  DvdConversion c = ConvertToDvd(drawn, target.palette, dvd);
  error = std::move(c.error);
  image = std::move(c.sup);
  // Only the DVD branch changes the palette, so a PGS result keeps the one the caller set
  // beforehand.
  palette = c.palette;
  return c.ok;
}

}  // namespace

TextSecondary DrawTextSecondary(const TextSubtitles& text, const TextStyle& style,
                                const TextSecondaryTarget& target, int64_t lastPrimaryStart) {
  TextSecondary result;
  result.palette = target.palette;
  // On a DVD frame's non-square pixels libass would draw the letters too wide: drawn on a
  // 1080-line frame, they are squeezed into it as any Blu-ray picture is.
  const bool asDrawn = target.pgs && !IsDvdFrame(target.frame);
  TextConversion drawn = ConvertTextToPgs(
      text, style, IsDvdFrame(target.frame) ? kDrawnForDvd : target.frame, target.rateCode);
  result.warnings = std::move(drawn.warnings);
  if (!drawn.ok) {
    result.error = std::move(drawn.error);
    return result;
  }
  std::vector<uint8_t> image = std::move(drawn.sup);
  if (!asDrawn) {
    SubtitleStore store;
    // Read as a primary, since this store is just the input of the conversion; the 0 goes unused.
    if (!ReadBack(std::move(image), false, 0, store)) {
      result.error = "Error: the drawn subtitles could not be read back";
      return result;
    }
    // Converted has already put its message in result.error, and ok is still false.
    if (!Converted(store, target, image, result.palette, result.error)) return result;
  }
  if (!ReadBack(std::move(image), true, lastPrimaryStart, result.store)) {
    result.error = "Error: the drawn subtitles could not be read back";
    return result;
  }
  result.ok = true;
  return result;
}

TextSecondaryLoad LoadTextSecondary(const std::string& path, const std::string& encoding,
                                    const TextStyle& style, const TextSecondaryTarget& target,
                                    int64_t lastPrimaryStart) {
  TextSecondaryLoad load;
  const TextReadResult read = LoadTextSubtitleFile(path, encoding);
  for (const std::string& w : read.warnings) load.messages.push_back("Warning: " + w);
  if (!read.ok) {
    // The reader's error gets its prefix here, while errors from DrawTextSecondary are passed on
    // as they come.
    load.drawn.error = "Error: " + read.error;
    load.messages.push_back(load.drawn.error);
    return load;
  }
  load.drawn = DrawTextSecondary(read.subtitles, style, target, lastPrimaryStart);
  for (const std::string& w : load.drawn.warnings) load.messages.push_back("Warning: " + w);
  if (!load.drawn.ok) load.messages.push_back(load.drawn.error);
  return load;
}

std::string NoFreeEntryWarning(const std::string& primaryPath) {
  return "Warning: " + primaryPath +
         " uses every palette entry: the text takes the nearest of its colours";
}

std::vector<uint8_t> FreePaletteEntries(const SubtitleStore& dvd) {
  std::array<bool, 16> used{};
  // Bounded by both counts, so an index never passes the smaller one.
  for (int32_t i = 0; i < dvd.Count() && i < dvd.Entries(); ++i) {
    const ControlInfo& c = dvd[i].control;
    if (!c.Accepted) continue;
    // Colours 0, 1, 2, 2 with opacities 0, 15, 15, 0 mark entries 1 and 2, leaving 0 and 3 to 15
    // free. The test below 16 also keeps the index inside the array.
    for (size_t v = 0; v < 4; ++v)
      if (c.Colors[v] < 16 && c.Alphas[v] != kNotSet && c.Alphas[v] > 0) used[c.Colors[v]] = true;
  }
  std::vector<uint8_t> free;
  for (uint8_t e = 0; e < 16; ++e)
    if (!used[e]) free.push_back(e);
  return free;
}

}  // namespace tivrano
