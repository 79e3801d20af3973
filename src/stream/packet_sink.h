#pragma once
// Where a writer of packets (a merge, a stream copied packet by packet) puts them, in order:
// each packet its "SP" header and SPU. The writer commits when every packet is in, or
// discards; the sink decides what the packets become (a SUP file, or a stream another
// format's writer takes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_writer.h"

namespace tivrano {

class PacketSink {
 public:
  virtual ~PacketSink() = default;
  // False once opening or a write failed; reason() then says why.
  virtual bool ok() const = 0;
  virtual std::string reason() const = 0;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  bool Write(const std::vector<uint8_t>& packet) { return Write(packet.data(), packet.size()); }
  virtual WriteOutcome Commit() = 0;
  virtual void Discard() = 0;
};

// The packets as a SUP file at path, through the one file writer: the target changes only at
// a successful Commit.
class SupFileSink final : public PacketSink {
 public:
  explicit SupFileSink(const std::string& path) : file_(path) {}
  bool ok() const override { return file_.ok(); }
  std::string reason() const override { return file_.reason(); }
  bool Write(const uint8_t* data, size_t size) override { return file_.Write(data, size); }
  WriteOutcome Commit() override { return file_.Commit(); }
  void Discard() override { file_.Discard(); }

 private:
  FileWriter file_;
};

// The packets kept in memory as a SUP file image, for a writer of another format to take.
class CollectedPackets final : public PacketSink {
 public:
  bool ok() const override { return true; }
  std::string reason() const override { return {}; }
  bool Write(const uint8_t* data, size_t size) override {
    image_.insert(image_.end(), data, data + size);
    return true;
  }
  WriteOutcome Commit() override {
    committed_ = true;
    return {true, {}, 0};
  }
  void Discard() override { image_.clear(); }
  bool committed() const { return committed_; }
  // The image written, taken once.
  std::vector<uint8_t> TakeImage() { return std::move(image_); }

 private:
  std::vector<uint8_t> image_;
  bool committed_ = false;
};

}  // namespace tivrano
