#include "platform/linux/gtk_main_loop.h"

#include <glib.h>

namespace qnvx::platform {
namespace {

gboolean run_closure(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_closure(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

} // namespace

bool MainLoop::post(std::function<void()> work) const {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  g_idle_add_full(G_PRIORITY_DEFAULT, run_closure, new std::function<void()>(std::move(work)),
                  free_closure);
  return true;
}

void MainLoop::end() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
}

} // namespace qnvx::platform
