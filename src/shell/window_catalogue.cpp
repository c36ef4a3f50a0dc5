#include "shell/window_catalogue.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/debug_log.h"
#include "platform/services.h"

namespace qnvx::shell {
namespace {

using platform::Rgba;
using platform::WindowSpec;

constexpr Rgba kOpaqueBackground{0x0C, 0x10, 0x16, 0xFF};

struct Row {
  const char* label;
  const char* page;
  const char* title;
  double width, height;
  bool visible, transparent, taskbar, resizable;
};

// The pages paint their own title areas; only main and chat are opaque, so that no white
// flash shows before their pages paint.
constexpr Row kConfigured[] = {
    {"main", "index.html", "aionTessavo", 1030, 620, false, false, true, true},
    {"ball", "ball.html", "aionTessavo", 72, 72, true, true, false, false},
    {"meter", "meter.html", "aionTessavo 实时伤害", 344, 220, false, true, false, false},
    {"chat", "chat.html", "aionTessavo 快捷喊话", 640, 150, false, false, false, false},
    {"highlight", "highlight.html", "aionTessavo 高光时刻", 520, 220, false, true, false, false},
};

// Frameless windows: the pages draw their own title areas and buttons.
void frameless(WindowSpec& spec) {
  spec.decorations = false;
  spec.shadow = false;
  spec.minimizable = false;
  spec.maximizable = false;
  spec.always_on_top = true;
}

// QNVX_CDP_PORT when it holds 1 to 5 ASCII digits.
std::optional<std::string> debugging_port() {
  auto value = platform::env().get("QNVX_CDP_PORT");
  if (!value || value->empty() || value->size() > 5 ||
      !std::ranges::all_of(*value, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return value;
}

} // namespace

std::vector<WindowSpec> configured_windows() {
  std::vector<WindowSpec> out;
  for (const Row& row : kConfigured) {
    WindowSpec spec;
    spec.label = row.label;
    spec.page = row.page;
    spec.title = row.title;
    spec.width = row.width;
    spec.height = row.height;
    spec.visible = row.visible;
    spec.transparent = row.transparent;
    spec.skip_taskbar = !row.taskbar;
    spec.resizable = row.resizable;
    frameless(spec);
    spec.browser_arguments = kBrowserArguments;
    if (!row.transparent) spec.background = kOpaqueBackground;
    if (spec.label == "main") spec.min_size = platform::Extent{820, 480, platform::Unit::logical};
    out.push_back(std::move(spec));
  }
  return out;
}

// Origins are named, never "*": any page on the machine could otherwise drive the program's
// pages through the debugging port.
std::string runtime_browser_arguments() {
  std::string out(kBrowserArguments);
  if (auto port = debugging_port()) {
    out += fmt::format(" --remote-debugging-port={0} "
                       "--remote-allow-origins=http://127.0.0.1:{0},devtools://devtools",
                       *port);
    base::debug_log("[METER] subwindow CDP port={0} (warning: remote debugging is on, open to "
                    "http://127.0.0.1:{0} and devtools://devtools)",
                    *port);
  }
  return out;
}

const SubwindowKind* find_subwindow_kind(std::string_view kind) {
  auto found = std::ranges::find(SUBWINDOW_KINDS, kind, &SubwindowKind::kind);
  return found == std::end(SUBWINDOW_KINDS) ? nullptr : &*found;
}

WindowSpec subwindow_spec(const SubwindowKind& kind, double w, double h, platform::Point at,
                          std::string browser_arguments) {
  WindowSpec spec;
  spec.label = kind.label;
  spec.page = kind.page;
  spec.title = kind.title;
  spec.width = w;
  spec.height = h;
  spec.position = at;
  spec.visible = spec.focus = kind.kind != "target";
  spec.transparent = kind.transparent;
  spec.skip_taskbar = true;
  spec.resizable = true;
  frameless(spec);
  spec.browser_arguments = std::move(browser_arguments);
  return spec;
}

} // namespace qnvx::shell
