#pragma once
// The blend of one ARGB word over another, in straight (not premultiplied) alpha: what every
// composition of pictures into a frame of words comes to. Inline: it runs per pixel. No Qt.

#include <cstdint>

#include "model/picture.h"

namespace tivrano {

// Source-over in straight ARGB. A transparent source leaves the target as it was; an opaque
// one (or one over a transparent target) replaces it word for word.
inline ArgbWord BlendOver(ArgbWord s, ArgbWord d) {
  const uint32_t sa = s >> 24;
  if (sa == 255) return s;
  if (sa == 0) return d;
  const uint32_t da = d >> 24;
  if (da == 0) return s;
  const uint32_t inv = 255 - sa;
  const uint32_t oa255 = sa * 255 + da * inv;  // output alpha * 255
  uint32_t out = ((oa255 + 127) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xFF;
    const uint32_t dc = (d >> shift) & 0xFF;
    const uint32_t num = sc * sa * 255 + dc * da * inv;
    out |= ((num + oa255 / 2) / oa255) << shift;
  }
  return out;
}

}  // namespace tivrano
