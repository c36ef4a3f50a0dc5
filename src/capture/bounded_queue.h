// bounded_queue.h - a queue from threads that must never wait to one thread that drains it.
//
// A full queue refuses the new item at once, so the sender never waits; the consumer waits
// for items, with a time-out when it must notice a stop, or takes what is there without
// waiting (a time-out of 0). Closing the queue (when its consumer stops) wakes the consumer
// at once and refuses every later item, until a consumer that starts again reopens it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace qnvx::capture {

template <class T> class BoundedQueue {
public:
  // No capacity: unbounded.
  explicit BoundedQueue(std::optional<std::size_t> capacity) : capacity_(capacity) {}

  // Appends the item; false (the item is discarded) when the queue is full or closed.
  // Never waits.
  bool try_send(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || (capacity_ && items_.size() >= *capacity_)) return false;
      items_.push_back(std::move(item));
    }
    not_empty_.notify_one();
    return true;
  }

  // The oldest item; waits for one, without a time-out for as long as it takes, with one
  // up to that long (real time: this bounds a blocked wait, it times no rule). None on
  // time-out, or when the queue is closed and empty.
  std::optional<T> recv_timeout(std::optional<std::chrono::nanoseconds> timeout) {
    std::unique_lock lock(mutex_);
    if (!wait_for_items(lock, timeout) || items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Every item waiting, oldest first, taken at once: a consumer that drains a burst pays for
  // the lock once rather than once per item. Waits as `recv_timeout` does; empty on time-out,
  // or when the queue is closed and empty.
  std::deque<T> recv_all(std::optional<std::chrono::nanoseconds> timeout) {
    std::unique_lock lock(mutex_);
    std::deque<T> all;
    if (!wait_for_items(lock, timeout)) return all;
    all.swap(items_);
    return all;
  }

  std::size_t depth() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    not_empty_.notify_all();
  }

  void reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
  }

private:
  // False on time-out; true once there are items or the queue is closed.
  bool wait_for_items(std::unique_lock<std::mutex>& lock,
                      std::optional<std::chrono::nanoseconds> timeout) {
    auto ready = [this] { return !items_.empty() || closed_; };
    if (!timeout) {
      not_empty_.wait(lock, ready);
      return true;
    }
    return not_empty_.wait_for(lock, *timeout, ready);
  }

  const std::optional<std::size_t> capacity_;
  mutable std::mutex mutex_;
  std::deque<T> items_;
  bool closed_ = false;
  std::condition_variable not_empty_;
};

} // namespace qnvx::capture
