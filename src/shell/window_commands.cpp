#include "shell/window_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "platform/services.h"
#include "shell/shell_context.h"
#include "shell/window_geometry.h"
#include "shell/window_placement.h"
#include "shell/window_shapes.h"

namespace qnvx::shell {

using platform::AppShell;
using web_host::CommandArgs;
using web_host::Json;
using web_host::Reply;

namespace {

struct Subwindow {
  std::string_view kind;
  std::string_view label;
};
// The subwindows a page may hide by kind; the aether window closes itself.
constexpr Subwindow kSubwindows[] = {
    {"pvp", "meter-pvp"},         {"buff", "meter-buff"},
    {"skill", "meter-skill"},     {"target", "meter-target"},
    {"history", "meter-history"}, {"sense-cd", "sense-cd"},
    {"sense-buff", "sense-buff"}, {"pvp-history", "meter-pvp-history"},
};

struct ClickThroughTarget {
  std::string_view target;
  std::string_view label;
  // The setting that remembers it; none for the windows whose pages keep their own.
  std::optional<bool> base::AppConfig::*setting;
};
constexpr ClickThroughTarget kClickThroughTargets[] = {
    {"ball", "ball", &base::AppConfig::ball_click_through},
    {"meter", "meter", nullptr},
    {"buff", "meter-buff", nullptr},
    {"target", "meter-target", nullptr},
    {"highlight", "highlight", &base::AppConfig::highlight_click_through},
    {"sense-cd", "sense-cd", nullptr},
    {"sense-buff", "sense-buff", nullptr},
};

constexpr std::string_view kPassiveLabel = "meter-target";

bool is_sense_kind(std::string_view kind) {
  return kind == "sense-cd" || kind == "sense-buff";
}

// Whether the pointer (physical) lies in the shown window's outer rectangle, its right and
// bottom edges outside.
bool pointer_over(const AppShell& shell, std::string_view label, platform::Point pointer) {
  if (!window_shown(shell, label)) return false;
  auto at = shell.outer_position(label);
  auto size = shell.outer_size(label);
  if (!at || !size) return false;
  return at->x <= pointer.x && pointer.x < at->x + size->width && at->y <= pointer.y &&
         pointer.y < at->y + size->height;
}

} // namespace

Reply meter_overlay_show_command(const CommandArgs& args, AppShell& shell) {
  if (shell.window_exists("meter"))
    (void)(args.get<bool>(0) ? shell.show("meter") : shell.hide("meter"));
  return Json();
}

Reply meter_overlay_visible_command(const CommandArgs&, AppShell& shell) {
  return Json(window_shown(shell, "meter"));
}

Reply meter_subwindow_hide_command(const CommandArgs& args, AppShell& shell) {
  const std::string& kind = args.get<std::string>(0);
  auto known = std::ranges::find(kSubwindows, kind, &Subwindow::kind);
  if (known == std::end(kSubwindows))
    return std::unexpected(fmt::format("unknown subwindow kind: {}", kind));
  const std::string_view label = known->label;
  remember_sense_window(kind, false);
  if (is_sense_kind(kind)) SENSE_USER_CLOSED = true;
  if (shell.window_exists(label)) {
    if (platform::env().get("QNVX_CDP_PORT")) base::debug_log("[DBG] subwindow hide: {}", label);
    (void)shell.hide(label);
    if (base::DEBUG_MODE) base::debug_log("[METER] subwindow hide: {}", label);
  }
  (void)shell.emit("meter-subwindow-hidden", Json{{"kind", kind}}.dump());
  return Json();
}

Reply meter_overlay_show_passive_command(const CommandArgs& args, AppShell& shell) {
  const std::string& kind = args.get<std::string>(0);
  if (kind != "target") return std::unexpected(fmt::format("unknown passive-show kind: {}", kind));
  if (shell.window_exists(kPassiveLabel)) {
    show_passive(shell, kPassiveLabel);
    base::debug_log("[目标状态窗] passive show（不抢焦点）label={}", kPassiveLabel);
  } else {
    base::debug_log("[目标状态窗] passive show 失败：窗未建 {}", kPassiveLabel);
  }
  return Json();
}

Reply suppress_overlay_move_save_command(const CommandArgs&, AppShell&) {
  suppress_move_save_briefly();
  return Json();
}

Reply set_window_click_through_command(const CommandArgs& args, AppShell& shell) {
  const std::string& target = args.get<std::string>(0);
  const bool on = args.get<bool>(1);
  auto known = std::ranges::find(kClickThroughTargets, target, &ClickThroughTarget::target);
  if (known == std::end(kClickThroughTargets))
    return std::unexpected(fmt::format("unknown click-through target: {}", target));
  if (auto setting = known->setting) {
    auto saved = shell_context().save_and_announce_settings(
        shell, [setting, on](base::AppConfig& c) { c.*setting = on; });
    if (!saved) return std::unexpected(saved.error());
  }
  if (!shell.window_exists(known->label))
    return std::unexpected(fmt::format("window not found: {} (可能尚未创建)", known->label));
  set_click_through(shell, known->label, on);
  return Json();
}

Reply meter_cursor_over_area_command(const CommandArgs&, AppShell& shell) {
  auto pointer = shell.cursor_position();
  return Json{{"overFloat", pointer && pointer_over(shell, "meter", *pointer)},
              {"overSkill", pointer && pointer_over(shell, "meter-skill", *pointer)}};
}

Reply toggle_panel_command(const CommandArgs&, AppShell&) {
  base::post_ui_job(base::ToggleMainWindow{});
  return Json();
}

} // namespace qnvx::shell
