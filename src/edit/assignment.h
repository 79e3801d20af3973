#pragma once
// Re-assigning palette entries and opacities to the four pixel values: the bytes the
// pickers stand for, and the in-place patching of the primary file image with them.
// Patches never change a length, so every offset of the store stays valid.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/subtitle_store.h"

namespace tivrano {

// What the eight pickers show, indexed by pixel value 0..3: a palette entry (0..15,
// ImageCombo1..4) and an opacity (0..15, Combo1_0..3).
struct PickerValues {
  std::array<int, 4> colors{};
  std::array<int, 4> opacities{};
};

// The SET_COLOR and SET_CONTR parameter bytes: byte 0 holds pixel values 3 (high nibble)
// and 2, byte 1 pixel values 1 and 0.
struct AssignmentBytes {
  std::array<uint8_t, 2> color{};
  std::array<uint8_t, 2> contr{};
  bool operator==(const AssignmentBytes& o) const { return color == o.color && contr == o.contr; }
};

// Values outside 0..15 keep their low four bits.
AssignmentBytes AssignmentFromPickers(const PickerValues& pickers);

// Writes the bytes into the parameters of every SET_COLOR and SET_CONTR of subtitle i in
// the file image, and parses its control sequences again. A pair that would lie outside the
// image (a cut last packet) is left alone. Returns the number of pairs written.
int WriteAssignment(SubtitleStore& store, int32_t i, const AssignmentBytes& bytes);

// Walks subtitle i's control sequences again after its bytes were patched (or restored).
void ReparseControl(SubtitleStore& store, int32_t i);

// "Set for actual": subtitle i, the one on view; nothing when i is no entry of store (-1 for
// none). Returns false when nothing was written.
bool SetForActual(SubtitleStore& store, int32_t i, const PickerValues& pickers);

// What "Set for all" asks before it writes, in order: one question when some pixel value
// used several palette entries, one when it used several opacities (lines separated by
// CR LF). The caller asks them OK / Cancel (ConfirmEach) and writes nothing after a Cancel.
std::vector<std::string> SetForAllQuestions(const SubtitleStore& store);

// "Set for all": every subtitle gets the assignment of the pickers.
void SetForAll(SubtitleStore& store, const PickerValues& pickers);

// Parses every subtitle's control sequences again and builds the colour usage, MultiColors and
// MultiAlphas from the file image as it is now (after an undo, say), as a load would find them:
// after an edit the refusals that depend on them (a secondary stream over a multi-coloured primary)
// judge the stream on view, not the stream as loaded.
void RefreshColorUsage(SubtitleStore& store);

// The two questions of SetForAllQuestions.
std::string MultiColorsQuestion();
std::string MultiAlphasQuestion();

}  // namespace tivrano
