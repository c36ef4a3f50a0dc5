#include "shell/subwindow_opener.h"

#include <fmt/format.h>

#include "base/debug_log.h"
#include "platform/services.h"
#include "sense/sense_settings.h"
#include "shell/window_catalogue.h"
#include "shell/window_geometry.h"
#include "shell/window_placement.h"
#include "shell/window_shapes.h"

namespace qnvx::shell {

using platform::AppShell;
using platform::Point;
using platform::Unit;

namespace {

bool is_sense(const SubwindowKind& kind) {
  return kind.kind == "sense-cd" || kind.kind == "sense-buff";
}

// What the steps of one call share.
struct Opening {
  AppShell& shell;
  const SubwindowKind& kind;
  double w, h;
  Point at;
  bool trace; // the "[DBG]" lines, switched on by QNVX_CDP_PORT
};

void emit_shown(AppShell& shell, std::string_view kind) {
  (void)shell.emit("meter-subwindow-shown", web_host::Json{{"kind", kind}}.dump());
}

Status reshow(Opening& o) {
  AppShell& shell = o.shell;
  const std::string_view label = o.kind.label;
  if (o.trace) {
    auto visible = shell.is_visible(label);
    base::debug_log("[DBG] subwindow reuse-show: {} visible={}", label,
                    visible ? fmt::format("{}", *visible) : visible.error());
  }
  if (base::DEBUG_MODE) base::debug_log("[METER] subwindow reuse-show: {}", label);
  if (o.kind.kind == "skill") {
    if (skill_overlaps_meter(shell)) {
      if (base::DEBUG_MODE) base::debug_log_str("[METER] skill win occludes float -> reposition");
      place_window(shell, label, o.at.x, o.at.y);
    }
    (void)shell.move(label, o.at);
    (void)shell.resize(label, {o.w, o.h, Unit::logical});
  }
  if (o.kind.kind == "target") {
    base::debug_log_str("[目标状态窗] reuse-show：跳过 show/set_focus（防抢焦点）");
    emit_shown(shell, o.kind.kind);
    return {};
  }
  if (is_sense(o.kind)) {
    const bool through = sense::sense_settings().clickThrough;
    set_click_through(shell, label, through);
    if (base::DEBUG_MODE) base::debug_log("[SENSE] {} 复用显示，穿透对齐 cfg={}", label, through);
    if (auto again = remembered_position(shell, label, o.w, o.h)) o.at = *again;
    place_window(shell, label, o.at.x, o.at.y);
    if (base::DEBUG_MODE)
      base::debug_log("[SENSE] {} 复用显示重新摆位 ({:.1f},{:.1f}) logical", label, o.at.x, o.at.y);
  }
  (void)shell.show(label);
  (void)shell.focus(label);
  if (is_sense(o.kind)) raise_sense_windows(shell);
  emit_shown(shell, o.kind.kind);
  return {};
}

Status build(Opening& o) {
  AppShell& shell = o.shell;
  const std::string_view label = o.kind.label;
  suppress_move_save_briefly();
  auto built =
      shell.create_window(subwindow_spec(o.kind, o.w, o.h, o.at, runtime_browser_arguments()));
  if (!built) {
    if (o.trace) base::debug_log("[DBG] subwindow build FAILED {}: {}", label, built.error());
    if (base::DEBUG_MODE)
      base::debug_log("[METER] subwindow build FAILED: {} err={}", label, built.error());
    return fail(fmt::format("subwindow build failed: {}", built.error()));
  }
  if (o.trace)
    base::debug_log("[DBG] subwindow built {} size={}x{} pos=({:.1f},{:.1f})", label, o.w, o.h,
                    o.at.x, o.at.y);
  if (base::DEBUG_MODE)
    base::debug_log("[METER] subwindow built: {} (pos from memory/default)", label);

  const bool found = shell.window_exists(label);
  if (found) {
    place_window(shell, label, o.at.x, o.at.y);
    (void)shell.resize(label, {o.w, o.h, Unit::logical});
    if (!o.kind.transparent) {
      const int radius = corner_radius(shell, label);
      apply_round_corners(shell, label, radius);
      round_corners_later(shell, std::string(label), radius);
    }
  }
  if (is_sense(o.kind)) {
    if (found && sense::sense_settings().clickThrough) {
      set_click_through(shell, label, true);
      if (base::DEBUG_MODE)
        base::debug_log("[SENSE] {} 建窗即应用穿透（cfg.clickThrough=true）", label);
    }
    raise_sense_windows(shell);
  }
  if (o.kind.kind == "target" && found) {
    show_passive(shell, label);
    base::debug_log_str("[目标状态窗] 建窗后 passive show（不抢焦点）");
  }
  if (base::DEBUG_MODE) base::debug_log("[METER] subwindow created: {}", label);
  if (o.trace) {
    std::string state = "MISSING_IN_MANAGER";
    if (shell.window_exists(label)) {
      auto visible = shell.is_visible(label);
      state = fmt::format("FOUND hwnd_ok=true visible={}",
                          visible ? fmt::format("{}", *visible) : visible.error());
    }
    base::debug_log("[DBG] after-build state: {} -> {}", label, state);
  }
  return {};
}

} // namespace

Status open_subwindow(AppShell& shell, std::string_view kind_name) {
  const SubwindowKind* kind = find_subwindow_kind(kind_name);
  if (!kind) return fail(fmt::format("unknown subwindow kind: {}", kind_name));
  remember_sense_window(kind->kind, true);
  auto port = platform::env().get("QNVX_CDP_PORT");
  const bool trace = port && !port->empty();
  if (trace)
    base::debug_log("[DBG] subwindow show start: kind={} label={}", kind->kind, kind->label);

  double w = kind->width, h = kind->height;
  if (kind->kind == "skill") {
    const LogicalSize32 fitted =
        fit_skill_window(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    w = fitted.width;
    h = fitted.height;
  }
  Point at;
  if (auto remembered = remembered_position(shell, kind->label, w, h)) {
    at = *remembered;
    if (base::DEBUG_MODE)
      base::debug_log("[METER] subwindow {} pos from memory: ({:.1f},{:.1f}) logical", kind->label,
                      at.x, at.y);
  } else {
    at = default_overlay_position(shell, kind->kind, w, h);
  }
  if (kind->kind == "skill") at = clamp_to_screen(shell, at.x, at.y, w, h);
  at.unit = Unit::logical;

  Opening o{shell, *kind, w, h, at, trace};
  return shell.window_exists(kind->label) ? reshow(o) : build(o);
}

web_host::Reply meter_subwindow_show_command(const web_host::CommandArgs& args, AppShell& shell) {
  if (auto opened = open_subwindow(shell, args.get<std::string>(0)); !opened)
    return std::unexpected(opened.error());
  return web_host::Json();
}

} // namespace qnvx::shell
