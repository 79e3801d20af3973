#include "edit/merged_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "edit/partner.h"
#include "edit/sup_writer.h"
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

// Composes and codes the pairs on worker threads, ahead of the writer by at most `window`
// pairs, so that only a few packets are held at any time. The writer codes a pair itself
// when no worker has taken it yet, rather than sleep until one does.
class PairPool {
 public:
  struct Coded {
    std::vector<uint8_t> packet;
    int rowsBlanked = 0;
    bool ok = false;
    bool done = false;
  };

  PairPool(const std::vector<std::pair<int32_t, int32_t>>& pairs, const MergedWriteHooks& hooks,
           int threads)
      : pairs_(pairs), hooks_(hooks), coded_(pairs.size()) {
    const int n = std::max(1, std::min<int>(threads, static_cast<int>(pairs.size())));
    window_ = static_cast<size_t>(n) * 4;
    if (pairs.empty()) return;
    for (int t = 0; t < n; ++t) workers_.emplace_back([this] { Work(); });
  }

  ~PairPool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    more_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  PairPool(const PairPool&) = delete;
  PairPool& operator=(const PairPool&) = delete;

  // Pair j once it is coded; valid until Release(j).
  const Coded& Wait(size_t j) {
    std::unique_lock<std::mutex> lock(m_);
    if (!coded_[j].done && next_ == j) {
      ++next_;
      lock.unlock();
      Coded c = Code(j, frame_);
      lock.lock();
      c.done = true;
      coded_[j] = std::move(c);
    }
    if (!coded_[j].done) {
      waitingFor_ = j;
      done_.wait(lock, [&] { return coded_[j].done; });
      waitingFor_ = SIZE_MAX;
    }
    return coded_[j];
  }

  // Pair j is written: its packet goes, and the workers may run one pair further.
  void Release(size_t j) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(m_);
      std::vector<uint8_t>().swap(coded_[j].packet);  // = {} would keep the capacity
      released_ = j + 1;
      // Wakes are what a run of small pairs costs most: an idle worker is woken once there
      // is room for a few pairs, not for every one.
      wake = idle_ > 0 && next_ + window_ / 2 <= released_ + window_;
    }
    if (wake) more_.notify_one();
  }

 private:
  void Work() {
    MergedFrame frame;  // this thread's buffers, reused from pair to pair
    for (;;) {
      size_t j = 0;
      {
        std::unique_lock<std::mutex> lock(m_);
        ++idle_;
        more_.wait(lock,
                   [&] { return stop_ || next_ >= pairs_.size() || next_ < released_ + window_; });
        --idle_;
        if (stop_ || next_ >= pairs_.size()) return;
        j = next_++;
      }
      Coded c = Code(j, frame);
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(m_);
        c.done = true;
        coded_[j] = std::move(c);
        wake = waitingFor_ == j;
      }
      if (wake) done_.notify_one();
    }
  }

  Coded Code(size_t j, MergedFrame& frame) const {
    Coded c;
    try {
      if (hooks_.compose && hooks_.compose(pairs_[j].first, pairs_[j].second, frame)) {
        const EncodeResult r = EncodeSubtitlePacket(frame.start, frame.controls, frame.colors,
                                                    frame.picture, c.packet);
        c.ok = r.ok;
        c.rowsBlanked = r.rowsBlanked;
      }
    } catch (const std::exception&) {  // out of memory for a hostile picture: this pair fails
      c = Coded{};
    }
    return c;
  }

  const std::vector<std::pair<int32_t, int32_t>>& pairs_;
  const MergedWriteHooks& hooks_;
  MergedFrame frame_;  // the writer's own, for the pairs it codes itself
  std::vector<Coded> coded_;
  std::vector<std::thread> workers_;
  std::mutex m_;
  std::condition_variable more_, done_;
  size_t next_ = 0, released_ = 0, window_ = 0;
  size_t waitingFor_ = SIZE_MAX;  // the pair the writer waits for
  int idle_ = 0;                  // workers waiting for room
  bool stop_ = false;
};

int WorkerThreads(int asked) {
  if (asked > 0) return asked;
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(std::min(n, 8u));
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

}  // namespace

MergedWriteResult WriteMergedStream(const SubtitleStore& primary, const SecondaryStore& secondary,
                                    const std::string& sourceName, const std::string& programFolder,
                                    Interaction& ui, const MergedWriteHooks& hooks) {
  MergedWriteResult result;
  if (primary.Count() < 1 || secondary.Count() < 1) {
    result.message = primary.Count() < 1 ? kMsgNoPrimary : kMsgNoSecondary;
    result.outcome = MergedWriteOutcome::Refused;
    return result;
  }
  const OutputProposal p = ProposeOutputName(sourceName, programFolder);
  result.path = ui.ShowSaveDialog(p.folder, p.proposal, kSupFilterDescription, kSupFilterPattern);
  if (result.path.empty()) return result;
  // The packets go to a temporary file beside the target; the target is replaced by it only
  // at commit, so a run that stops early leaves an existing file as it was.
  SupFileSink file(result.path);
  return WriteMergedStream(primary, secondary, file, result.path, ui, hooks);
}

MergedWriteResult WriteMergedStream(const SubtitleStore& primary, const SecondaryStore& secondary,
                                    PacketSink& file, const std::string& path, Interaction& ui,
                                    const MergedWriteHooks& hooks) {
  MergedWriteResult result;
  if (primary.Count() < 1 || secondary.Count() < 1) {
    result.message = primary.Count() < 1 ? kMsgNoPrimary : kMsgNoSecondary;
    result.outcome = MergedWriteOutcome::Refused;
    return result;
  }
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
  std::vector<int32_t> partner(static_cast<size_t>(count));
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < count; ++i) {
    partner[static_cast<size_t>(i)] = FindSecondaryPartner(i, primary, secondary);
    if (partner[static_cast<size_t>(i)] >= 0)
      pairs.emplace_back(i, partner[static_cast<size_t>(i)]);
  }
  PairPool pool(pairs, hooks, WorkerThreads(hooks.threads));
  size_t j = 0;  // the next pair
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
      const PairPool::Coded& c = pool.Wait(j);
      if (!c.ok) {
        file.Discard();
        result.failedAt = i;
        return fail("Error: Subtitle " + std::to_string(i + 1) +
                    " could not be merged with secondary subtitle " + std::to_string(k + 1) +
                    "\r\n" + result.path + " was not written.");
      }
      written = put(c.packet.data(), c.packet.size());
      if (c.rowsBlanked > 0) result.blanked.push_back(i);
      pool.Release(j++);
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

std::string SecondaryRefusal(const SubtitleStore& primary) {
  if (primary.Count() < 1) return kMsgNoPrimary;
  if (primary.stats.MultiColors || primary.stats.MultiAlphas) return kMsgPrimaryMulti;
  return {};
}

}  // namespace tivrano
