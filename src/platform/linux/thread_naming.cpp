#include "platform/thread_naming.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/thread.h"

namespace qnvx::platform {

std::string system_thread_name(std::string_view name) {
  constexpr std::size_t kMax = 15; // Linux keeps 16 bytes with the terminating zero
  if (name.size() <= kMax) return std::string(name);
  std::size_t cut = kMax;
  // Step back over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(name.substr(0, cut));
}

std::string current_thread_name() {
  char buf[16] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

void set_system_thread_name(pthread_t thread, const std::string& system_name) {
  pthread_setname_np(thread, system_name.c_str());
}

std::vector<std::string> process_thread_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    // A thread that ends meanwhile leaves nothing to read: it is gone.
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(std::move(name));
  }
  return names;
}

} // namespace qnvx::platform
