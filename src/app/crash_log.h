// crash_log.h - the panic hook, the crash-log self-test and the memory watch.
#pragma once

#include <string_view>

namespace qnvx::app {

// Appends `text` unchanged (the caller ends it with a line feed) to every crash.log target.
// Any thread may call it; it never fails toward its caller.
void append_crash_log(std::string_view text);

// Installs the panic hook in place of the current one, which it calls after its own work.
void install_panic_hook();
// Arms the QNVX_TEST_PANIC self-test.
void start_crash_self_test();
// Starts the thread "memwatch".
void start_memwatch();
// Starts a new section of memwatch.log (when debug mode is switched on).
void write_memwatch_header();

} // namespace qnvx::app
