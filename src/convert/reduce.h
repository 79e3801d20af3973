#pragma once
// A stream's pictures, already at DVD size, reduced to what a DVD subtitle can show: one
// 16-colour palette for the whole stream and per subtitle four slots, each a palette entry
// (SET_COLOR) and an opacity 0..15 (SET_CONTR), with a 2-bit value per pixel. Slot 0 is the
// transparent background; the others hold the fill, the outline and one anti-alias shade.
//
// ReduceToDvd clusters each picture's colours as drawn over black and over white, in Oklab:
// a colour's distance from the background grows with its alpha, so faint edges count little
// and a semi-transparent box keeps its opacity in its slot. ReduceToDvdByThresholds is the
// classic choice by an alpha and two brightness thresholds. Both are deterministic. No Qt.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/picture.h"
#include "palette/palette.h"

namespace tivrano {

// The pixel values of a reduced picture; each names the slot it draws with.
enum DvdSlotValue : uint8_t {
  kBackgroundValue = 0,
  kFillValue = 1,
  kOutlineValue = 2,
  kShadeValue = 3,
};

struct DvdSlot {
  uint8_t entry = 0;    // entry 0..15 of the stream palette
  uint8_t opacity = 0;  // 0 transparent .. 15 opaque; a slot nothing uses is 0
};

// One subtitle reduced: where its picture lies in the frame, its pixel values, its slots.
struct DvdSubtitlePicture {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;           // width * height values 0..3, row-major, top row first
  std::array<DvdSlot, 4> slotOfValue{};  // slot 0 the background: opacity 0
};

struct DvdReduction {
  Palette palette;                            // RGB words; entries no slot uses are black
  std::vector<DvdSubtitlePicture> subtitles;  // one per input picture, in input order
};

// A picture of ARGB words placed in the frame, as a scaler hands it on.
struct PlacedImage {
  int x = 0;
  int y = 0;
  ArgbImage image;
};

// The classic choice: a pixel below the alpha threshold is background; the others go by the
// BT.601 luma of their colour: at or above lightFrom the fill, below darkBelow the outline,
// in between the shade.
struct ReductionThresholds {
  uint8_t alpha = 80;
  uint8_t lightFrom = 210;
  uint8_t darkBelow = 160;
};

// workers: threads that reduce pictures beside the caller (0: the caller alone). Each picture
// is its own work and the palette is made in order, so the result is the same for any number.
DvdReduction ReduceToDvd(const std::vector<Picture>& pictures, int workers = 0);
DvdReduction ReduceToDvd(const std::vector<PlacedImage>& images, int workers = 0);
DvdReduction ReduceToDvdByThresholds(const std::vector<Picture>& pictures,
                                     const ReductionThresholds& thresholds, int workers = 0);
DvdReduction ReduceToDvdByThresholds(const std::vector<PlacedImage>& images,
                                     const ReductionThresholds& thresholds, int workers = 0);

// A palette the reduction shares with another stream (a merge's primary, which keeps its own
// colours): the stream's colours go into the entries listed free, clustered into as many,
// every other entry stays as it is, and a slot takes a new colour before an old one that
// draws alike. With no entry free the slots take the nearest of the palette's own colours.
struct SharedPalette {
  Palette palette;
  std::vector<uint8_t> free;  // entries 0..15, each once
};

// The reduction a picture at a time, for a caller that makes the pictures on threads of its
// own: Choose each picture as it is made (from any thread, each index once; the reducer keeps
// its colour table, so the image may go), MakePalette once all are chosen, then Reduce each
// (from any thread, each once). Palette and pictures come out as those of ReduceToDvd, or of
// ReduceToDvdByThresholds given thresholds, over the whole stream; given shared, on it.
class DvdStreamReducer {
 public:
  explicit DvdStreamReducer(size_t count,
                            std::optional<ReductionThresholds> thresholds = std::nullopt,
                            std::optional<SharedPalette> shared = std::nullopt);
  ~DvdStreamReducer();
  DvdStreamReducer(const DvdStreamReducer&) = delete;
  DvdStreamReducer& operator=(const DvdStreamReducer&) = delete;

  void Choose(size_t i, const PlacedImage& image);
  const Palette& MakePalette();
  DvdSubtitlePicture Reduce(size_t i);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The reduced subtitle as a model picture of four entries, the slots' colours as drawn
// (GetARGBColor), for a preview or a comparison.
Picture DrawnPicture(const DvdSubtitlePicture& reduced, const Palette& palette);

// How far the reduced subtitle is from its source: the mean Oklab difference (times 100) of
// the two drawn over black and over white, per pixel visible in either. Both cover the same
// area (the part they share is compared); 0 when no pixel is visible. The source may be the
// scaled picture of ARGB words the reduction took.
double MeanColourDifference(const Picture& source, const Picture& reduced);
double MeanColourDifference(const ArgbImage& source, const Picture& reduced);

}  // namespace tivrano
