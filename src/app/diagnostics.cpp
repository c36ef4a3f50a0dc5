#include "app/diagnostics.h"

#include <atomic>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "app/settings_files.h"
#include "app/startup.h"
#include "base/civil_time.h"
#include "base/debug_log.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::app {

namespace fs = std::filesystem;

namespace {

std::uint64_t unix_seconds_now() {
  return platform::clock().wall_ms() / 1000;
}

std::atomic<std::int64_t> memwatch_start_ns{-1}; // MEMWATCH_CLOCK; -1 until a memwatch starts

std::uint64_t memwatch_uptime() {
  const std::int64_t start = memwatch_start_ns.load();
  if (start < 0) return 0;
  const auto now = platform::clock().monotonic().count();
  return static_cast<std::uint64_t>((now - start) / 1'000'000'000);
}

std::string memwatch_header() {
  return fmt::format("# memwatch v2 — 内存看门狗（每 {}s 一行；uptime_s=运行秒数, "
                     "working_mb=物理内存, peak_mb=峰值物理内存, private_mb=私有提交; build={}）\n",
                     kMemwatchIntervalSeconds, BUILD_VERSION);
}

} // namespace

void append_memwatch_log(std::string_view text) {
  std::vector<fs::path> targets;
  if (auto dir = base::executable_dir()) targets.push_back(*dir / "memwatch.log");
  targets.push_back(base::config_dir() / "memwatch.log");
  if (base::DEBUG_MODE) {
    if (auto extra = base::debug_log_writer().extra_log_dir())
      targets.push_back(*extra / "memwatch.log");
  }
  for (const auto& file : targets)
    base::append_capped_log(file, text, kMemwatchLogCap);
}

platform::StoppableThread start_crash_self_test() {
  if (platform::env().get("QNVX_TEST_PANIC") != "1") return {};
  return platform::spawn_thread("", [](platform::Stop stop) {
    if (!platform::clock().sleep_unless_stopped(std::chrono::seconds(4), stop)) return;
    throw std::runtime_error("QNVX_TEST_PANIC: deliberate diagnostic panic (crash.log self-test)");
  });
}

std::string utc8_timestamp(std::uint64_t unix_seconds) {
  const base::CivilTime t = base::civil_time(unix_seconds + 28'800);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

std::string memwatch_line(std::uint64_t uptime_seconds) {
  const std::string stamp = utc8_timestamp(unix_seconds_now());
  auto memory = platform::process_memory();
  if (!memory) return fmt::format("[{}] uptime_s={} memory_unavailable\n", stamp, uptime_seconds);
  return fmt::format("[{}] uptime_s={} working_mb={} peak_mb={} private_mb={}\n", stamp,
                     uptime_seconds, memory->working_bytes >> 20, memory->peak_bytes >> 20,
                     memory->private_bytes >> 20);
}

void write_memwatch_header() {
  append_memwatch_log(memwatch_header() + memwatch_line(memwatch_uptime()));
}

platform::StoppableThread start_memwatch() {
  return platform::spawn_thread("memwatch", [](platform::Stop stop) {
    memwatch_start_ns.store(platform::clock().monotonic().count());
    append_memwatch_log(memwatch_header() + memwatch_line(0));
    while (platform::clock().sleep_unless_stopped(std::chrono::seconds(kMemwatchIntervalSeconds),
                                                  stop))
      append_memwatch_log(memwatch_line(memwatch_uptime()));
    memwatch_start_ns.store(-1);
  });
}

} // namespace qnvx::app
