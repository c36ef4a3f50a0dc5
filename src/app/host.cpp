#include "app/host.h"

#include "base/ui_jobs.h"
#include "platform/desktop_shell.h"
#include "platform/files.h"
#include "platform/headless_shell.h"
#include "platform/services.h"
#include "web_host/link_calls.h"
#include "web_host/protocol.h"
#include "web_host/window_calls.h"

namespace qnvx::app {

using web_host::Json;
using web_host::PageCall;

namespace {

std::string shutting_down() {
  return "the program is shutting down";
}

// Never waits behind page traffic: a flood of calls must not keep the program from ending.
constexpr std::string_view kQuitCommand = "quit_app";

} // namespace

std::expected<std::unique_ptr<Host>, std::string> Host::start(HostConfig config,
                                                              InvokeHandler invoke) {
  std::unique_ptr<Host> host(new Host(std::move(invoke)));
  Host* self = host.get();

  platform::ShellHooks hooks;
  hooks.page_url = [self](std::string_view label, std::string_view page) {
    return self->bridge_->page_url(label, page);
  };
  hooks.broadcast = [self](std::string_view event, std::string_view payload) -> Status {
    self->bridge_->broadcast(event, payload);
    return {};
  };
  web_host::BridgeConfig bridge_config;
  bridge_config.port = config.web_port;
  for (auto table : config.extra_assets)
    bridge_config.assets.push_back(table);
  web_host::BridgeHandlers handlers;
  handlers.on_command = [self](PageCall call, web_host::ConnectionId connection) {
    self->queue_call({std::move(call), connection, CallKind::command});
  };
  handlers.on_window_call = [self](PageCall call, web_host::ConnectionId connection) {
    self->queue_call({std::move(call), connection, CallKind::window});
  };
  handlers.on_link_call = [self](PageCall call, web_host::ConnectionId connection) {
    self->queue_call({std::move(call), connection, CallKind::link});
  };
  auto bridge = web_host::Bridge::start(std::move(bridge_config), std::move(handlers));
  if (!bridge) return std::unexpected(bridge.error());
  host->bridge_ = std::move(*bridge);

  host->headless_reason_ = "--headless was given";
  if (config.desktop) {
    auto desktop = platform::make_desktop_shell(
        {hooks, host->bridge_->origin(), std::move(config.page_storage)});
    if (desktop) {
      host->shell_ = std::move(*desktop);
      host->headless_reason_.reset();
    } else {
      host->headless_reason_ = desktop.error();
    }
  }
  if (!host->shell_)
    host->shell_ = std::make_unique<platform::HeadlessShell>(
        std::move(hooks), 1.0, platform::HeadlessShell::EmitRecord::event_only);

  if (config.token_file) {
    host->token_file_ = *config.token_file;
  } else {
    auto dir = platform::paths().user_temp_dir();
    if (!dir) return std::unexpected(dir.error());
    host->token_file_ = *dir / ("bridge-" + std::to_string(host->bridge_->port()) + ".json");
  }
  web_host::Json file = {{"origin", host->bridge_->origin()},
                         {"token", host->bridge_->token()},
                         {"main", host->bridge_->page_url("main", "index.html")}};
  // Moved into place whole: the pages' launcher reads the file as soon as it appears.
  if (auto ok = platform::write_file_atomic(host->token_file_, file.dump(2)); !ok)
    return std::unexpected("cannot write " + host->token_file_.string() + ": " + ok.error());
  return host;
}

Host::~Host() {
  // Calls still waiting when the loop has ended are answered while the bridge can send.
  answer_waiting_calls(shutting_down());
  bridge_.reset();
  // The event channel may have been bound to this shell; the next host's shell can be bound
  // once this one has gone.
  if (shell_) base::release_ui_job_shell(*shell_);
  std::error_code ec;
  if (!token_file_.empty()) std::filesystem::remove(token_file_, ec);
}

void Host::queue_call(WaitingCall waiting) {
  {
    std::lock_guard lock(waiting_mutex_);
    if (waiting.kind == CallKind::command && waiting.call.name == kQuitCommand) {
      quits_waiting_.push_back(std::move(waiting));
    } else {
      auto& calls = waiting_[waiting.connection];
      if (calls.empty()) turns_.push_back(waiting.connection);
      calls.push_back(std::move(waiting));
    }
    if (turn_asked_) return;
    turn_asked_ = true;
  }
  ask_for_turn();
}

bool Host::quit_waiting() {
  std::lock_guard lock(waiting_mutex_);
  return !quits_waiting_.empty();
}

void Host::ask_for_turn() {
  if (!shell_->dispatch([this] { run_next_call(); })) answer_waiting_calls(shutting_down());
}

std::pair<std::optional<Host::WaitingCall>, bool> Host::take_next_call() {
  std::lock_guard lock(waiting_mutex_);
  std::optional<WaitingCall> next;
  if (!quits_waiting_.empty()) {
    next = std::move(quits_waiting_.front());
    quits_waiting_.pop_front();
  } else if (!turns_.empty()) {
    const web_host::ConnectionId connection = turns_.front();
    turns_.pop_front();
    auto it = waiting_.find(connection);
    next = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) {
      waiting_.erase(it);
    } else {
      turns_.push_back(connection);
    }
  }
  // While calls wait, the turn stays asked for: the caller asks for the next one.
  turn_asked_ = !quits_waiting_.empty() || !turns_.empty();
  return {std::move(next), turn_asked_};
}

void Host::run_next_call() {
  auto [next, more] = take_next_call();
  if (next) {
    PageCall& call = next->call;
    switch (next->kind) {
    case CallKind::window:
      call.reply(web_host::run_window_call(*shell_, call));
      break;
    case CallKind::link:
      call.reply(web_host::run_link_call(call));
      break;
    case CallKind::command:
      if (!invoke_(call, *shell_))
        call.reply(std::unexpected(web_host::no_such_command(call.name)));
      break;
    }
  }
  // Asked for after the call ran, so that an exit it requested comes first.
  if (more) ask_for_turn();
}

void Host::answer_waiting_calls(const std::string& error) {
  std::deque<WaitingCall> quits;
  std::map<web_host::ConnectionId, std::deque<WaitingCall>> waiting;
  {
    std::lock_guard lock(waiting_mutex_);
    quits.swap(quits_waiting_);
    waiting.swap(waiting_);
    turns_.clear();
    turn_asked_ = false;
  }
  for (auto& q : quits)
    q.call.reply(std::unexpected(error));
  for (auto& [connection, calls] : waiting)
    for (auto& w : calls)
      w.call.reply(std::unexpected(error));
}

} // namespace qnvx::app
