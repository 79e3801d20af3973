#pragma once
// Writes subtitles as a Blu-ray PGS stream: each one an epoch start of its own (composition,
// a window per object, the one palette of its objects, each object in as many segments as it
// needs, end), followed by a display set without objects at its end time unless the next
// subtitle replaces it then. A subtitle has one object, or two in windows that do not overlap.
// Colours go through the matrix the reader converts with (ycbcr.h); decode times are 0.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/picture.h"

namespace tivrano {

struct PgsWriteOptions {
  int width = 1920;  // the frame every composition names
  int height = 1080;
  uint8_t rateCode = 0x10;  // the frame-rate byte (pgs_format.h): 23.976
};

// One subtitle to write, in 90 kHz ticks.
struct PgsSubtitle {
  int64_t start = 0;
  std::optional<int64_t> end;  // none: shown until the next one
  bool forced = false;
  const Picture* picture = nullptr;
  // The palette entries as a PGS stream coded them (Composition::coded), for a picture read
  // from one: an entry that still decodes to the picture's colour is written as it was read,
  // so that nothing is converted twice. Null for any other picture.
  const std::array<uint32_t, 256>* coded = nullptr;
  // A second object in a window of its own beside picture's: its own pixels and place, its
  // indices into picture's palette (one palette segment serves both, and coded covers it too).
  // Null for a subtitle of one object.
  const Picture* second = nullptr;
  bool secondForced = false;
};

class PgsStreamWriter {
 public:
  explicit PgsStreamWriter(PgsWriteOptions options) : options_(options) {}

  // Appends s (subtitles come in time order). A subtitle without pixels is left out, as is a
  // second object without them. False, with error() saying why, for a time past what the
  // 32-bit time stamps hold, a picture that does not lie within the frame or two objects
  // whose windows would overlap.
  bool Add(const PgsSubtitle& s);
  const std::string& error() const { return error_; }
  // Display sets written so far, clearing ones included.
  int32_t DisplaySets() const { return displaySets_; }
  // The stream, closed with the last subtitle's clearing set.
  std::vector<uint8_t> Finish();

 private:
  void Segment(uint32_t pts, uint8_t type, const std::vector<uint8_t>& payload);
  bool Fits(const Picture& p);
  void Composition(uint32_t pts, uint8_t state, const PgsSubtitle* shown);
  void Window(uint32_t pts);
  void Palette(uint32_t pts, const PgsSubtitle& s);
  void Object(uint32_t pts, uint16_t id, const Picture& picture);
  void Clear(uint32_t pts);

  PgsWriteOptions options_;
  std::vector<uint8_t> bytes_;
  std::string error_;
  uint16_t number_ = 0;  // composition number, one per display set
  int32_t displaySets_ = 0;
  struct WindowArea {
    int x, y, width, height;
  };
  std::vector<WindowArea> windows_;      // of the subtitle on screen, one per object
  std::optional<int64_t> pendingClear_;  // the end of the subtitle on screen
};

}  // namespace tivrano
