#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/crash_line.h"
#include "platform/thread.h"

namespace qnvx::platform {

void keep_from_child_processes(std::intptr_t descriptor) {
  const int fd = static_cast<int>(descriptor);
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

std::optional<ProcessMemory> process_memory() {
  std::ifstream in("/proc/self/status");
  if (!in) return std::nullopt;
  std::uint64_t rss = 0, hwm = 0, anon = 0, swap = 0;
  int found = 0;
  for (std::string line; std::getline(in, line);) {
    auto kib = [&](std::string_view key, std::uint64_t& out) {
      if (!line.starts_with(key)) return;
      out = std::stoull(line.substr(key.size())) * 1024;
      ++found;
    };
    kib("VmRSS:", rss);
    kib("VmHWM:", hwm);
    kib("RssAnon:", anon);
    kib("VmSwap:", swap);
  }
  if (found < 3) return std::nullopt;
  return ProcessMemory{rss, hwm, anon + swap};
}

std::expected<std::vector<std::string>, std::string> process_command_lines() {
  return process_command_lines_in("/proc");
}

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Room for the report: its text, the backtrace and the unwinder that takes it.
constexpr std::size_t kSignalStackBytes = 64u << 10;
constexpr std::size_t kMaxFiles = 4;
char report_files[kMaxFiles][4096];
std::size_t report_file_count = 0;
struct sigaction previous_actions[std::size(kSignals)];

void write_all(int fd, const char* data, std::size_t size) {
  while (size) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  char thread[17] = {};
  prctl(PR_GET_NAME, thread, 0, 0, 0);
  CrashLine head;
  head.add("===== PANIC @ unix ");
  head.add_number(static_cast<unsigned long long>(std::max<time_t>(time(nullptr), 0)));
  head.add(" =====\nthread: ");
  head.add(thread[0] ? thread : "<unnamed>");
  head.add("\nwhere:  address 0x");
  head.add_number(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
  head.add("\nwhat:   fatal signal ");
  head.add_number(static_cast<unsigned long long>(signal));
  head.add(" (");
  head.add(sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
  head.add(")\nbacktrace:\n");
  void* frames[64];
  const int depth = backtrace(frames, 64);
  for (std::size_t i = 0; i < report_file_count; ++i) {
    int fd = ::open(report_files[i], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    write_all(fd, head.buf, head.len);
    backtrace_symbols_fd(frames, depth, fd);
    write_all(fd, "\n\n", 2);
    ::close(fd);
  }
  // Hand the signal on to whatever handled it before (by default: end the process).
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == signal) sigaction(signal, &previous_actions[i], nullptr);
  raise(signal);
}

// The calling thread's signal stack, taken off again before it is freed with the thread.
struct SignalStack {
  std::unique_ptr<char[]> bytes;

  SignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    bytes = std::make_unique_for_overwrite<char[]>(kSignalStackBytes);
    stack_t stack{};
    stack.ss_sp = bytes.get();
    stack.ss_size = kSignalStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) bytes.reset();
  }
  ~SignalStack() {
    if (!bytes) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;
};

} // namespace

void use_fatal_signal_stack() {
  thread_local const SignalStack stack;
}

void report_fatal_signals_to(std::vector<std::filesystem::path> files) {
  use_fatal_signal_stack();
  report_file_count = 0;
  for (const auto& f : files) {
    const std::string path = f.string();
    if (report_file_count == kMaxFiles || path.size() >= sizeof report_files[0]) continue;
    std::memcpy(report_files[report_file_count++], path.c_str(), path.size() + 1);
  }
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  void* warm[1];
  backtrace(warm, 1); // loads the unwinder now, not inside the handler
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &action, &previous_actions[i]);
}

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous_stop_actions[std::size(kStopSignals)];
// The handler writes a note to this pipe and the watch reads it. It is made once and never
// closed, so that a handler still running while a StopSignals goes writes to no other file.
int stop_pipe[2] = {-1, -1};
constexpr char kSignalNote = 1;
constexpr char kWakeNote = 0; // the watch's own stop

void write_note(char note) {
  const int saved = errno;
  // The write end never blocks: a full pipe holds notes enough.
  [[maybe_unused]] const ssize_t n = ::write(stop_pipe[1], &note, 1);
  errno = saved;
}

void on_stop_signal(int) {
  write_note(kSignalNote);
}

bool stop_pipe_open() {
  static const bool open = ::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
  return open;
}

} // namespace

StopSignals::StopSignals() {
  if (!stop_pipe_open()) return; // the signals keep ending the process
  char stale[64];
  while (::read(stop_pipe[0], stale, sizeof stale) > 0) {
  }
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &action, &previous_stop_actions[i]);
}

StopSignals::~StopSignals() {
  if (!stop_pipe_open()) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &previous_stop_actions[i], nullptr);
}

StoppableThread StopSignals::watch(std::function<void()> on_signal) const {
  return spawn_thread("stop-signals", [on_signal = std::move(on_signal)](Stop stop) {
    if (!stop_pipe_open()) return;
    const StopCallback wake(stop, [] { write_note(kWakeNote); });
    while (!stop.stop_requested()) {
      pollfd readable{stop_pipe[0], POLLIN, 0};
      if (::poll(&readable, 1, -1) <= 0) continue; // interrupted
      char notes[64];
      const ssize_t n = ::read(stop_pipe[0], notes, sizeof notes);
      for (ssize_t i = 0; i < n && !stop.stop_requested(); ++i)
        if (notes[i] == kSignalNote) on_signal();
    }
  });
}

} // namespace qnvx::platform
