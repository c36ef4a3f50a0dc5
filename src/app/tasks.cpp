#include "app/tasks.h"

#include <exception>
#include <memory>
#include <mutex>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "platform/process.h"
#include "platform/thread.h"

namespace qnvx::app {
namespace {

std::mutex POOL_MUTEX;
std::unique_ptr<boost::asio::thread_pool> POOL; // guarded by POOL_MUTEX

} // namespace

void spawn_task(std::function<void()> task) {
  std::lock_guard lock(POOL_MUTEX);
  if (!POOL) POOL = std::make_unique<boost::asio::thread_pool>(4);
  boost::asio::post(*POOL, [task = std::move(task)] {
    platform::use_fatal_signal_stack(); // the pool's threads are not started by spawn_thread
    try {
      task();
    } catch (const std::exception& e) {
      platform::report_escape("task", e.what());
    } catch (...) {
      platform::report_escape("task", "unknown exception");
    }
  });
}

void wait_for_tasks() {
  std::unique_ptr<boost::asio::thread_pool> pool;
  {
    std::lock_guard lock(POOL_MUTEX);
    pool = std::move(POOL);
  }
  if (pool) pool->join();
}

} // namespace qnvx::app
