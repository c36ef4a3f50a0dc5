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

  // Waits for the next job: briefly awake, since jobs come in bursts, then asleep.
  UiJob pop() {
    constexpr int kSpins = 64;
    for (;;) {
      for (int i = 0; i < kSpins; ++i) {
        if (auto job = try_pop()) return std::move(*job);
        std::this_thread::yield();
      }
      sleeping_.store(true, std::memory_order_seq_cst);
      if (auto job = try_pop()) {
        sleeping_.store(false);
        return std::move(*job);
      }
      sleeping_.wait(true);
    }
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
};

std::atomic<AppShell*> APP_HANDLE{nullptr};
// Held while a job uses the shell, so that the shell can be let go of between two jobs.
std::mutex SHELL_IN_USE;
std::atomic<JobChannel*> UI_JOBS{nullptr};
std::atomic<UiJobPerformer> PERFORMER{nullptr};

void ui_job_worker(JobChannel& channel) {
  for (;;) {
    UiJob job = channel.pop();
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

void set_ui_job_performer(UiJobPerformer perform) {
  PERFORMER.store(perform);
}

void start_ui_job_worker(AppShell& shell) {
  AppShell* none = nullptr;
  APP_HANDLE.compare_exchange_strong(none, &shell);
  static std::once_flag once;
  std::call_once(once, [] {
    // The channel lives until the process ends, like the worker that drains it.
    auto* channel = new JobChannel();
    UI_JOBS.store(channel, std::memory_order_release);
    platform::spawn_thread("ui-job-worker", [channel](std::stop_token) {
      ui_job_worker(*channel);
    }).detach();
  });
}

void release_ui_job_shell() {
  APP_HANDLE.store(nullptr);
  // A job that took the shell before the store ends before the shell may go.
  std::lock_guard wait_for_job(SHELL_IN_USE);
}

AppShell* app_handle() {
  return APP_HANDLE.load();
}

} // namespace qnvx::base
