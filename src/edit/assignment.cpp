#include "edit/assignment.h"

#include <cstdlib>

namespace tivrano {

namespace {

uint8_t PackNibbles(int high, int low) {
  return static_cast<uint8_t>(((high & 0xF) << 4) | (low & 0xF));
}

// Both parameter bytes of a pair at file offset pos, when the subtitle has that command
// and the bytes lie inside the image.
bool WritablePair(const SubtitleStore& store, int32_t i, int32_t pos) {
  if (pos == store.SubPos[i] + kBodyFileOffset - 1) return false;  // no such command
  return pos >= 0 && static_cast<size_t>(pos) + 1 < store.SupBytes.size();
}

std::string SetAllQuestion(const char* firstLine) {
  return std::string(firstLine) +
         "\r\nThis information will be lost,\r\nif the Set All option is used!\r\nContinue?";
}

}  // namespace

AssignmentBytes AssignmentFromPickers(const PickerValues& p) {
  AssignmentBytes b;
  b.color = {PackNibbles(p.colors[3], p.colors[2]), PackNibbles(p.colors[1], p.colors[0])};
  b.contr = {PackNibbles(p.opacities[3], p.opacities[2]), PackNibbles(p.opacities[1], p.opacities[0])};
  return b;
}

int WriteAssignment(SubtitleStore& store, int32_t i, const AssignmentBytes& bytes) {
  if (!store.HasEntry(i) || i >= static_cast<int32_t>(store.SubColorCmdPos.size()) ||
      i >= static_cast<int32_t>(store.SubAlphaCmdPos.size())) {
    return 0;
  }
  int written = 0;
  auto put = [&](int32_t pos, const std::array<uint8_t, 2>& pair) {
    if (!WritablePair(store, i, pos)) return;
    store.SupBytes[static_cast<size_t>(pos)] = pair[0];
    store.SupBytes[static_cast<size_t>(pos) + 1] = pair[1];
    ++written;
  };
  put(store.SubColorCmdPos[i], bytes.color);
  put(store.SubAlphaCmdPos[i], bytes.contr);
  return written;
}

bool SetForActual(SubtitleStore& store, const std::string& subNumText, const PickerValues& pickers) {
  const int32_t i = SubtitleOnView(subNumText, store);
  if (i < 0) return false;
  WriteAssignment(store, i, AssignmentFromPickers(pickers));
  return true;
}

std::string MultiColorsQuestion() { return SetAllQuestion("The subtitles use different colors."); }
std::string MultiAlphasQuestion() { return SetAllQuestion("The subtitles use different opacities."); }

bool SetForAll(SubtitleStore& store, const PickerValues& pickers, Interaction& ui) {
  if (store.Stats.MultiColors &&
      ui.Message(MultiColorsQuestion(), MsgButtons::OkCancel, MsgIcon::Exclamation) == MsgAnswer::Cancel) {
    return false;
  }
  if (store.Stats.MultiAlphas &&
      ui.Message(MultiAlphasQuestion(), MsgButtons::OkCancel, MsgIcon::Exclamation) == MsgAnswer::Cancel) {
    return false;
  }
  const AssignmentBytes bytes = AssignmentFromPickers(pickers);
  for (int32_t i = 0; i < store.SubCount && store.HasEntry(i); ++i) WriteAssignment(store, i, bytes);
  return true;
}

}  // namespace tivrano
