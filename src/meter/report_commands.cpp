#include "meter/report_commands.h"

#include "base/debug_log.h"
#include "feedback/feedback_entry.h"
#include "meter/meter_commands.h"
#include "meter/meter_engine.h"
#include "meter/report_text.h"
#include "meter/snapshot_calculator.h"
#include "platform/services.h"

namespace qnvx::meter {
namespace {

using base::debug_log;
using base::DEBUG_MODE;

// The snapshot of the call, or the error the command answers; `what` names the command in the
// debug lines.
std::expected<MeterSnapshot, std::string> report_snapshot(std::string_view what,
                                                          std::string_view no_data_detail) {
  MeterEngine* engine = meter_engine();
  if (!engine) {
    if (DEBUG_MODE) debug_log("[meter] {} aborted: engine not ready", what);
    return std::unexpected(std::string("meter engine not ready"));
  }
  std::optional<MeterSnapshot> snapshot = compute_meter_snapshot(meter_store(*engine));
  if (!snapshot) {
    if (DEBUG_MODE) debug_log("[meter] {} aborted: no combat data{}", what, no_data_detail);
    return std::unexpected(std::string("no combat data"));
  }
  return std::move(*snapshot);
}

} // namespace

web_host::Reply meter_copy_report_command(const web_host::CommandArgs&, platform::AppShell&) {
  const auto snapshot = report_snapshot("copy report", " (start_time none)");
  if (!snapshot) return std::unexpected(snapshot.error());
  const auto& rows = snapshot->last_target_all_players_overview_stats;
  const std::string text = build_report_text(rows);
  if (const Status set = platform::clipboard().set_text(text); !set) {
    if (DEBUG_MODE) debug_log("[meter] clipboard set failed: {}", set.error());
    return std::unexpected("clipboard: " + set.error());
  }
  if (DEBUG_MODE)
    debug_log("[meter] report copied ({} chars, {} rows): {}", report_text_length(text),
              rows.size(), text);
  // The image is a by-product: the text is on the clipboard whatever becomes of it.
  const auto image = feedback::save_report_image(snapshot->last_target_info, rows);
  if (DEBUG_MODE) {
    if (image)
      debug_log("[HIGHLIGHT] dungeon image: {}", image->string());
    else
      debug_log("[HIGHLIGHT] dungeon image FAILED (copy unaffected): {}", image.error());
  }
  return web_host::Json();
}

web_host::Reply meter_chat_report_text_command(const web_host::CommandArgs&, platform::AppShell&) {
  const auto snapshot = report_snapshot("chat report text", "");
  if (!snapshot) return std::unexpected(snapshot.error());
  std::string text = build_report_text(snapshot->last_target_all_players_overview_stats);
  if (DEBUG_MODE)
    debug_log("[meter] chat report text served ({} chars): {}", report_text_length(text), text);
  return web_host::Json(std::move(text));
}

} // namespace qnvx::meter
