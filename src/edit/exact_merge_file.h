#pragma once
// The exact merge written to a file: the packets go to a temporary file beside the target,
// which replaces the target only when every packet has been written, so a run that stops
// (cancelled, refused, a write error) leaves an existing file as it was.

#include <string>

#include "edit/exact_merge.h"
#include "stream/packet_sink.h"

namespace tivrano {

// hooks.write is ignored (the file is the sink); progress and cancelled are used as given.
ExactMergeResult WriteExactMergedFile(const std::string& path, const SubtitleStore& primary,
                                      const SubtitleStore& secondary,
                                      const ExactMergeOptions& options,
                                      const ExactMergeHooks& hooks);
// The same into out (a SUP file, or packets collected for another format's writer); path is
// the file the messages name.
ExactMergeResult WriteExactMerged(PacketSink& out, const std::string& path,
                                  const SubtitleStore& primary, const SubtitleStore& secondary,
                                  const ExactMergeOptions& options, const ExactMergeHooks& hooks);

// Why the window may not overlay a secondary stream for the exact merge, empty when it may:
// a primary stream must be loaded; its slots may use several palette entries and opacities.
std::string ExactSecondaryRefusal(const SubtitleStore& primary);

}  // namespace tivrano
