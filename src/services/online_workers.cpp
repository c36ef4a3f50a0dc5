#include "services/online_workers.h"

#include "base/seams.h"

namespace qnvx::services {

void cleanup_hosts() {
  base::note_seam("cleanup_hosts");
}
void spawn_hosts_optimizer() {
  base::note_seam("spawn_hosts_optimizer");
}
void spawn_events_feed_worker() {
  base::note_seam("spawn_events_feed_worker");
}
void spawn_update_check(platform::AppShell&) {
  base::note_seam("spawn_update_check");
}
void start_legacy_update_check(platform::AppShell&) {
  base::note_seam("start_legacy_update_check");
}

} // namespace qnvx::services
