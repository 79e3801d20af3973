#pragma once
// A stream written packet by packet (a merge) into a file of any format: for a format whose
// file is the packet stream (SUP) straight into the file, else collected in memory and handed
// to the format's writer as subtitles once the writer of packets has committed.

#include <memory>
#include <string>
#include <vector>

#include "container/formats.h"
#include "stream/packet_sink.h"

namespace tivrano {

class FormatOutput {
 public:
  // options say the format where the name does not alone (OutputFormatOf).
  explicit FormatOutput(std::string path, const OutputOptions& options = {});
  const std::string& path() const { return path_; }
  // Where the writer of packets puts them (opened at the first call).
  PacketSink& Packets();

  struct Finished {
    bool taken = false;                 // the packets read as a stream (else messages say why not)
    std::vector<std::string> messages;  // the stream loader's, in order
    OutputResult written;               // the format writer's, once taken
  };
  // After the packets were committed: the file in the target's format, written with options.
  // For a packet stream there is nothing left to do.
  Finished Finish(const OutputOptions& options);

 private:
  std::string path_;
  const SubtitleFormatDriver& format_;
  std::unique_ptr<PacketSink> sink_;
  CollectedPackets* collected_ = nullptr;  // sink_, when the format's writer takes them
};

}  // namespace tivrano
