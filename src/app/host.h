// host.h - the running program's shell, web bridge and command table, wired together.
//
// The shell is the desktop host when one is asked for and can start, else the headless
// host. Page commands arrive on the bridge thread and run on the shell's main thread, where
// the invoke handler routes them (a name it does not take gets the bridge's no-such-command
// error).
// Window calls run there too, on the calling page's own window, and so do the pages' links to
// open in the browser. They wait in one queue per page connection and reach the main thread
// one at a time, the connections in turn, so that a busy page delays another by one call at
// most; `quit_app` goes ahead of them all. The
// access token of the bridge is written to a file that only this user can read.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/app_shell.h"
#include "web_host/bridge.h"
#include "web_host/page_call.h"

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

// Runs one page call on the main thread; false when its command does not exist.
using InvokeHandler = std::function<bool(web_host::PageCall& call, platform::AppShell& shell)>;

class Host {
public:
  static std::expected<std::unique_ptr<Host>, std::string> start(HostConfig config,
                                                                 InvokeHandler invoke);
  ~Host();

  platform::AppShell& shell() { return *shell_; }
  web_host::Bridge& bridge() { return *bridge_; }
  const std::filesystem::path& token_file() const { return token_file_; }
  // Why the shell is the headless host; none when it is the desktop host.
  const std::optional<std::string>& headless_reason() const { return headless_reason_; }
  // Whether a quit has come in and waits for the main loop (it goes ahead of other calls).
  bool quit_waiting();

private:
  enum class CallKind { command, window, link };
  struct WaitingCall {
    web_host::PageCall call;
    web_host::ConnectionId connection = 0;
    CallKind kind = CallKind::command;
  };

  explicit Host(InvokeHandler invoke) : invoke_(std::move(invoke)) {}
  void queue_call(WaitingCall waiting);
  // On the main thread: runs the next waiting call, and asks for another turn while any wait.
  void run_next_call();
  // The next call and whether more wait after it.
  std::pair<std::optional<WaitingCall>, bool> take_next_call();
  void ask_for_turn();
  void answer_waiting_calls(const std::string& error);

  InvokeHandler invoke_;
  std::mutex waiting_mutex_;
  std::deque<WaitingCall> quits_waiting_;
  std::map<web_host::ConnectionId, std::deque<WaitingCall>> waiting_;
  std::deque<web_host::ConnectionId> turns_; // the connections with waiting calls, next first
  bool turn_asked_ = false;                  // run_next_call is queued on the main thread

  std::unique_ptr<platform::AppShell> shell_;
  std::unique_ptr<web_host::Bridge> bridge_; // stopped before the shell goes
  std::filesystem::path token_file_;
  std::optional<std::string> headless_reason_;
};

} // namespace qnvx::app
