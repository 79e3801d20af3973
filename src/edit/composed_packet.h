#pragma once
// The packet of one composed stretch of the exact merge: the layers coded with the chosen
// slots into the Compact layout (rle/spu_packet.h). No Qt.

#include <cstdint>
#include <optional>
#include <vector>

#include "compose/layers.h"
#include "compose/slots.h"
#include "rle/spu_packet.h"

namespace tivrano {

// What the control sequences of a composed packet say besides the area and the slots.
struct ComposedTiming {
  int64_t stamp = 0;
  bool forced = false;
  std::optional<uint16_t> stopDelay;  // none: shown until the next packet
};

// Appends the packet of c to out. A row one layer covers alone is coded straight from its
// runs, a row both cover is drawn into rowBuf (a caller's buffer, reused from packet to
// packet) and coded from there, a row neither covers is the end-of-line code alone.
WrittenPacket WriteComposedPacket(const LayerComposition& c, const SlotChoice& slots,
                                  const ComposedTiming& timing, std::vector<uint8_t>& rowBuf,
                                  std::vector<uint8_t>& out);

}  // namespace tivrano
