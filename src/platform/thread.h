// thread.h - starting threads that carry a name and never let an exception escape.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/stop.h"

namespace qnvx::platform {

// Called with the thread's full name and the exception's text when a body throws.
using EscapeHandler = void (*)(std::string_view thread_name, std::string_view what);

// Sets the handler for exceptions that escape thread bodies (the crash log installs one);
// the default writes one line to standard error. Returns the previous handler.
EscapeHandler set_escape_handler(EscapeHandler handler);

// Hands an exception that escaped some work to the escape handler.
void report_escape(std::string_view thread_name, std::string_view what);

// A thread with a stop of its own, which its body is handed; it asks for the stop and joins
// the thread when it goes (or another takes its place), as std::jthread does, but sleeps on
// the platform's stop.
class StoppableThread {
public:
  StoppableThread() = default;
  StoppableThread(StoppableThread&&) noexcept = default;
  StoppableThread& operator=(StoppableThread&& other) noexcept {
    if (this != &other) {
      stop_and_join();
      thread_ = std::move(other.thread_);
      stop_ = std::move(other.stop_);
    }
    return *this;
  }
  ~StoppableThread() { stop_and_join(); }

  void request_stop() { stop_.request_stop(); }
  const Stop& stop() const { return stop_; }
  bool joinable() const { return thread_.joinable(); }
  void join() { thread_.join(); }
  void detach() { thread_.detach(); }
  std::thread::id get_id() const { return thread_.get_id(); }

private:
  friend StoppableThread spawn_thread(std::string name, std::function<void(Stop)> body);
  void stop_and_join() {
    if (!thread_.joinable()) return;
    stop_.request_stop();
    thread_.join();
  }
  Stop stop_;
  std::thread thread_;
};

// Starts a thread named `name` (cut to what the system allows: 15 bytes on Linux, at a
// character boundary; an empty name leaves the thread unnamed), named by the time this
// returns. An exception escaping `body` goes to the escape handler and ends only this thread.
StoppableThread spawn_thread(std::string name, std::function<void(Stop)> body);

// Starts a detached thread as spawn_thread does; fails with the system's reason when the
// thread cannot be created.
std::expected<void, std::string> start_detached(std::string name, std::function<void()> body);

struct ThreadFailure {
  enum class Kind { not_created, escaped } kind;
  std::string what;
};

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. Fails
// when the thread cannot be created or an exception escapes the body.
std::expected<void, ThreadFailure> run_on_new_stack(std::size_t stack_bytes,
                                                    std::function<void()> body);

// The system's name of the calling thread.
std::string current_thread_name();

// The name the system holds for `name` (the cut form).
std::string system_thread_name(std::string_view name);

// The system's names of the threads of this process that run now (tests count them).
std::vector<std::string> process_thread_names();

} // namespace qnvx::platform
