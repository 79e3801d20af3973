#include "edit/merged_writer.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>

#include "edit/partner.h"
#include "edit/sup_writer.h"
#include "platform/ordered_workers.h"
#include "rle/rle_encoder.h"
#include "stream/sup_format.h"

namespace tivrano {

std::string MergedProgressCaption(const std::string& caption, int32_t i) {
  return caption + "  working on subtitle # " + std::to_string(i);
}

std::string MergedSummary(const MergedWriteResult& r) {
  return std::to_string(r.merged) + " packets merged, " + std::to_string(r.keptAlone) +
         " primary subtitles kept alone";
}

namespace {

// A pair composed and coded into its packet.
struct CodedPair {
  std::vector<uint8_t> packet;
  int rowsBlanked = 0;
  bool ok = false;
};

// Composes and codes pair (i, k) with the thread's frame, whose buffers go from pair to pair.
CodedPair CodePair(const MergedWriteHooks& hooks, int32_t i, int32_t k, MergedFrame& frame) {
  CodedPair c;
  try {
    if (hooks.compose && hooks.compose(i, k, frame)) {
      const EncodeResult r =
          EncodeSubtitlePacket(frame.start, frame.controls, frame.colors, frame.picture, c.packet);
      c.ok = r.ok;
      c.rowsBlanked = r.rowsBlanked;
    }
  } catch (const std::exception&) {  // out of memory for a hostile picture: this pair fails
    c = CodedPair{};
  }
  return c;
}

// The pairs are composed and coded on worker threads, ahead of the writer by a few pairs per
// thread, so that only a few packets are held at any time.
OrderedWorkOptions PairWork(int asked, size_t pairs) {
  int threads = asked;
  if (threads <= 0) {
    const unsigned n = std::thread::hardware_concurrency();
    threads = n == 0 ? 1 : static_cast<int>(std::min(n, 8u));
  }
  threads = std::max(1, std::min<int>(threads, static_cast<int>(pairs)));
  return {threads, 1, threads * 4};
}

// Each primary subtitle's secondary partner (-1: none), and the pairs in primary order.
void FindPairs(const SubtitleStore& primary, const SubtitleStore& secondary, int32_t count,
               std::vector<int32_t>& partner, std::vector<std::pair<int32_t, int32_t>>& pairs) {
  partner.assign(static_cast<size_t>(count), -1);
  for (int32_t i = 0; i < count; ++i) {
    partner[static_cast<size_t>(i)] = FindSecondaryPartner(i, primary, secondary);
    if (partner[static_cast<size_t>(i)] >= 0)
      pairs.emplace_back(i, partner[static_cast<size_t>(i)]);
  }
}

// Primary subtitle i's packet exactly as it stands in the file image (what is left of it
// when the file ends inside it).
std::pair<const uint8_t*, size_t> PacketBytes(const SubtitleStore& s, int32_t i) {
  const int64_t from = s[i].packet.offset;
  const int64_t end = std::min<int64_t>(from + kPacketHeaderSize + std::max(0, s[i].packet.spuSize),
                                        static_cast<int64_t>(s.bytes.size()));
  if (from < 0 || end <= from) return {nullptr, 0};
  return {s.bytes.data() + from, static_cast<size_t>(end - from)};
}

MergedWriteResult Refused(std::string message) {
  MergedWriteResult r;
  r.outcome = MergedWriteOutcome::Refused;
  r.message = std::move(message);
  return r;
}

}  // namespace

MergedWriteResult WriteMergedStream(const SubtitleStore& primary, const SubtitleStore& secondary,
                                    const std::string& path, Interaction& ui,
                                    const MergedWriteHooks& hooks) {
  // Refused before the target is opened.
  if (std::string refusal = MergedSaveRefusal(primary, secondary); !refusal.empty())
    return Refused(std::move(refusal));
  SupFileSink file(path);
  return WriteMergedStream(primary, secondary, file, path, ui, hooks);
}

MergedWriteResult WriteMergedStream(const SubtitleStore& primary, const SubtitleStore& secondary,
                                    PacketSink& file, const std::string& path, Interaction& ui,
                                    const MergedWriteHooks& hooks) {
  if (std::string refusal = MergedSaveRefusal(primary, secondary); !refusal.empty())
    return Refused(std::move(refusal));
  MergedWriteResult result;
  result.path = path;

  auto fail = [&](const std::string& message) {
    result.message = message;
    result.outcome = MergedWriteOutcome::Failed;
    return result;
  };
  if (!file.ok()) return fail(CannotWriteMessage(result.path, file.reason()));

  BusyPointer busy(ui);  // however the run ends
  int32_t count = 0;
  while (count < primary.Count() && primary.HasEntry(count)) ++count;
  std::vector<int32_t> partner;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  FindPairs(primary, secondary, count, partner, pairs);
  OrderedWorkers<CodedPair, MergedFrame> pool(
      static_cast<int32_t>(pairs.size()), PairWork(hooks.threads, pairs.size()),
      [&](int32_t j, MergedFrame& frame, CodedPair& c) {
        c = CodePair(hooks, pairs[static_cast<size_t>(j)].first,
                     pairs[static_cast<size_t>(j)].second, frame);
      });
  int32_t j = 0;  // the next pair
  auto put = [&](const uint8_t* data, size_t size) { return size == 0 || file.Write(data, size); };
  for (int32_t i = 0; i < count; ++i) {
    if (hooks.cancelled && hooks.cancelled()) {
      file.Discard();
      result.message =
          "Writing the merged stream was cancelled; " + result.path + " was not changed.";
      result.outcome = MergedWriteOutcome::Cancelled;
      return result;
    }
    if (hooks.progress) hooks.progress(i);
    const int32_t k = partner[static_cast<size_t>(i)];
    bool written = false;
    if (k < 0) {
      // Without a partner the subtitle goes out as it came in.
      const auto [data, size] = PacketBytes(primary, i);
      written = put(data, size);
      ++result.keptAlone;
    } else {
      CodedPair& c = pool.Take(j++);
      if (!c.ok) {
        file.Discard();
        result.failedAt = i;
        return fail("Error: Subtitle " + std::to_string(i + 1) +
                    " could not be merged with secondary subtitle " + std::to_string(k + 1) +
                    "\r\n" + result.path + " was not written.");
      }
      written = put(c.packet.data(), c.packet.size());
      if (c.rowsBlanked > 0) result.blanked.push_back(i);
      std::vector<uint8_t>().swap(c.packet);  // = {} would keep the capacity
      ++result.merged;
    }
    if (!written) return fail(CannotWriteMessage(result.path, file.reason()));
    ++result.packets;
    if (k >= 0 && hooks.merged) hooks.merged(i, k);
  }
  if (const WriteOutcome written = file.Commit(); !written)
    return fail(CannotWriteMessage(result.path, written.reason));
  result.outcome = MergedWriteOutcome::Written;
  return result;
}

std::string MergedSaveRefusal(const SubtitleStore& primary, const SubtitleStore& secondary) {
  if (primary.Count() < 1) return kMsgNoPrimary;
  return secondary.Count() < 1 ? kMsgNoSecondary : "";
}

std::string EmptySecondaryMessage(const std::string& name) {
  return "Error: Secondary file " + name + " is empty: it holds no subtitle";
}

std::string SecondaryRefusal(const SubtitleStore& primary) {
  if (primary.Count() < 1) return kMsgNoPrimary;
  if (primary.stats.MultiColors || primary.stats.MultiAlphas) return kMsgPrimaryMulti;
  return {};
}

}  // namespace tivrano
