// gtk_main_loop.h - the GTK main thread as the other threads reach it.
//
// post() queues work for the loop (g_idle_add_full with a closure it owns); call() runs
// work there and waits for its result, or runs it at once on the main thread itself. Once
// the loop has ended nothing more is queued: post() gives false and call() its fallback.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace qnvx::platform {

class MainLoop {
public:
  // The calling thread becomes the main thread.
  MainLoop() : main_(std::this_thread::get_id()) {}

  // The error of a call that came after the loop ended.
  static std::string ended_error() { return "the window host has ended"; }

  bool is_main_thread() const { return std::this_thread::get_id() == main_; }
  bool post(std::function<void()> work) const;
  // Marks the loop ended, then runs what was queued before, so that no caller waits forever.
  void end();

  template <typename F, typename R = std::invoke_result_t<F&>>
  R call(F&& work, std::type_identity_t<R> when_ended) const {
    if (is_main_thread()) return work();
    auto promise = std::make_shared<std::promise<R>>();
    auto answer = promise->get_future();
    if (!post([promise, &work] { promise->set_value(work()); })) return when_ended;
    return answer.get();
  }
  // For work without a result: false when the loop had ended.
  template <typename F> bool run(F&& work) const {
    return call([&] { return work(), true; }, false);
  }

private:
  const std::thread::id main_;
  mutable std::mutex mutex_;
  bool ended_ = false;
};

} // namespace qnvx::platform
