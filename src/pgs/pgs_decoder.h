#pragma once
// The pictures of a PGS stream: an object's run-length code decoded into palette indices, and
// a subtitle's composition (one or two objects, cropped as the composition says) as one
// Picture over its palette.

#include <cstdint>
#include <vector>

#include "model/picture.h"
#include "model/subtitle_store.h"

namespace tivrano {

// Decodes the whole object (width x height indices into out). Rows the code leaves short keep
// fill; runs past a row's end are cut there, and code past the last row is ignored. False
// when the code ends before the last row.
bool DecodePgsObject(ByteSpan image, const ShownObject& object, uint8_t fill,
                     std::vector<uint8_t>& out);

// Subtitle i's picture: the shown parts of its objects at their places, over the
// composition's palette. Pixels between two objects get an index whose entry is transparent
// (an entry no object uses is made so when the palette has none). False, and out empty, when
// i has no composition or nothing to show.
bool DecodeComposition(const SubtitleStore& store, int32_t i, Picture& out);

// Subtitle i's objects each as a picture of its own, in the composition's order: its shown
// part at its place, over the composition's whole palette (so that the pictures share their
// indices). False, and out empty, when i has no composition or no object to show.
bool DecodeCompositionObjects(const SubtitleStore& store, int32_t i, std::vector<Picture>& out);

}  // namespace tivrano
