#include "base/ui_jobs.h"

#include <mutex>
#include <thread>

#include "base/debug_log.h"
#include "platform/thread.h"

namespace qnvx::base {
namespace {

using platform::AppShell;

// Unbounded, first in first out, any number of producers and one consumer, without a lock:
// a producer links its node in with one atomic exchange (a linked queue in the manner of
// Vyukov's intrusive MPSC queue) and wakes the consumer only when it sleeps.
class JobChannel {
public:
  JobChannel() : head_(&stub_), tail_(&stub_) {}

  void push(UiJob job) {
    auto* node = new Node{std::move(job)};
    Node* prev = head_.exchange(node, std::memory_order_acq_rel);
    // Paired with the consumer's store of sleeping_ and re-check of the queue: either the
    // producer sees the consumer asleep, or the consumer sees this node.
    prev->next.store(node, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false))
      sleeping_.notify_one();
  }

  // Waits for the next job: briefly awake, since jobs come in bursts, then asleep. None
  // once the channel is closed.
  std::optional<UiJob> pop() {
    constexpr int kSpins = 64;
    for (;;) {
      for (int i = 0; i < kSpins; ++i) {
        if (closed_.load()) return std::nullopt;
        if (auto job = try_pop()) return job;
        std::this_thread::yield();
      }
      sleeping_.store(true, std::memory_order_seq_cst);
      // Paired with close() as with push(): either close sees the consumer asleep, or the
      // consumer sees the channel closed.
      if (closed_.load(std::memory_order_seq_cst)) return std::nullopt;
      if (auto job = try_pop()) {
        sleeping_.store(false);
        return job;
      }
      sleeping_.wait(true);
    }
  }

  // Wakes the consumer, whose pop gives none from now on.
  void close() {
    closed_.store(true, std::memory_order_seq_cst);
    sleeping_.store(false, std::memory_order_seq_cst);
    sleeping_.notify_one();
  }

  // Drops whatever is queued and opens the channel again; the consumer must not be running.
  void reopen() {
    while (try_pop()) {
    }
    closed_.store(false);
  }

private:
  struct Node {
    std::optional<UiJob> job;
    std::atomic<Node*> next{nullptr};
  };

  // The tail is a spent node whose successor holds the next job; that successor becomes
  // the new spent tail.
  std::optional<UiJob> try_pop() {
    Node* next = tail_->next.load(std::memory_order_seq_cst);
    if (!next) return std::nullopt;
    std::optional<UiJob> job = std::move(next->job);
    next->job.reset();
    if (tail_ != &stub_) delete tail_;
    tail_ = next;
    return job;
  }

  Node stub_;
  std::atomic<Node*> head_; // newest node, where producers link in
  Node* tail_;              // touched by the consumer only
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> closed_{false};
};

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
std::jthread& worker_thread() {
  static auto* thread = new std::jthread();
  return *thread;
}

void ui_job_worker(JobChannel& channel) {
  while (std::optional<UiJob> next = channel.pop()) {
    UiJob& job = *next;
    std::lock_guard in_use(SHELL_IN_USE);
    AppShell* shell = APP_HANDLE.load();
    UiJobPerformer perform = PERFORMER.load();
    if (!shell || !perform) continue;
    try {
      perform(*shell, job);
    } catch (const std::exception& e) {
      platform::report_escape("ui-job-worker", e.what());
    }
  }
}

} // namespace

void post_ui_job(UiJob job) {
  if (JobChannel* channel = UI_JOBS.load(std::memory_order_acquire)) channel->push(std::move(job));
}

void post_event(std::string_view event, nlohmann::ordered_json payload) {
  post_ui_job(EmitJson{event, std::move(payload)});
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
      platform::spawn_thread("ui-job-worker", [channel = CHANNEL](std::stop_token stop) {
        std::stop_callback close_on_stop(stop, [channel] { channel->close(); });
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
