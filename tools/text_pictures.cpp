/*
 * Renders lines of text into cropped, palette-indexed pictures, either finely graded or with the
 * four entries of a DVD subtitle. Both routes build one vector path, measure its coverage with and
 * without the outline, and turn each pair of coverages into a palette entry. In each route the
 * palette and the function that picks entries must agree on the order of entries. Entry 0 is
 * transparent in both, and the final crop relies on that.
 */
#include "text_pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tivrano::tools {

namespace {

// Sixteen steps need 1 + 15 * 16 = 241 entries, which fit an 8-bit index; seventeen would need
// 273.
constexpr int kLevels = 16;  // coverage steps of the outline and of the fill
constexpr int kMargin = 2;

QPainterPath TextPath(const std::vector<std::string>& lines, const TextStyle& style) {
  QFont font("DejaVu Sans");
  font.setPixelSize(style.pixelSize);
  font.setBold(style.bold);
  font.setItalic(style.italic);
  const QFontMetricsF metrics(font);
  double widest = 0;
  // The widest line must be known before any is placed, as each is centred against it.
  for (const std::string& line : lines)
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(line)));
  QPainterPath path;
  double baseline = metrics.ascent();
  for (const std::string& line : lines) {
    const QString text = QString::fromStdString(line);
    path.addText((widest - metrics.horizontalAdvance(text)) / 2, baseline, font, text);
    baseline += style.pixelSize * style.lineSpacing;
  }
  return path;
}

// Coverage (0..255) of the painted shape, one byte a pixel.
std::vector<uint8_t> Coverage(const QPainterPath& path, const QPointF& origin, int w, int h,
                              double strokeWidth) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter ends with this block, before the pixels are read.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    // The pen is centred on the path, so only half its width lies outside the glyphs; callers
    // therefore pass twice the outline width.
    if (strokeWidth > 0)
      p.strokePath(path, QPen(Qt::white, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, Qt::white);
  }
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(qAlpha(row[x]));
  }
  return out;
}

uint8_t Mix(ArgbWord a, ArgbWord b, int shift, double t) {
  const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
  return static_cast<uint8_t>(std::lround(ca + (cb - ca) * t));
}

// Entry 0 transparent; entry 1 + (alpha level - 1) * 16 + fill level the outline colour mixed
// towards the fill by the fill level, at the alpha level's opacity.
std::vector<ArgbWord> MixedPalette(const TextStyle& style) {
  std::vector<ArgbWord> palette{0};
  for (int a = 1; a < kLevels; ++a)
    for (int f = 0; f < kLevels; ++f) {
      const double t = f / double(kLevels - 1);
      const double alpha = Mix(style.outline, style.fill, 24, t) * a / double(kLevels - 1);
      palette.push_back(ArgbWord{static_cast<uint8_t>(std::lround(alpha))} << 24 |
                        ArgbWord{Mix(style.outline, style.fill, 16, t)} << 16 |
                        ArgbWord{Mix(style.outline, style.fill, 8, t)} << 8 |
                        Mix(style.outline, style.fill, 0, t));
    }
  return palette;
}

// Rounds the outline coverage to a level of 0..15: 8 gives 0 and 9 gives 1. Returning at level 0
// also keeps a zero outline out of the division. The fill counts as its share of the covered part:
// outline 255 and fill 128 give a = 15, f = 8 and entry 1 + 14 * 16 + 8 = 233.
uint8_t EntryOf(uint8_t outline, uint8_t fill) {
  const int a = (outline * (kLevels - 1) + 127) / 255;
  if (a == 0) return 0;
  // Capped because f = 16 would land in the next alpha level's entries.
  const double t = std::min(1.0, fill / double(outline));
  const int f = static_cast<int>(std::lround(t * (kLevels - 1)));
  return static_cast<uint8_t>(1 + (a - 1) * kLevels + f);
}

// A DVD entry from the coverage of the outline (its shape with the fill's inside) and of the
// fill: the picture is transparent where the outline covers less than half a pixel.
uint8_t DvdEntryOf(uint8_t outline, uint8_t fill, bool outlined) {
  // Without an outline, entries 0, 2, 3 and 1 stand for opacities 0, 85, 170 and 255. The limits
  // lie midway between these, so a coverage of 100 takes entry 2.
  if (!outlined) return fill < 43 ? 0 : fill < 128 ? 2 : fill < 213 ? 3 : 1;
  if (outline < 128) return 0;
  // The outline is at least 128 here, so the division is defined; outline 200 with fill 100 gives
  // 0.5, the halfway colour.
  const double t = fill / double(outline);
  return t >= 0.75 ? 1 : t >= 0.25 ? 3 : 2;
}

