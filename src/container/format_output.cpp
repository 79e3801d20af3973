#include "container/format_output.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "container/subtitle_files.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"

namespace tivrano {

FormatOutput::FormatOutput(std::string path, const OutputOptions& options)
    : path_(std::move(path)), format_(OutputFormatOf(path_, options)) {}

PacketSink& FormatOutput::Packets() {
  if (sink_) return *sink_;
  if (format_.packetStream) {
    sink_ = std::make_unique<SupFileSink>(path_);
  } else {
    auto collected = std::make_unique<CollectedPackets>();
    collected_ = collected.get();
    sink_ = std::move(collected);
  }
  return *sink_;
}

FormatOutput::Finished FormatOutput::Finish(const OutputOptions& options) {
  Finished f;
  if (format_.packetStream) {
    f.taken = true;
    f.written.ok = true;
    return f;
  }
  // The packets become subtitles as a SUP file's do; only whole packets travel.
  ScriptedInteraction quiet;
  SubtitleStore store;
  try {
    std::vector<uint8_t> image = collected_ ? collected_->TakeImage() : std::vector<uint8_t>{};
    LoadHooks hooks;
    // The PGS writer takes a stream of any kind, and the PGS merge's stream is PGS itself.
    hooks.otherKinds = true;
    const LoadResult back = LoadPrimaryImage(std::move(image), store, quiet, hooks);
    f.messages = back.messages;
    f.taken = back.Loaded();
  } catch (const std::bad_alloc&) {
    f.messages = {"Error: Cannot write " + path_ + ": " + std::strerror(ENOMEM)};
    return f;
  }
  if (f.taken) f.written = WriteSubtitleOutput(store, path_, options);
  return f;
}

}  // namespace tivrano
