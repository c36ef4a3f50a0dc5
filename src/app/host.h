// host.h - the running program's shell, web bridge and command table, wired together.
//
// The shell is the desktop host when one is asked for and can start, else the headless
// host. Page commands arrive on the bridge thread and run on the shell's main thread, where the
// command table answers them (a name it lacks gets the bridge's no-such-command error).
// Window calls run there too, on the calling page's own window. The access token of the
// bridge is written to a file that only this user can read.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/app_shell.h"
#include "web_host/bridge.h"
#include "web_host/commands.h"

namespace qnvx::app {

struct HostConfig {
  std::uint16_t web_port = web_host::kDefaultWebPort;
  // Where the token goes; by default "bridge-<port>.json" in the user's temporary folder.
  std::optional<std::filesystem::path> token_file;
  // Served after the program's own pages (test fixtures).
  std::vector<std::span<const web_host::Asset>> extra_assets;
  // Native windows where a display exists; their pages keep their storage in page_storage.
  bool desktop = false;
  std::filesystem::path page_storage;
};

class Host {
public:
  static std::expected<std::unique_ptr<Host>, std::string>
  start(HostConfig config, web_host::CommandRegistry commands);
  ~Host();

  platform::AppShell& shell() { return *shell_; }
  web_host::Bridge& bridge() { return *bridge_; }
  const std::filesystem::path& token_file() const { return token_file_; }
  // Why the shell is the headless host; none when it is the desktop host.
  const std::optional<std::string>& headless_reason() const { return headless_reason_; }

private:
  explicit Host(web_host::CommandRegistry commands) : commands_(std::move(commands)) {}
  void run_command(web_host::PageCall call);
  void run_window_call(web_host::PageCall call);

  web_host::CommandRegistry commands_;
  std::unique_ptr<platform::AppShell> shell_;
  std::unique_ptr<web_host::Bridge> bridge_; // stopped before the shell goes
  std::filesystem::path token_file_;
  std::optional<std::string> headless_reason_;
};

} // namespace qnvx::app
