// running_host.h - a Host on a free port with its event loop on a thread of its own.
#pragma once

#include <thread>

#include "app/host.h"
#include "command_registry.h"
#include "temp_dir.h"

namespace qnvx::testing {

class RunningHost {
public:
  explicit RunningHost(CommandRegistry commands) : commands_(std::move(commands)) {
    app::HostConfig config;
    config.web_port = 0;
    config.token_file = dir_ / "token.json";
    auto host = app::Host::start(std::move(config),
                                 [this](web_host::PageCall& call, platform::AppShell& shell) {
                                   return commands_.invoke(call, shell);
                                 });
    if (!host) throw std::runtime_error(host.error());
    host_ = std::move(*host);
    loop_ = std::thread([this] { exit_code_ = host_->shell().run({}, {}).value_or(-1); });
  }
  ~RunningHost() {
    host_->shell().request_exit(0);
    loop_.join();
  }

  app::Host& host() { return *host_; }
  std::uint16_t port() { return host_->bridge().port(); }
  const std::string& token() { return host_->bridge().token(); }
  std::string bridge_target(const std::string& label = "test") {
    return "/bridge?label=" + label + "&token=" + token();
  }

private:
  CommandRegistry commands_;
  TempDir dir_;
  std::unique_ptr<app::Host> host_;
  std::thread loop_;
  int exit_code_ = 0;
};

} // namespace qnvx::testing
