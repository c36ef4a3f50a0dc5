// running_capture.h - how the rest of the program reaches the running capture's parts.
//
// The capture session (capture_supervisor.h) owns its capture store, its decoding
// diagnostics, its latency measurement and its health cache; while it lives it publishes
// each of them here, and the meter's counters, ping and self-recovery and the app's commands
// read them through running<T>(). Nothing owns state here: a slot only names the part of the
// session that runs, and is empty while none does. Published<T> publishes a part for its
// own life; when it goes, the latest publication still alive takes its place (a test
// publishes parts of its own the same way).
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qnvx::capture {

namespace running_detail {

template <class T> struct Slot {
  std::mutex mutex; // over the publications; reading takes the atomic alone
  std::vector<std::shared_ptr<T>> publications; // oldest first; the last one is running
  std::atomic<std::shared_ptr<T>> part;
};

template <class T> Slot<T>& slot() {
  static Slot<T> one;
  return one;
}

} // namespace running_detail

// The part of the running capture of type T; null while no capture publishes one.
template <class T> std::shared_ptr<T> running() {
  return running_detail::slot<T>().part.load();
}

// Publishes `part` as the running capture's for the life of the object; when it goes, the
// newest publication that is still alive is the running one again.
template <class T> class Published {
public:
  explicit Published(std::shared_ptr<T> part) : part_(std::move(part)) {
    auto& slot = running_detail::slot<T>();
    std::lock_guard lock(slot.mutex);
    slot.publications.push_back(part_);
    slot.part.store(part_);
  }
  ~Published() {
    auto& slot = running_detail::slot<T>();
    std::lock_guard lock(slot.mutex);
    auto& all = slot.publications;
    if (auto mine = std::ranges::find(all, part_); mine != all.end()) all.erase(mine);
    slot.part.store(all.empty() ? nullptr : all.back());
  }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const std::shared_ptr<T>& part() const { return part_; }

private:
  std::shared_ptr<T> part_;
};

} // namespace qnvx::capture
