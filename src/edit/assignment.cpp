/*
 * Rewrites which palette entries and opacities the four pixel values of DVD subtitles use,
 * directly in the file image held by the store. Picker values are packed into two byte pairs, a
 * walk of the control sequences finds where such pairs sit, and the bytes there are overwritten.
 * The parsed control information is a second copy of those bytes, so a write is followed by
 * another parse. The colour usage table and its two flags are a third, rebuilt only by
 * RefreshColorUsage, so the questions for Set All reflect its last run or the load.
 */
#include "edit/assignment.h"

#include <cstdlib>

#include "stream/control_parser.h"

namespace tivrano {

namespace {

// The masks keep an out-of-range value from spilling into its neighbour: high 3 and low 18 give
// 0x32.
uint8_t PackNibbles(int high, int low) {
  return static_cast<uint8_t>(((high & 0xF) << 4) | (low & 0xF));
}

std::string SetAllQuestion(const char* firstLine) {
  return std::string(firstLine) +
         "\r\nThis information will be lost,\r\nif the Set All option is used!\r\nContinue?";
}

}  // namespace

// The highest pixel value comes first: colors {1, 2, 3, 4} for pixel values 0 to 3 become the
// bytes 0x43, 0x21.
AssignmentBytes AssignmentFromPickers(const PickerValues& p) {
  AssignmentBytes b;
  b.color = {PackNibbles(p.colors[3], p.colors[2]), PackNibbles(p.colors[1], p.colors[0])};
  b.contr = {PackNibbles(p.opacities[3], p.opacities[2]),
             PackNibbles(p.opacities[1], p.opacities[0])};
  return b;
}

int WriteAssignment(SubtitleStore& store, int32_t i, const AssignmentBytes& bytes) {
  if (!store.HasEntry(i)) return 0;
  // Every SET_COLOR and SET_CONTR the walk takes, not only the last: a stop sequence that
  // repeats the colours would otherwise bring the old ones back in a player.
  Subtitle& sub = store[i];
  PatchSites sites;
  WalkControlSequence(store.Body(i), sub.packet.controlOffset, &sites);
  // The walk reports positions relative to the body, so the body's offset turns them into
  // positions in the image.
  const int64_t bodyAt = sub.packet.bodyOffset;
  const auto imageSize = static_cast<int64_t>(store.bytes.size());
  int written = 0;
  auto put = [&](const std::vector<int32_t>& at, const std::array<uint8_t, 2>& pair) {
    for (const int32_t index : at) {
      const int64_t pos = bodyAt + index;
      if (pos < 0 || pos + 1 >= imageSize) continue;  // a cut last packet: not in the image
      store.bytes[static_cast<size_t>(pos)] = pair[0];
      store.bytes[static_cast<size_t>(pos) + 1] = pair[1];
      ++written;
    }
  };
  put(sites.color, bytes.color);
  put(sites.contr, bytes.contr);
  // Without this the control information would still hold the old colours and opacities.
  if (written > 0) ReparseControl(store, i);
  return written;
}

void ReparseControl(SubtitleStore& store, int32_t i) {
  if (!store.HasEntry(i)) return;
  store[i].control = WalkControlSequence(store.Body(i), store[i].packet.controlOffset);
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
  if (store.stats.MultiColors) questions.push_back(MultiColorsQuestion());
  if (store.stats.MultiAlphas) questions.push_back(MultiAlphasQuestion());
  return questions;
}

void SetForAll(SubtitleStore& store, const PickerValues& pickers) {
  const AssignmentBytes bytes = AssignmentFromPickers(pickers);
  for (int32_t i = 0; i < store.Count() && store.HasEntry(i); ++i) WriteAssignment(store, i, bytes);
}

void RefreshColorUsage(SubtitleStore& store) {
  // Only DVD subtitles have control sequences and colour slots; the other kinds' control
  // information comes from their own readers and must not be walked as DVD bytes.
  if (store.IsDvd()) {
    for (int32_t i = 0; store.HasEntry(i); ++i) ReparseControl(store, i);
  }
  // The loop below only sets marks, so a combination no longer in use would survive without this
  // reset.
  store.colorUsage = EmptyColorUsage();
  for (int32_t i = 0; store.IsDvd() && store.Has(i); ++i) {
    const ControlInfo& info = store[i].control;
    if (!info.Accepted) continue;
    for (int k = 0; k < 4; ++k) {
      // Each entry or opacity has a row of eight marks, four for colours and then four for
      // opacities: pixel value 2 with entry 5 marks 42, with opacity 15 it marks 126.
      store.colorUsage[static_cast<size_t>(info.Colors[k] * 8 + k)] = 1;
      store.colorUsage[static_cast<size_t>(info.Alphas[k] * 8 + 4 + k)] = 1;
    }
  }
  const MultiUse multi = MultiUseOf(store.colorUsage);
  store.stats.MultiColors = multi.colors;
  store.stats.MultiAlphas = multi.alphas;
}

}  // namespace tivrano
