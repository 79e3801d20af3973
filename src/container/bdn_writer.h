#pragma once
// BDN XML, the interchange form of Blu-ray authoring tools: an XML list of events, each shown
// as PNG pictures beside it (OUT_0001.png, ...).

#include <string>

#include "container/formats.h"

namespace tivrano {

// Writes the counted subtitles of store as target.path and one PNG per subtitle beside it. The
// pictures go first and the list last, so that a list on disk names pictures that are there.
OutputResult WriteBdnXml(const SubtitleStore& store, const OutputTarget& target);

}  // namespace tivrano
