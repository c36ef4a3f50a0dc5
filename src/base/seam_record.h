// seam_record.h - the calls that reach a seam whose subsystem is not built yet.
//
// Such a seam does the least that works: it keeps what it was called with, so tests can
// read it. A record keeps at most `capacity` calls since it was last taken and drops the
// rest, so that a long run neither grows without bound nor slows down: a full record costs
// a call one relaxed load (the sense seam is called for every message of the game stream).
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace qnvx::base {

template <class Call> class SeamRecord {
public:
  explicit SeamRecord(std::size_t capacity) : capacity_(capacity) {}

  // Keeps the call `make` builds while there is room.
  template <class Make> void add(Make&& make) {
    if (kept_.load(std::memory_order_relaxed) >= capacity_) return;
    keep(make);
  }
  // The calls kept, oldest first; the record starts keeping afresh.
  std::vector<Call> take() {
    std::lock_guard lock(mutex_);
    kept_.store(0, std::memory_order_relaxed);
    return std::exchange(kept_calls_, {});
  }

private:
  // Out of line, so that the caller of a full record saves no registers for it.
  template <class Make> [[gnu::noinline]] void keep(Make& make) {
    std::lock_guard lock(mutex_);
    if (kept_calls_.size() >= capacity_) return;
    kept_calls_.push_back(make());
    kept_.store(kept_calls_.size(), std::memory_order_relaxed);
  }

  const std::size_t capacity_;
  std::atomic<std::size_t> kept_{0};
  std::mutex mutex_;
  std::vector<Call> kept_calls_;
};

} // namespace qnvx::base
