// shell_common.h - what the headless and the desktop shells say and keep alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace qnvx::platform {

inline std::string no_window(std::string_view label) {
  return fmt::format("window not found: {}", label);
}
inline std::string label_taken(std::string_view label) {
  return fmt::format("a window with the label {} already exists", label);
}
inline std::string no_tray_icon(std::string_view id) {
  return fmt::format("tray icon not found: {}", id);
}
inline std::string tray_id_taken(std::string_view id) {
  return fmt::format("a tray icon with the id {} already exists", id);
}

// The labels of a map from label to window, in order.
template <typename Windows> std::vector<std::string> labels_of(const Windows& windows) {
  std::vector<std::string> out;
  for (const auto& entry : windows)
    out.push_back(entry.first);
  return out;
}

} // namespace qnvx::platform
