// fake_driver_service.h - a service manager that records every call and fails where a test
// says, with one driver service that exists or not.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/driver_service.h"

namespace qnvx::platform {

class FakeDriverService final : public DriverService {
public:
  struct Script {
    bool applicable = true;
    bool manager_refused = false;
    bool service_exists = false;
    bool remove_fails = false; // the service stays registered (marked for deletion)
  };

  bool applicable() const override {
    std::lock_guard lock(state_->mutex);
    return state_->script.applicable;
  }
  std::unique_ptr<ServiceManager> open_manager() override {
    note("open_manager");
    if (state_->script.manager_refused) return nullptr;
    return std::make_unique<Manager>(state_);
  }

  void set(Script script) {
    std::lock_guard lock(state_->mutex);
    state_->script = script;
  }
  bool service_exists() const {
    std::lock_guard lock(state_->mutex);
    return state_->script.service_exists;
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
  }

private:
  struct State {
    std::mutex mutex;
    Script script;
    std::vector<std::string> calls;
  };
  using Shared = std::shared_ptr<State>;

  static void note(const Shared& state, std::string call) {
    std::lock_guard lock(state->mutex);
    state->calls.push_back(std::move(call));
  }
  void note(std::string call) { note(state_, std::move(call)); }

  class FakeService final : public Service {
  public:
    explicit FakeService(Shared state) : state_(std::move(state)) {}
    void stop() override { note(state_, "stop"); }
    void remove() override {
      note(state_, "remove");
      std::lock_guard lock(state_->mutex);
      if (!state_->script.remove_fails) state_->script.service_exists = false;
    }
    void start() override { note(state_, "start"); }

  private:
    Shared state_;
  };

  class Manager final : public ServiceManager {
  public:
    explicit Manager(Shared state) : state_(std::move(state)) {}
    std::unique_ptr<Service> open(std::string_view name) override {
      note(state_, "open " + std::string(name));
      std::lock_guard lock(state_->mutex);
      if (!state_->script.service_exists) return nullptr;
      return std::make_unique<FakeService>(state_);
    }
    std::unique_ptr<Service> create_kernel_driver(std::string_view name,
                                                  std::string_view display_name,
                                                  const std::filesystem::path& driver) override {
      note(state_,
           "create " + std::string(name) + " " + std::string(display_name) + " " + driver.string());
      std::lock_guard lock(state_->mutex);
      if (state_->script.service_exists) return nullptr;
      state_->script.service_exists = true;
      return std::make_unique<FakeService>(state_);
    }

  private:
    Shared state_;
  };

  Shared state_ = std::make_shared<State>();
};

} // namespace qnvx::platform
