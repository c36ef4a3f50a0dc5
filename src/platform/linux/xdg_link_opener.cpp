#include "platform/linux/xdg_link_opener.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qnvx::platform {
namespace {

constexpr std::string_view kLauncher = "xdg-open";
// Where the launcher is looked for when the environment names no PATH.
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

// The first executable file of that name in a folder of the PATH; empty entries (the current
// folder) are passed over.
std::optional<std::string> find_on_path(const Env& env, std::string_view name) {
  const std::string path = env.get("PATH").value_or(std::string(kDefaultPath));
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      std::string candidate = path.substr(start, end - start) + "/" + std::string(name);
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// In a child of a threaded process only calls that are safe after fork are made, up to exec.
[[noreturn]] void report_and_exit(int report, int code) {
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(code);
}

} // namespace

Status XdgLinkOpener::open(std::string_view url) {
  const std::optional<std::string> program = find_on_path(env_, kLauncher);
  if (!program) return fail("xdg-open was not found on the PATH");
  std::string launcher(kLauncher), link(url);
  char* argv[] = {launcher.data(), link.data(), nullptr};

  // The grandchild's exec closes the write end; before that, a failure is written to it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(std::string("fork: ") + std::strerror(error));
  }
  if (child == 0) {
    ::close(report[0]);
    const pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(report[1], 1);
    if (grandchild > 0) ::_exit(0);
    ::setsid();
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program->c_str(), argv, environ);
    report_and_exit(report[1], 127);
  }
  ::close(report[1]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error))
    return fail("cannot start xdg-open: " + std::string(std::strerror(error)));
  return {};
}

} // namespace qnvx::platform
