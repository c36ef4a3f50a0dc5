// fake_env.h - an environment that a test fills.
#pragma once

#include <map>
#include <mutex>

#include "platform/env.h"

namespace qnvx::platform {

class FakeEnv final : public Env {
public:
  FakeEnv() = default;
  FakeEnv(std::initializer_list<std::pair<const std::string, std::string>> vars) : vars_(vars) {}

  std::optional<std::string> get(std::string_view name) const override {
    std::lock_guard lock(mutex_);
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  void set(std::string name, std::string value) {
    std::lock_guard lock(mutex_);
    vars_[std::move(name)] = std::move(value);
  }
  void unset(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (auto it = vars_.find(name); it != vars_.end()) vars_.erase(it);
  }

private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> vars_;
};

} // namespace qnvx::platform
