#include "shell/window_catalogue.h"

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
    spec.decorations = false;
    spec.always_on_top = true;
    if (!row.transparent) spec.background = kOpaqueBackground;
    if (spec.label == "main") spec.min_size = platform::Extent{820, 480, platform::Unit::logical};
    out.push_back(std::move(spec));
  }
  return out;
}

} // namespace qnvx::shell
