// A VobSub pair (.idx text and .sub program stream) through the reader, the SUP image it
// gives through the loader, and the loaded stream written as a pair and read back.
// Input: track byte (0xFF: the first stream), idx length (2 bytes), idx text, .sub bytes.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"
#include "stream/sup_format.h"
#include "vobsub/vobsub.h"

using namespace tivrano;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Fields f(data, size);
  const uint8_t trackByte = f.Byte();
  const size_t wanted = f.U16();  // before RestSize: argument order is unspecified
  const size_t idxLen = std::min(wanted, f.RestSize());
  const std::string idx(reinterpret_cast<const char*>(f.Rest()), idxLen);
  const ByteSpan sub(f.Rest() + idxLen, f.RestSize() - idxLen);
  std::optional<int> track;
  if (trackByte != 0xFF) track = trackByte & 0x3F;

  const VobSubImage v = ReadVobSubData(idx, sub, track, "f.idx", "f.sub");
  if (!v.ok) {
    FUZZ_CHECK(v.error.rfind("Error: ", 0) == 0 && v.sup.empty());
    return 0;
  }
  // The image is whole packets back to back, each with an SPU that holds its own header.
  size_t packets = 0;
  for (size_t p = 0; p < v.sup.size(); ++packets) {
    FUZZ_CHECK(p + 14 <= v.sup.size() && v.sup[p] == 'S' && v.sup[p + 1] == 'P');
    const size_t spu = ReadBE16(v.sup.data() + p + 10);
    FUZZ_CHECK(spu >= 4);
    p += 10 + spu;
    FUZZ_CHECK(p <= v.sup.size());
  }

  ScriptedInteraction ui;
  SubtitleStore store;
  LoadHooks hooks;
  hooks.showFirst = ShowableWithoutView;
  const LoadResult loaded = LoadPrimaryImage(v.sup, store, ui, hooks);
  FUZZ_CHECK(loaded.Loaded());
  // A first subtitle that cannot be shown ends the load after it, as for a SUP file.
  FUZZ_CHECK(store.Count() == static_cast<int32_t>(packets) || store.Count() == 1);

  const VobSubPair pair = BuildVobSub(store, v.palette, 720, 576, "en");
  if (!pair.ok) {
    FUZZ_CHECK(pair.error.rfind("Error: subtitle ", 0) == 0 && pair.sub.empty());
    return 0;
  }
  FUZZ_CHECK(pair.sub.size() % 2048 == 0);
  const VobSubImage back = ReadVobSubData(pair.idx, pair.sub, std::nullopt, "g.idx", "g.sub");
  FUZZ_CHECK(back.ok && back.warnings.empty());
  SubtitleStore again;
  FUZZ_CHECK(LoadPrimaryImage(back.sup, again, ui, {}).Loaded());
  FUZZ_CHECK(again.Count() == store.Count());
  for (int32_t i = 0; i < store.Count(); ++i) {
    FUZZ_CHECK(again[i].start == store[i].start &&
               again[i].packet.spuSize == store[i].packet.spuSize);
  }
  return 0;
}
