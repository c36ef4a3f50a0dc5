// window_catalogue.h - every window of the program: the five of the application
// configuration, the nine subwindows built on demand by kind, and the switches every page's
// browser engine gets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/app_shell.h"

namespace qnvx::shell {

// Keeps page timers at full rate while a window is hidden, covered or minimised (the pages
// poll the back end on timers, and the front-end watchdog relies on the main page's polling),
// and switches off the engine's own pop-ups, PDF viewer, reputation filter and occlusion
// tracking.
inline constexpr std::string_view kBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion "
    "--disable-background-timer-throttling --disable-renderer-backgrounding";

// "main", "ball", "meter", "chat" and "highlight": created when the application is built,
// before the setup step places them.
std::vector<platform::WindowSpec> configured_windows();

// The browser switches of a window built at run time, read afresh at each build: the common
// ones, and remote debugging when QNVX_CDP_PORT holds 1 to 5 ASCII digits. Debugging is
// open only to pages of this machine's loopback port and to the engine's own tools, and
// turning it on writes a warning to the debug log.
std::string runtime_browser_arguments();

struct SubwindowKind {
  std::string_view kind;
  std::string_view label;
  std::string_view page;
  std::string_view title;
  double width, height; // logical; the skill window is fitted to the screen later
  bool transparent;
};
inline constexpr SubwindowKind SUBWINDOW_KINDS[] = {
    {"pvp", "meter-pvp", "meter-pvp.html", "aionTessavo PVP 战况", 460, 500, false},
    {"buff", "meter-buff", "meter-buff.html", "aionTessavo Buff 监控", 420, 460, true},
    {"skill", "meter-skill", "meter-skill.html", "aionTessavo 技能拆解", 1420, 620, false},
    {"aether", "meter-aether", "meter-aether.html", "aionTessavo 角色奥德", 460, 520, false},
    {"target", "meter-target", "meter-target.html", "aionTessavo 目标状态", 360, 64, true},
    {"history", "meter-history", "meter-history.html", "aionTessavo 战斗记录", 520, 420, false},
    {"sense-cd", "sense-cd", "sense-cd.html", "aionTessavo 战场感知·CD", 460, 260, true},
    {"sense-buff", "sense-buff", "sense-buff.html", "aionTessavo 战场感知·Buff", 420, 260, true},
    {"pvp-history", "meter-pvp-history", "meter-pvp-history.html", "aionTessavo PVP 战斗记录", 540,
     460, false},
};
// The kind of this exact name (kinds are case-sensitive and are not labels); null for none.
const SubwindowKind* find_subwindow_kind(std::string_view kind);

// How a subwindow of this kind is built: logical size w × h at logical `at`, on top, off the
// task bar, resizable, without frame, shadow, minimising or maximising; hidden at first only
// for "target", which is shown without the focus once built.
platform::WindowSpec subwindow_spec(const SubwindowKind& kind, double w, double h,
                                    platform::Point at, std::string browser_arguments);

} // namespace qnvx::shell
