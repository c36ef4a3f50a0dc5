#include "app/tasks.h"

#include <exception>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "platform/thread.h"

namespace qnvx::app {
namespace {

boost::asio::thread_pool& pool() {
  static boost::asio::thread_pool threads(4);
  return threads;
}

} // namespace

void spawn_task(std::function<void()> task) {
  boost::asio::post(pool(), [task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      platform::report_escape("task", e.what());
    } catch (...) {
      platform::report_escape("task", "unknown exception");
    }
  });
}

} // namespace qnvx::app
