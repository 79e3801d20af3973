#pragma once
// A subtitle's picture made ready for the recogniser. Tesseract reads dark text on a light
// ground, in lines of a few dozen pixels' height, with white space around them; a subtitle
// comes as light or coloured text in an outline over transparency, tightly cropped, often
// small (a DVD line is 20 pixels high). The preparation draws the picture with its own palette
// and opacities, decides per picture which colour is the text (the fill) and which its
// surround (the outline, or the ground when there is none), turns that into grey ink on white,
// splits the lines, and crops, straightens and scales each one. No Tesseract, no Qt: it can be
// tuned and tested alone.

#include <cstdint>
#include <vector>

#include "model/picture.h"

namespace tivrano::ocr {

// One byte a pixel, 0 black ink, 255 white ground; row-major, top row first.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  GreyImage() = default;
  GreyImage(int w, int h, uint8_t fill = 255)
      : width(w), height(h), pixels(static_cast<size_t>(w > 0 && h > 0 ? w * h : 0), fill) {}
  bool Empty() const { return width <= 0 || height <= 0; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct PrepareOptions {
  int lineHeight = 56;  // the height a line's ink is scaled to (Tesseract reads 40-60 best)
  int margin = 14;      // white pixels around each line, at that height
  // A line whose ink leans by more than this (horizontal pixels per row) is taken as italic.
  double italicSlant = 0.12;
  // The blur (Gaussian sigma, in the picture's pixels) that a line scaled up gets: it rounds
  // off the stair steps of a DVD's few colours, which Tesseract reads as corners (a period
  // as a comma). None for a line that is not scaled up.
  double smoothing = 0.7;
};

// How the text was told apart from its surround.
struct InkChoice {
  ArgbWord fill = 0;      // the text's colour (opaque)
  ArgbWord surround = 0;  // the outline's colour, or the ground the text was set on
  bool outlined = false;  // the edge of the text shows another colour than its inside
};

// One line of the picture, ready to be read on its own (as a single text line).
struct PreparedLine {
  GreyImage image;
  int top = 0, bottom = 0;  // the rows of the picture it came from, bottom exclusive
  double slant = 0;         // the lean taken out (pixels per row, positive: to the right)
  bool italic = false;      // slant beyond PrepareOptions::italicSlant
};

struct PreparedPicture {
  InkChoice ink;
  std::vector<PreparedLine> lines;  // top to bottom; none when the picture shows nothing
};

// The fill and the surround of picture, decided from where its colours lie: the fill is the
// colour deepest inside the shapes, the surround the one at their edge when it differs enough,
// else black or white, whichever is farther from the fill.
InkChoice ChooseInk(const Picture& picture);

// The picture as grey ink on white: each pixel drawn over the surround and measured along
// the line from the surround to the fill. Same size as picture.
GreyImage InkImage(const Picture& picture, const InkChoice& ink);

// The bands of rows that hold ink, top to bottom: [top, bottom). Bands much lower than the
// tallest (accents, dots, a comma's tail cut off by a gap) join their nearest neighbour.
struct RowBand {
  int top = 0, bottom = 0;
};
std::vector<RowBand> SplitLines(const GreyImage& ink);

// The lean of the ink's vertical strokes in a band: the shear (pixels per row, from -0.1 to
// 0.4) that makes its columns most concentrated.
double MeasureSlant(const GreyImage& ink, const RowBand& band);

// The band cut out of ink with the slant taken out, scaled so that its height is
// options.lineHeight (grown or shrunk; grown, smoothed by options.smoothing) and framed by
// options.margin white pixels.
GreyImage LineImage(const GreyImage& ink, const RowBand& band, double slant,
                    const PrepareOptions& options);

// All steps in turn.
PreparedPicture PreparePicture(const Picture& picture, const PrepareOptions& options = {});

}  // namespace tivrano::ocr
