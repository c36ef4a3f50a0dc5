// env.h - the process environment, read through an interface so tests can set it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qnvx::platform {

class Env {
public:
  virtual ~Env() = default;
  // The variable's value; none when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

} // namespace qnvx::platform
