#pragma once
// The exact merge written to a file: the packets go to a temporary file beside the target,
// which replaces the target only when every packet has been written, so a run that stops
// (cancelled, refused, a write error) leaves an existing file as it was.

#include <string>

#include "edit/exact_merge.h"

namespace tivrano {

// hooks.write is ignored (the file is the sink); progress and cancelled are used as given.
ExactMergeResult WriteExactMergedFile(const std::string& path, const SubtitleStore& primary,
                                      const SubtitleStore& secondary, const ExactMergeOptions& options,
                                      const ExactMergeHooks& hooks);

}  // namespace tivrano
