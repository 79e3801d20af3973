// An HD-DVD SUP stream through the reader, then every subtitle's picture decoded: the
// compositions the reader keeps must lie inside the image and decode to pictures of the size
// they claim.

#include <cstdint>

#include "fuzz_support.h"
#include "hddvd/hddvd_decoder.h"
#include "hddvd/hddvd_reader.h"

using namespace tivrano;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SubtitleStore store;
  store.bytes = FileImage(std::vector<uint8_t>(data, data + size));
  const HdDvdReadResult r = ReadHdDvdStream(store);
  if (!r.ok) {
    FUZZ_CHECK(!r.error.empty() && store.Entries() == 0);
    FUZZ_CHECK(!r.mixed || (r.mixedOffset >= 0 && static_cast<size_t>(r.mixedOffset) < size));
    return 0;
  }
  FUZZ_CHECK(store.compositions.size() == store.subtitles.size());
  FUZZ_CHECK(store.stats.ParseErrors == r.parseErrors);
  Picture p;
  for (int32_t i = 0; i < store.Count(); ++i) {
    const Composition& c = *store.CompositionOf(i);
    FUZZ_CHECK(c.objects.size() == 1 && c.objects[0].coded.size() == 2);
    for (const ImageRange& range : c.objects[0].coded)
      FUZZ_CHECK(range.offset >= 0 && range.size > 0 &&
                 static_cast<size_t>(range.offset + range.size) <= size);
    FUZZ_CHECK(!store[i].stop || *store[i].stop > store[i].start);
    FUZZ_CHECK(store[i].X() >= 0 && store[i].X() + store[i].Width() <= 4096);
    DecodeHdDvdSubtitle(store, i, p);
    FUZZ_CHECK(p.width == store[i].Width() && p.height == store[i].Height());
    FUZZ_CHECK(p.pixels.size() == static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    FUZZ_CHECK(p.palette.size() == 256);
  }
  return 0;
}
