// thread_naming.h - how the system takes a thread's name (thread.h's system_thread_name says
// which name it keeps).
#pragma once

#include <string>

#include <pthread.h>

namespace qnvx::platform {

// Gives `thread` the name `system_name`, already cut by system_thread_name.
void set_system_thread_name(pthread_t thread, const std::string& system_name);

} // namespace qnvx::platform
