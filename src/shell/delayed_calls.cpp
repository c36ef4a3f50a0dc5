#include "shell/delayed_calls.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::shell {

namespace {

constexpr std::int64_t kNotSleeping = std::numeric_limits<std::int64_t>::max();

} // namespace

DelayedCalls::DelayedCalls(std::string thread_name)
    : name_(std::move(thread_name)), sleeping_until_ns_(kNotSleeping),
      thread_(platform::spawn_thread(name_, [this](platform::Stop) { run(); })) {}

void DelayedCalls::after(std::chrono::nanoseconds delay, std::function<void()> call,
                         std::string key) {
  const std::int64_t due = platform::clock().monotonic().count() + delay.count();
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  if (!key.empty()) std::erase_if(pending_, [&](const Pending& p) { return p.key == key; });
  pending_.push_back({due, next_order_++, std::move(key), std::move(call)});
  if (due < sleeping_until_ns_) wake_.request_stop();
  arrived_.notify_all();
}

void DelayedCalls::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pending_.clear();
    wake_.request_stop();
  }
  arrived_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void DelayedCalls::run() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (pending_.empty()) {
      arrived_.wait(lock, [&] { return stopped_ || !pending_.empty(); });
      continue;
    }
    auto next = std::ranges::min_element(pending_, [](const Pending& a, const Pending& b) {
      return a.due_ns != b.due_ns ? a.due_ns < b.due_ns : a.order < b.order;
    });
    const std::int64_t now = platform::clock().monotonic().count();
    if (next->due_ns <= now) {
      std::function<void()> call = std::move(next->call);
      pending_.erase(next);
      lock.unlock();
      try {
        call();
      } catch (const std::exception& e) {
        platform::report_escape(name_, e.what());
      } catch (...) {
        platform::report_escape(name_, "unknown exception");
      }
      lock.lock();
      continue;
    }
    const std::int64_t until = next->due_ns;
    sleeping_until_ns_ = until;
    // Both the stop and an earlier call cut the sleep short.
    wake_ = platform::Stop();
    const platform::Stop woken = wake_;
    lock.unlock();
    (void)platform::clock().sleep_unless_stopped(std::chrono::nanoseconds(until - now), woken);
    lock.lock();
    sleeping_until_ns_ = kNotSleeping;
  }
}

} // namespace qnvx::shell
