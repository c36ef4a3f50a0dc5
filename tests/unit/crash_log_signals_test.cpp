#include <csignal>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/crash_log.h"
#include "child_process.h"
#include "fake_platform.h"
#include "platform/thread.h"

namespace qnvx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// Calls itself until the stack is gone; each frame's byte is read after the call, so no call
// can become a jump.
int overflow_the_stack(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return depth == std::numeric_limits<int>::max() ? 0 : overflow_the_stack(depth + 1) + frame[0];
}

// A crash ends the process, and the hook it meets is the process's: so each scenario runs in a
// child.
TEST(PanicHook, EscapedExceptionsTerminateAndFatalSignalsAreWrittenBeforeThePreviousHandling) {
  struct Case {
    const char* name;
    void (*crash)();
    const char* what;
    bool ends_the_process; // by the signal, or by whatever handled it before
  };
  const Case cases[] = {
      {"a thread's exception",
       [] {
         platform::spawn_thread("capture-dispatch", [](platform::Stop) {
           throw std::runtime_error("bad packet");
         }).join();
       },
       "thread: capture-dispatch\n", false},
      {"std::terminate", [] { std::thread([] { throw std::logic_error("escaped"); }).join(); },
       "what:   escaped\n", true},
      {"a fatal signal", [] { std::raise(SIGSEGV); }, "what:   fatal signal 11 (SEGV)\n", true},
      // The report is written on a stack of its own, since the thread's is used up.
      {"a stack overflow", [] { overflow_the_stack(0); }, "what:   fatal signal 11 (SEGV)\n", true},
      {"a stack overflow on a started thread",
       [] {
         platform::spawn_thread("web-bridge", [](platform::Stop) { overflow_the_stack(0); }).join();
       },
       "thread: web-bridge\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir; // outlives the child, so the log can be read after a crash
    const fs::path exe = dir / "bin" / "dps_quenvar";
    fs::create_directories(exe.parent_path());
    auto child = testing::run_in_child([&] {
      testing::FakePlatform fake;
      fake.paths.exe = exe;
      const base::PanicHook hook;
      c.crash();
      return 0;
    });
    EXPECT_EQ(child.exit_code != 0, c.ends_the_process) << child.output;
    EXPECT_NE(read_file(exe.parent_path() / "crash.log").find(c.what), std::string::npos);
    if (!c.ends_the_process) {
      EXPECT_NE(child.output.find("thread 'capture-dispatch' ended by an exception: bad packet"),
                std::string::npos)
          << "the previous handler still runs";
    }
  }
}

} // namespace
} // namespace qnvx::app
