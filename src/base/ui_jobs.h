// ui_jobs.h - the application event channel: how threads without the application handle
// reach the pages and ask for window work.
//
// Any thread posts a UiJob; the one worker thread, which holds the handle, performs the
// jobs in the order they arrived. Posting never blocks and reports nothing; a job posted
// before start_ui_job_worker is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/settings_record.h"
#include "platform/app_shell.h"

namespace qnvx::base {

// Event names are constants of the program.
struct EmitText {
  std::string_view event;
  std::string text;
};
struct EmitJson {
  std::string_view event;
  nlohmann::ordered_json payload;
};
// A payload already written as JSON text, emitted as it stands: a large one is written once.
struct EmitJsonText {
  std::string_view event;
  std::string json;
};
struct ToggleMainWindow {};
struct ToggleMeterWindow {};
struct MainActorChanged {
  std::uint32_t actor_id = 0;
  std::string name;
  bool previous_known = false;
  std::uint32_t previous_id = 0;
  std::optional<std::string> previous_name;
};
struct MoveBall {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
// A copy of the settings to write (ball moves save off their own thread).
struct SaveConfig {
  base::AppConfig config;
  std::uint64_t ticket = 0; // from the change that made the copy; 0: none, written anyway
};
struct ZoneReset {};
struct PvpWrapUp {
  std::uint64_t idle_ms = 0;
};
struct PlayStreakVoice {
  std::uint32_t count = 0;
};
struct ArchiveStreak {
  std::uint32_t count = 0;
  nlohmann::ordered_json feed;
};
struct ReloadMainPage {};

using UiJob = std::variant<EmitText, EmitJson, EmitJsonText, ToggleMainWindow, ToggleMeterWindow,
                           MainActorChanged, MoveBall, SaveConfig, ZoneReset, PvpWrapUp,
                           PlayStreakVoice, ArchiveStreak, ReloadMainPage>;

// Failed emits of the worker, shared by EmitText, EmitJson and EmitJsonText.
inline std::atomic<std::uint64_t> EMIT_FAIL_COUNT{0};

void post_ui_job(UiJob job);
// Posts an EmitJson: `event` with `payload` to the pages.
void post_event(std::string_view event, nlohmann::ordered_json payload);
// Posts an EmitJsonText: `event` with the payload `json`, which must be JSON text.
void post_event_text(std::string_view event, std::string json);

// The memory of a large payload whose EmitJsonText job is done (emitted or dropped), for the
// next large payload to be written in (json_writer.h): fresh memory of that size costs the
// kernel a page fault per page every time. One buffer of at least 1 MiB is kept, the larger;
// asked for `bytes`, a buffer more than twice that size is let go of instead. The text handed
// out is empty, with no memory of its own when none is kept.
std::string kept_payload_buffer(std::size_t bytes);

// Who performs the jobs: the composition root names it before the worker starts, since
// the jobs reach subsystems this layer does not know.
using UiJobPerformer = void (*)(platform::AppShell& shell, UiJob& job);
void set_ui_job_performer(UiJobPerformer perform);

// Binds the shell as APP_HANDLE unless one is bound, sets UI_JOBS and starts the worker
// unless it runs; so the shell that is bound stays until its owner lets go of it. A job that
// arrives while no performer is set is dropped.
void start_ui_job_worker(platform::AppShell& shell);
// Lets go of the shell before it is destroyed: jobs that come later are dropped, and a job
// that is using the shell is waited for. The program calls it when its event loop has ended.
void release_ui_job_shell();
// The same, only when `shell` is the one bound: for the owner of a shell that someone may
// have bound, so that the next shell can be bound once this one is gone.
void release_ui_job_shell(platform::AppShell& shell);
// Lets go of the shell as release_ui_job_shell does, then ends the worker and waits for it;
// jobs still queued and jobs posted later are dropped. A later start_ui_job_worker starts
// a fresh worker on an empty channel.
void stop_ui_job_worker();
// APP_HANDLE: null before start_ui_job_worker.
platform::AppShell* app_handle();
// Runs `use` with APP_HANDLE, holding the shell as a job does, so that it is not let go of
// meanwhile; false, without running it, while none is bound. `use` must not post and wait
// for a job.
bool use_app_handle(const std::function<void(platform::AppShell&)>& use);

} // namespace qnvx::base
