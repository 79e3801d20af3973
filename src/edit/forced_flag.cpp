/*
 * Changes the forced flag in the loaded bytes, then parses them again so that the model agrees.
 * DVD subtitles are patched and parsed one by one inside the loop, while PGS ranges are gathered
 * first and handled together after it.
 */
#include "edit/forced_flag.h"

#include "edit/assignment.h"
#include "edit/pgs_patch.h"
#include "stream/control_parser.h"

namespace tivrano {

namespace {

constexpr auto kForcedStart = static_cast<uint8_t>(SpuCommand::FSTA_DSP);
constexpr auto kStart = static_cast<uint8_t>(SpuCommand::STA_DSP);

// Every start command of DVD subtitle i becomes the one asked for; false when it has none.
bool WriteDvdStart(SubtitleStore& store, int32_t i, bool forced) {
  PatchSites sites;
  WalkControlSequence(store.Body(i), store[i].packet.controlOffset, &sites);
  const auto imageSize = static_cast<int64_t>(store.bytes.size());
  bool any = false;
  for (const int32_t at : sites.start) {
    // Sites count from the start of the packet body: with bodyOffset 100, a site at 20 is image
    // byte 120.
    const int64_t pos = store[i].packet.bodyOffset + at;
    if (pos < 0 || pos >= imageSize) continue;  // a cut last packet
    store.bytes[static_cast<size_t>(pos)] = forced ? kForcedStart : kStart;
    any = true;
  }
  // The flag is taken from the parsed bytes, not from the argument, so it shows what the image now
  // says.
  ReparseControl(store, i);
  store[i].forced = store[i].control.Forced;
  return any;
}

}  // namespace

ForcedResult SetForced(SubtitleStore& store, const SubtitleSelection& which, bool forced) {
  ForcedResult r;
  if (store.kind == StreamKind::HdDvdSup) {
    r.error = "the forced flag of an HD-DVD SUP stream cannot be changed";
    return r;
  }
  std::vector<PgsRange> sets;
  for (const int32_t i : which) {
    if (!store.Has(i)) continue;
    if (store[i].forced == forced) {
      ++r.already;
      continue;
    }
    if (!store.IsDvd()) {
      sets.push_back({store[i].packet.offset, SubtitleBytesEnd(store, i)});
      ++r.changed;
    } else if (WriteDvdStart(store, i, forced)) {
      ++r.changed;
    } else {
      ++r.without;
    }
  }
  // One patch and one parse serve all gathered ranges; with none, the store is not parsed again.
  if (!sets.empty()) {
    PatchPgsForced(store, sets, forced);
    ReparsePgs(store);
  }
  // True even when changed is 0, as when every subtitle had the flag already.
  r.ok = true;
  return r;
}

SubtitleSelection ForcedSubtitles(const SubtitleStore& store, bool forced) {
  SubtitleSelection out;
  for (int32_t i = 0; store.Has(i); ++i) {
    if (store[i].forced == forced) out.push_back(i);
  }
  return out;
}

}  // namespace tivrano
