// A whole file image through the primary and the secondary loader, as the window loads it,
// then every stored entry copied out and walked again, as navigation does.

#include <cstdint>
#include <cstring>
#include <string>

#include "edit/assignment.h"
#include "edit/partner.h"
#include "fuzz_support.h"
#include "platform/scripted_interaction.h"
#include "render/merged_view.h"
#include "stream/control_parser.h"
#include "stream/loader.h"

using namespace tivrano;

namespace {

// Checks a freshly loaded store against the bytes it came from. The entries must tile the image
// from offset 0, and what was kept for each at load must equal what a new walk over its body
// gives.
void CheckLoaded(const SubtitleStore& s, const LoadResult& r, const uint8_t* data, size_t size,
                 const char* firstLine) {
  FUZZ_CHECK(s.bytes.size() == size);
  // The size test comes first because memcmp must not be given a null pointer, even for zero
  // bytes.
  FUZZ_CHECK(size == 0 || std::memcmp(s.bytes.data(), data, size) == 0);
  const int32_t n = s.Count();
  FUZZ_CHECK(n == s.Entries());
  FUZZ_CHECK(s.stats.ParseErrors >= 0 && s.stats.ParseErrors <= n);
  // rfind with position 0 can match only at the start, so this is a prefix test: the count must
  // follow the label directly and end its line.
  FUZZ_CHECK(r.report.rfind(firstLine + std::to_string(n) + "\r\n", 0) == 0);
  FUZZ_CHECK(r.report.size() >= 2 && r.report.compare(r.report.size() - 2, 2, "\r\n") == 0);
  for (int32_t i = 0; i < n; ++i) {
    // The SPU size leaves out the 10 bytes of "SP" and time stamp, so a packet at 0 with an SPU of
    // 100 bytes puts the next at 110.
    FUZZ_CHECK(s[i].packet.offset ==
               (i == 0 ? 0 : s[i - 1].packet.offset + s[i - 1].packet.spuSize + 10));
    FUZZ_CHECK(static_cast<int64_t>(s[i].packet.offset) + 14 <= static_cast<int64_t>(size));
    const ByteSpan body = s.Body(i);
    FUZZ_CHECK(body.size ==
               static_cast<size_t>(s[i].packet.spuSize > 4 ? s[i].packet.spuSize - 4 : 0));
    const ControlInfo info = WalkControlSequence(body, s[i].packet.controlOffset);
    // The indexes count from the body, which starts 14 bytes into the packet. An index of -1 gives
    // offset + 13 on both sides, so it needs no case of its own.
    FUZZ_CHECK(s[i].ColorParamOffset() == s[i].packet.offset + 14 + info.ColorParamIndex);
    FUZZ_CHECK(s[i].AlphaParamOffset() == s[i].packet.offset + 14 + info.AlphaParamIndex);
    // Parsed once at load: what a walk over the bytes finds now.
    const ControlInfo& kept = s[i].control;
    FUZZ_CHECK(kept.Accepted == info.Accepted && kept.Delay == info.Delay &&
               kept.Colors == info.Colors && kept.Alphas == info.Alphas && kept.X1 == info.X1 &&
               kept.Y2 == info.Y2 && kept.Forced == info.Forced);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one descriptor and one path serve every run; Set truncates first, so nothing of a
  // longer earlier input remains.
  static fuzz::MemFile file;
  const std::string& path = file.Set(data, size);

  ScriptedInteraction ui;
  SubtitleStore primary;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  const LoadResult first = LoadPrimaryStream(path, primary, ui, hooks);
  // Every busy state entered must be left again, on a rejected stream too.
  FUZZ_CHECK(ui.busyDepth == 0);
  FUZZ_CHECK(first.outcome != LoadOutcome::CannotRead);
  if (first.Loaded()) {
    CheckLoaded(primary, first, data, size, "Found Subtitles: ");
  } else {
    // A rejected stream leaves no entries and no report, and its last message must begin with one
    // of the two known reasons.
    FUZZ_CHECK(primary.Entries() == 0 && first.report.empty());
    FUZZ_CHECK(!first.messages.empty() && (first.messages.back().rfind(kMsgNoSignature, 0) == 0 ||
                                           first.messages.back().rfind(kMsgMixedPackets, 0) == 0));
  }

  SubtitleStore secondary;
  // An empty primary has no last entry to index, so the start falls back to 0.
  const int64_t lastStart = primary.Count() > 0 ? primary[primary.Count() - 1].start : 0;
  const LoadResult second = LoadSecondaryStream(path, secondary, lastStart, ui, {});
  FUZZ_CHECK(ui.busyDepth == 0);
  FUZZ_CHECK(second.outcome != LoadOutcome::CannotRead);
  if (second.Loaded()) {
    CheckLoaded(secondary, second, data, size, "Found secondary Subtitles: ");
  } else {
    FUZZ_CHECK(secondary.Count() == 0 && secondary.Entries() == 0);
  }

  // "Set for all" patches the parameter bytes of every SET_COLOR and SET_CONTR in place, and
  // nothing else.
  SubtitleStore patched = primary;
  // Four distinct values go to each entry of a copy, so that primary keeps the untouched bytes to
  // compare with.
  for (int32_t i = 0; i < patched.Count(); ++i) {
    WriteAssignment(patched, i, {{0xAB, 0xCD}, {0xEF, 0x12}});
  }
  FUZZ_CHECK(patched.bytes.size() == primary.bytes.size());
  for (size_t b = 0; b < patched.bytes.size(); ++b) {
    // A byte that already held the written value looks unchanged and is skipped: the loop proves
    // that no other byte changed, not that each site was written.
    if (patched.bytes[b] == primary.bytes[b]) continue;
    bool atParameter = false;
    for (int32_t i = 0; i < patched.Count() && !atParameter; ++i) {
      PatchSites sites;
      // The sites come from the unpatched bytes, so a wrong patch cannot move the positions it is
      // judged by.
      WalkControlSequence(primary.Body(i), primary[i].packet.controlOffset, &sites);
      for (const auto* list : {&sites.color, &sites.contr}) {
        for (const int32_t index : *list) {
          // Summed in 64 bits so that a large offset cannot overflow; each site covers two bytes,
          // at and at + 1.
          const int64_t at = int64_t{primary[i].packet.offset} + kBodyFileOffset + index;
          atParameter =
              atParameter || b == static_cast<size_t>(at) || b == static_cast<size_t>(at + 1);
        }
      }
    }
    FUZZ_CHECK(atParameter);
  }

  // The merged stream's pairing and display delays over the same stream as its own partner.
  for (int32_t i = 0; i < primary.Count(); ++i) {
    // -1 stands for no partner. When the secondary was rejected its store is empty.
    const int32_t k = FindSecondaryPartner(i, primary, secondary);
    FUZZ_CHECK(k == -1 || secondary.Has(k));
    if (k >= 0) {
      // The result is dropped: the call is made only so that a crash or a failed check inside it
      // shows.
      MergedDisplayDelay(WalkControlSequence(primary.Body(i), primary[i].packet.controlOffset),
                         primary, i);
    }
  }
  return 0;
}
