// Posting to the application event channel: the cost a hot path pays per job, with one
// producer and with eight at once.

#include <benchmark/benchmark.h>

#include "app/ui_job_performer.h"
#include "base/ui_jobs.h"
#include "platform/headless_shell.h"

namespace {

void start_worker_once() {
  static qnvx::platform::HeadlessShell shell({});
  qnvx::app::start_ui_jobs(shell);
}

// A job that the worker drops at once (no meter engine), so the queue drains fast.
void BM_PostUiJob(benchmark::State& state) {
  start_worker_once();
  for (auto _ : state)
    qnvx::base::post_ui_job(qnvx::base::ZoneReset{});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostUiJob)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
