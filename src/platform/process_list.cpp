#include <algorithm>

#include "platform/files.h"
#include "platform/process.h"

namespace qnvx::platform {

std::expected<std::vector<std::string>, std::string>
process_command_lines_in(const std::filesystem::path& proc) {
  namespace fs = std::filesystem;
  // No command line of ours comes near this; a larger one is left out with its process.
  constexpr std::size_t kMaxCommandLine = 4u << 20;
  // Processes come and go while the folder is read: every failure past the listing itself
  // means a process that has gone, so it is skipped rather than reported.
  std::error_code ec;
  fs::directory_iterator entries(proc, ec);
  if (ec) return std::unexpected(proc.string() + ": " + ec.message());
  std::vector<std::string> out;
  bool any = false;
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const std::string name = entries->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    any = true;
    std::string line = read_file(entries->path() / "cmdline", kMaxCommandLine).value_or("");
    while (!line.empty() && line.back() == '\0')
      line.pop_back();
    if (line.empty()) continue; // kernel threads, or a process that went meanwhile
    std::ranges::replace(line, '\0', ' ');
    out.push_back(std::move(line));
  }
  if (!any) return std::unexpected(std::string("no process listed"));
  return out;
}

} // namespace qnvx::platform
