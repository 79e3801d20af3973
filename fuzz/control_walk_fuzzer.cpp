// The control-sequence walk on an arbitrary SPU body and control offset, with the loader's
// bookkeeping on a store.

#include <cstdint>

#include "fuzz_support.h"
#include "stream/control_parser.h"

using namespace tivrano;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Fields in(data, size);
  const int32_t controlOffset = in.U16();
  const int64_t stamp = static_cast<int64_t>((static_cast<uint64_t>(in.U32()) << 32) | in.U32());
  const ByteSpan body(in.Rest(), in.RestSize());
  const int32_t spuSize = static_cast<int32_t>(body.size + 4);

  SubtitleStore store;
  const ControlInfo info = ParseControlSequence(body, spuSize, controlOffset, stamp, 0, store);
  const ControlInfo again = WalkControlSequence(body, controlOffset);
  FUZZ_CHECK(info.Accepted == again.Accepted && info.ColorParamIndex == again.ColorParamIndex);

  // The editor patches two bytes at each parameter position: both must lie inside the body.
  for (const int32_t at : {info.ColorParamIndex, info.AlphaParamIndex}) {
    FUZZ_CHECK(at == -1 || (at >= 0 && static_cast<size_t>(at) + 2 <= body.size));
  }
  FUZZ_CHECK(store.stats.ParseErrors == (info.Accepted ? 0 : 1));
  return 0;
}
