// screens.h - the monitors of the desktop, in physical pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qnvx::platform {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  std::string name;
  Rect area;      // the whole monitor
  Rect work_area; // without the task bar; the whole monitor when the system reports none
  double scale = 1.0;
  bool primary = false;
};

class Screens {
public:
  virtual ~Screens() = default;
  // Every monitor; empty without a display.
  virtual std::vector<Monitor> monitors() const = 0;

  // The primary monitor; none when there is no display or none is marked primary.
  std::optional<Monitor> primary() const {
    for (auto& m : monitors())
      if (m.primary) return m;
    return std::nullopt;
  }
};

} // namespace qnvx::platform
