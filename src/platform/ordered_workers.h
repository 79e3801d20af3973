#pragma once
// Items produced in parallel and taken in order: the merges code their packets and the export
// writes its pictures on worker threads, while one caller writes or counts them in order.
// Workers claim chunks of items in order and run at most a window of chunks ahead of the
// taker, which bounds what is held at once however slow the taker is; a taker that finds its
// chunk unclaimed produces it itself rather than sleep. Threads meet once per chunk and wake
// one another only when the other side waits: a wake-up costs more than a small item. No Qt.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tivrano {

struct OrderedWorkOptions {
  int threads = 1;     // worker threads besides the taker (0: the taker does all)
  int32_t chunk = 1;   // items claimed at once
  int32_t window = 8;  // chunks that may be produced ahead of the one being taken
};

// Result is what one item comes to; Scratch is each thread's own reusable state (buffers).
template <typename Result, typename Scratch>
class OrderedWorkers {
 public:
  // Produces item i into out, on any thread, with that thread's scratch. out is a
  // default-constructed or a moved-from Result of an earlier item.
  using Produce = std::function<void(int32_t i, Scratch& scratch, Result& out)>;

  OrderedWorkers(int32_t count, const OrderedWorkOptions& options, Produce produce)
      : produce_(std::move(produce)),
        count_(std::max(count, 0)),
        chunk_(std::max(options.chunk, 1)),
        chunks_((count_ + chunk_ - 1) / chunk_),
        window_(std::max(options.window, 1)),
        results_(static_cast<size_t>(window_) * chunk_),
        done_(static_cast<size_t>(window_), 0) {
    const int32_t n = std::min<int32_t>(std::max(options.threads, 0), chunks_);
    for (int32_t t = 0; t < n; ++t) workers_.emplace_back([this] { Work(); });
  }

  ~OrderedWorkers() { Finish(); }

  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  // Item i once it is produced. Items are taken in order, 0 first, each once; the reference
  // holds until an item of a later chunk is taken.
  Result& Take(int32_t i) {
    const int32_t c = i / chunk_;
    if (c != taking_) {
      if (taking_ >= 0) Release(taking_);
      taking_ = c;
      WaitFor(c);
    }
    return results_[static_cast<size_t>(c % window_) * chunk_ + static_cast<size_t>(i % chunk_)];
  }

  // No further chunk is claimed; workers stop after the one they are producing.
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
  }

  // Cancel, and back once every worker has stopped: what they wrote is then all there.
  void Finish() {
    Cancel();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

 private:
  void ProduceChunk(int32_t c, Scratch& scratch) {
    const size_t slot = static_cast<size_t>(c % window_);
    const int32_t to = std::min(count_, (c + 1) * chunk_);
    for (int32_t i = c * chunk_; i < to; ++i)
      produce_(i, scratch, results_[slot * chunk_ + static_cast<size_t>(i - c * chunk_)]);
  }

  void Work() {
    Scratch scratch;
    for (;;) {
      int32_t c = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!HasRoom()) {
          ++idle_;
          room_.wait(lock, [&] { return HasRoom(); });
          --idle_;
        }
        if (stopping_ || next_ >= chunks_) return;
        c = next_++;
      }
      ProduceChunk(c, scratch);
      std::lock_guard<std::mutex> lock(mutex_);
      done_[static_cast<size_t>(c % window_)] = 1;
      if (takerWaits_ == c) ready_.notify_one();
    }
  }

  bool HasRoom() const { return stopping_ || next_ >= chunks_ || next_ < released_ + window_; }

  void WaitFor(int32_t c) {
    const size_t slot = static_cast<size_t>(c % window_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_[slot] && next_ == c) {
      ++next_;
      lock.unlock();
      ProduceChunk(c, scratch_);
      lock.lock();
      done_[slot] = 1;
    }
    if (!done_[slot]) {
      takerWaits_ = c;
      ready_.wait(lock, [&] { return done_[slot] != 0; });
      takerWaits_ = -1;
    }
  }

  void Release(int32_t c) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[static_cast<size_t>(c % window_)] = 0;
      released_ = c + 1;
      // Idle workers are woken once there is room for a few chunks, not for every one.
      wake = idle_ > 0 && next_ + std::max(window_ / 2, 1) <= released_ + window_;
    }
    if (wake) room_.notify_all();
  }

  const Produce produce_;
  const int32_t count_, chunk_, chunks_, window_;
  std::vector<Result> results_;  // window_ slots of chunk_ items
  std::vector<char> done_;       // per slot: its chunk is produced
  Scratch scratch_;              // the taker's own
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  int32_t next_ = 0;         // the next chunk to claim
  int32_t released_ = 0;     // chunks the taker is through with
  int32_t taking_ = -1;      // the chunk the taker holds
  int32_t takerWaits_ = -1;  // the chunk the taker sleeps for
  int idle_ = 0;             // workers asleep until there is room
  bool stopping_ = false;
};

}  // namespace tivrano
