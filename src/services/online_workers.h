// online_workers.h - the online services' workers that start-up starts, and the hosts-file
// clean-up of the command line.
#pragma once

#include "platform/app_shell.h"

namespace qnvx::services {

// Removes the program's block from the system hosts file.
void cleanup_hosts();
void spawn_hosts_optimizer();
void spawn_events_feed_worker();
void spawn_update_check(platform::AppShell& shell);
// Starts the legacy version check unless the updater's check has already answered.
void start_legacy_update_check(platform::AppShell& shell);

} // namespace qnvx::services
