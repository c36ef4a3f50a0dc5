#include "platform/thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

#include <pthread.h>

#include "platform/process.h"
#include "platform/thread_naming.h"

namespace qnvx::platform {
namespace {

void write_to_stderr(std::string_view thread_name, std::string_view what) {
  std::fprintf(stderr, "thread '%.*s' ended by an exception: %.*s\n",
               static_cast<int>(thread_name.size()), thread_name.data(),
               static_cast<int>(what.size()), what.data());
}

std::atomic<EscapeHandler> escape_handler{&write_to_stderr};

} // namespace

EscapeHandler set_escape_handler(EscapeHandler handler) {
  return escape_handler.exchange(handler ? handler : &write_to_stderr);
}

void report_escape(std::string_view thread_name, std::string_view what) {
  escape_handler.load()(thread_name, what);
}

StoppableThread spawn_thread(std::string name, std::function<void(Stop)> body) {
  const std::string system_name = system_thread_name(name);
  StoppableThread started;
  started.thread_ =
      std::thread([name = std::move(name), body = std::move(body), stop = started.stop_] {
        if (!name.empty()) set_system_thread_name(pthread_self(), system_thread_name(name));
        use_fatal_signal_stack();
        try {
          body(stop);
        } catch (const std::exception& e) {
          report_escape(name, e.what());
        } catch (...) {
          report_escape(name, "unknown exception");
        }
      });
  // Named from here as well, so that the name stands once this returns, before the thread has
  // run (a thread that has already ended is gone by then, and the call fails harmlessly).
  if (!system_name.empty()) set_system_thread_name(started.thread_.native_handle(), system_name);
  return started;
}

std::expected<void, std::string> start_detached(std::string name, std::function<void()> body) {
  try {
    spawn_thread(std::move(name), [body = std::move(body)](Stop) { body(); }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

std::expected<void, ThreadFailure> run_on_new_stack(std::size_t stack_bytes,
                                                    std::function<void()> body) {
  struct Run {
    std::function<void()> body;
    std::optional<std::string> escaped;
  } run{std::move(body), std::nullopt};
  auto entry = [](void* arg) -> void* {
    auto* r = static_cast<Run*>(arg);
    use_fatal_signal_stack();
    try {
      r->body();
    } catch (const std::exception& e) {
      r->escaped = e.what();
    } catch (...) {
      r->escaped = "unknown exception";
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, entry, &run);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return std::unexpected(ThreadFailure{ThreadFailure::Kind::not_created, std::strerror(rc)});
  pthread_join(thread, nullptr);
  if (run.escaped)
    return std::unexpected(ThreadFailure{ThreadFailure::Kind::escaped, *run.escaped});
  return {};
}

} // namespace qnvx::platform