ArgbWord WithAlpha(ArgbWord w, int alpha) {
  return static_cast<ArgbWord>(alpha) << 24 | (w & 0xFFFFFF);
}

ArgbWord Halfway(ArgbWord a, ArgbWord b) {
  return 0xFF000000u | ArgbWord{Mix(a, b, 16, 0.5)} << 16 | ArgbWord{Mix(a, b, 8, 0.5)} << 8 |
         Mix(a, b, 0, 0.5);
}

Picture Cropped(const Picture& whole) {
  // The bounds start inverted so that the first drawn pixel sets all four. If nothing is drawn, x1
  // stays -1 and the result carries only the palette.
  int x0 = whole.width, y0 = whole.height, x1 = -1, y1 = -1;
  for (int y = 0; y < whole.height; ++y)
    for (int x = 0; x < whole.width; ++x)
      if (whole.Row(y)[x] != 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  Picture out;
  out.palette = whole.palette;
  if (x1 < 0) return out;
  // The margin is clamped to the canvas: drawn columns 5 to 20 of 30 become 3 to 22, a width of
  // 20.
  x0 = std::max(0, x0 - kMargin);
  y0 = std::max(0, y0 - kMargin);
  x1 = std::min(whole.width - 1, x1 + kMargin);
  y1 = std::min(whole.height - 1, y1 + kMargin);
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) std::copy_n(whole.Row(y0 + y) + x0, out.width, out.Row(y));
  return out;
}

}  // namespace

Picture DrawTextPicture(const std::vector<std::string>& lines, const TextStyle& style) {
  const QPainterPath path = TextPath(lines, style);
  // Leaves room for the outline, the crop margin and 2 pixels more, which absorb what rounding the
  // left edge and the width separately can cut off at the right.
  const double pad = style.outlineWidth + kMargin + 2;
  const QRectF box = path.boundingRect().adjusted(-pad, -pad, pad, pad);
  const int w = static_cast<int>(std::ceil(box.width()));
  const int h = static_cast<int>(std::ceil(box.height()));
  // A shift by whole pixels, shared by both coverages so that they match pixel for pixel.
  const QPointF origin(-std::floor(box.left()), -std::floor(box.top()));
  const std::vector<uint8_t> outline = Coverage(path, origin, w, h, 2 * style.outlineWidth);
  const std::vector<uint8_t> fill = Coverage(path, origin, w, h, 0);
  Picture whole;
  whole.width = w;
  whole.height = h;
  whole.palette = MixedPalette(style);
  whole.pixels.resize(outline.size());
  for (size_t i = 0; i < outline.size(); ++i) whole.pixels[i] = EntryOf(outline[i], fill[i]);
  return Cropped(whole);
}

Picture DrawDvdTextPicture(const std::vector<std::string>& lines, const TextStyle& style,
                           double scaleX, double scaleY) {
  // Scaling comes before stroking, so the outline is equally wide in both directions, its width
  // following scaleY alone.
  const QPainterPath path = QTransform::fromScale(scaleX, scaleY).map(TextPath(lines, style));
  const double outline = style.outlineWidth * scaleY;
  const double pad = outline + kMargin + 2;
  const QRectF box = path.boundingRect().adjusted(-pad, -pad, pad, pad);
  const int w = static_cast<int>(std::ceil(box.width()));
  const int h = static_cast<int>(std::ceil(box.height()));
  const QPointF origin(-std::floor(box.left()), -std::floor(box.top()));
  const bool outlined = outline > 0;
  const std::vector<uint8_t> outer = Coverage(path, origin, w, h, 2 * outline);
  const std::vector<uint8_t> fill = Coverage(path, origin, w, h, 0);
  Picture whole;
  whole.width = w;
  whole.height = h;
  // The style's own alpha is replaced here and in the entries below; opacity comes from the entry
  // chosen.
  const ArgbWord opaqueFill = WithAlpha(style.fill, 255);
  if (outlined)
    whole.palette = {0, opaqueFill, WithAlpha(style.outline, 255),
                     Halfway(style.fill, style.outline)};
  else
    whole.palette = {0, opaqueFill, WithAlpha(style.fill, 85), WithAlpha(style.fill, 170)};
  whole.pixels.resize(outer.size());
  for (size_t i = 0; i < outer.size(); ++i)
    whole.pixels[i] = DvdEntryOf(outer[i], fill[i], outlined);
  return Cropped(whole);
}

}  // namespace tivrano::tools
