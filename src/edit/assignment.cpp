#include "edit/assignment.h"

#include <cstdlib>

#include "stream/control_parser.h"

namespace tivrano {

namespace {

uint8_t PackNibbles(int high, int low) {
  return static_cast<uint8_t>(((high & 0xF) << 4) | (low & 0xF));
}

std::string SetAllQuestion(const char* firstLine) {
  return std::string(firstLine) +
         "\r\nThis information will be lost,\r\nif the Set All option is used!\r\nContinue?";
}

}  // namespace

AssignmentBytes AssignmentFromPickers(const PickerValues& p) {
  AssignmentBytes b;
  b.color = {PackNibbles(p.colors[3], p.colors[2]), PackNibbles(p.colors[1], p.colors[0])};
  b.contr = {PackNibbles(p.opacities[3], p.opacities[2]),
             PackNibbles(p.opacities[1], p.opacities[0])};
  return b;
}

int WriteAssignment(SubtitleStore& store, int32_t i, const AssignmentBytes& bytes) {
  if (!store.HasEntry(i) || i >= static_cast<int32_t>(store.SubCtrlOffset.size())) return 0;
  // Every SET_COLOR and SET_CONTR the walk takes, not only the last: a stop sequence that
  // repeats the colours would otherwise bring the old ones back in a player.
  PatchSites sites;
  WalkControlSequence(store.Body(i), store.SubCtrlOffset[i], &sites);
  const int64_t bodyAt = int64_t{store.SubPos[i]} + kBodyFileOffset;
  const auto imageSize = static_cast<int64_t>(store.SupBytes.size());
  int written = 0;
  auto put = [&](const std::vector<int32_t>& at, const std::array<uint8_t, 2>& pair) {
    for (const int32_t index : at) {
      const int64_t pos = bodyAt + index;
      if (pos < 0 || pos + 1 >= imageSize) continue;  // a cut last packet: not in the image
      store.SupBytes[static_cast<size_t>(pos)] = pair[0];
      store.SupBytes[static_cast<size_t>(pos) + 1] = pair[1];
      ++written;
    }
  };
  put(sites.color, bytes.color);
  put(sites.contr, bytes.contr);
  return written;
}

bool SetForActual(SubtitleStore& store, int32_t i, const PickerValues& pickers) {
  if (!store.HasEntry(i)) return false;
  WriteAssignment(store, i, AssignmentFromPickers(pickers));
  return true;
}

std::string MultiColorsQuestion() { return SetAllQuestion("The subtitles use different colors."); }
std::string MultiAlphasQuestion() {
  return SetAllQuestion("The subtitles use different opacities.");
}

std::vector<std::string> SetForAllQuestions(const SubtitleStore& store) {
  std::vector<std::string> questions;
  if (store.Stats.MultiColors) questions.push_back(MultiColorsQuestion());
  if (store.Stats.MultiAlphas) questions.push_back(MultiAlphasQuestion());
  return questions;
}

void SetForAll(SubtitleStore& store, const PickerValues& pickers) {
  const AssignmentBytes bytes = AssignmentFromPickers(pickers);
  for (int32_t i = 0; i < store.SubCount && store.HasEntry(i); ++i)
    WriteAssignment(store, i, bytes);
}

void RefreshColorUsage(SubtitleStore& store) {
  store.ColorUsage = EmptyColorUsage();
  for (int32_t i = 0; store.Has(i); ++i) {
    const std::vector<uint8_t> body = store.Body(i);
    const ControlInfo info = WalkControlSequence(ByteSpan(body.data(), body.size()),
                                                 store.SubCtrlOffset[static_cast<size_t>(i)]);
    if (!info.Accepted) continue;
    for (int k = 0; k < 4; ++k) {
      store.ColorUsage[static_cast<size_t>(info.Colors[k] * 8 + k)] = 1;
      store.ColorUsage[static_cast<size_t>(info.Alphas[k] * 8 + 4 + k)] = 1;
    }
  }
  const MultiUse multi = MultiUseOf(store.ColorUsage);
  store.Stats.MultiColors = multi.colors;
  store.Stats.MultiAlphas = multi.alphas;
}

}  // namespace tivrano
