#include "app/host.h"

#include "base/ui_jobs.h"
#include "platform/desktop_shell.h"
#include "platform/files.h"
#include "platform/headless_shell.h"
#include "platform/services.h"
#include "web_host/protocol.h"
#include "web_host/window_calls.h"

namespace qnvx::app {

using web_host::Json;
using web_host::PageCall;

namespace {

std::string shutting_down() {
  return "the program is shutting down";
}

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
  handlers.on_command = [self](PageCall call) { self->run_command(std::move(call)); };
  handlers.on_window_call = [self](PageCall call) { self->run_window_call(std::move(call)); };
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
  if (!host->shell_) host->shell_ = std::make_unique<platform::HeadlessShell>(std::move(hooks));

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
  if (auto ok = platform::write_private_file(host->token_file_, file.dump(2)); !ok)
    return std::unexpected(ok.error());
  return host;
}

Host::~Host() {
  bridge_.reset();
  // The event channel may have been bound to this shell; the next host's shell can be bound
  // once this one has gone.
  if (shell_) base::release_ui_job_shell(*shell_);
  std::error_code ec;
  if (!token_file_.empty()) std::filesystem::remove(token_file_, ec);
}

void Host::run_command(PageCall call) {
  auto reply = call.reply;
  bool queued = shell_->dispatch([this, call = std::move(call)]() mutable {
    if (!invoke_(call, *shell_)) call.reply(std::unexpected(web_host::no_such_command(call.name)));
  });
  if (!queued) reply(std::unexpected(shutting_down()));
}

void Host::run_window_call(PageCall call) {
  auto reply = call.reply;
  bool queued = shell_->dispatch(
      [this, call = std::move(call)] { call.reply(web_host::run_window_call(*shell_, call)); });
  if (!queued) reply(std::unexpected(shutting_down()));
}

} // namespace qnvx::app
