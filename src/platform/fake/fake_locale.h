// fake_locale.h - a display language that a test sets.
#pragma once

#include <atomic>

#include "platform/locale.h"

namespace qnvx::platform {

class FakeLocale final : public Locale {
public:
  explicit FakeLocale(std::uint16_t id = 0x0804) : id_(id) {}
  std::uint16_t ui_language_id() const override { return id_; }
  void set(std::uint16_t id) { id_ = id; }

private:
  std::atomic<std::uint16_t> id_;
};

} // namespace qnvx::platform
