#include "base/ui_jobs.h"

#include <mutex>
#include <thread>

#include "base/debug_log.h"
#include "base/mpsc_channel.h"
#include "platform/thread.h"

namespace qnvx::base {
namespace {

using platform::AppShell;

using JobChannel = MpscChannel<UiJob>;

std::atomic<AppShell*> APP_HANDLE{nullptr};
// Held while a job uses the shell, so that the shell can be let go of between two jobs.
std::mutex SHELL_IN_USE;
std::atomic<JobChannel*> UI_JOBS{nullptr};
std::atomic<UiJobPerformer> PERFORMER{nullptr};

// The one channel, and its worker while one runs; guarded by WORKER_MUTEX. Both are left to
// the end of the process: a producer may still hold the channel just after the worker
// stopped, and a worker no one stopped is not to be joined by a static destructor while its
// job may wait on a main loop that has ended.
std::mutex WORKER_MUTEX;
JobChannel* CHANNEL = nullptr;
platform::StoppableThread& worker_thread() {
  static auto* thread = new platform::StoppableThread();
  return *thread;
}

constexpr std::size_t kKeptPayloadBytes = std::size_t{1} << 20;
std::mutex KEPT_PAYLOAD_MUTEX;
std::string KEPT_PAYLOAD; // guarded by KEPT_PAYLOAD_MUTEX

// Whatever became of the job, a large payload's memory may serve the next one.
void keep_payload_buffer(UiJob& job) {
  auto* emit = std::get_if<EmitJsonText>(&job);
  if (!emit || emit->json.capacity() < kKeptPayloadBytes) return;
  std::lock_guard lock(KEPT_PAYLOAD_MUTEX);
  if (emit->json.capacity() > KEPT_PAYLOAD.capacity()) std::swap(KEPT_PAYLOAD, emit->json);
}

void perform_job(UiJob& job) {
  std::lock_guard in_use(SHELL_IN_USE);
  AppShell* shell = APP_HANDLE.load();
  UiJobPerformer perform = PERFORMER.load();
  if (!shell || !perform) return;
  try {
    perform(*shell, job);
  } catch (const std::exception& e) {
    platform::report_escape("ui-job-worker", e.what());
  }
}

void ui_job_worker(JobChannel& channel) {
  while (std::optional<UiJob> next = channel.pop()) {
    perform_job(*next);
    keep_payload_buffer(*next);
  }
}

} // namespace

void post_ui_job(UiJob job) {
  if (JobChannel* channel = UI_JOBS.load(std::memory_order_acquire)) {
    channel->push(std::move(job));
  } else {
    keep_payload_buffer(job);
  }
}

std::string kept_payload_buffer(std::size_t bytes) {
  std::string out;
  std::lock_guard lock(KEPT_PAYLOAD_MUTEX);
  if (KEPT_PAYLOAD.capacity() <= 2 * bytes) {
    std::swap(out, KEPT_PAYLOAD);
  } else {
    std::string().swap(KEPT_PAYLOAD); // assigning an empty text would keep the memory
  }
  out.clear();
  return out;
}

void post_event(std::string_view event, nlohmann::ordered_json payload) {
  post_ui_job(EmitJson{event, std::move(payload)});
}

void post_event_text(std::string_view event, std::string json) {
  post_ui_job(EmitJsonText{event, std::move(json)});
}

void set_ui_job_performer(UiJobPerformer perform) {
  PERFORMER.store(perform);
}

void start_ui_job_worker(AppShell& shell) {
  std::lock_guard lock(WORKER_MUTEX);
  AppShell* none = nullptr;
  APP_HANDLE.compare_exchange_strong(none, &shell);
  if (worker_thread().joinable()) return;
  if (!CHANNEL) CHANNEL = new JobChannel();
  CHANNEL->reopen();
  worker_thread() =
      platform::spawn_thread("ui-job-worker", [channel = CHANNEL](platform::Stop stop) {
        platform::StopCallback close_on_stop(stop, [channel] { channel->close(); });
        ui_job_worker(*channel);
      });
  UI_JOBS.store(CHANNEL, std::memory_order_release);
}

void stop_ui_job_worker() {
  std::lock_guard lock(WORKER_MUTEX);
  UI_JOBS.store(nullptr, std::memory_order_release);
  release_ui_job_shell();
  worker_thread() = {}; // asks the worker to stop and joins it
}

void release_ui_job_shell() {
  APP_HANDLE.store(nullptr);
  // A job that took the shell before the store ends before the shell may go.
  std::lock_guard wait_for_job(SHELL_IN_USE);
}

void release_ui_job_shell(AppShell& shell) {
  AppShell* bound = &shell;
  if (!APP_HANDLE.compare_exchange_strong(bound, nullptr)) return;
  std::lock_guard wait_for_job(SHELL_IN_USE);
}

AppShell* app_handle() {
  return APP_HANDLE.load();
}

bool use_app_handle(const std::function<void(AppShell&)>& use) {
  std::lock_guard in_use(SHELL_IN_USE);
  AppShell* shell = APP_HANDLE.load();
  if (!shell) return false;
  use(*shell);
  return true;
}

} // namespace qnvx::base
