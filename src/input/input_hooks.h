// input_hooks.h - the keyboard and mouse hooks and the hotkey dispatch thread behind them.
//
//   hook thread: procedure -> HookEvent -> HOOK_EVENTS -> hotkey dispatch thread
//                                                         -> dispatch_key_hotkeys / _mouse_
//
// The procedures only classify an event, post it and answer at once whether it reaches the
// game: an injected key passes unseen, as does a mouse event carrying the program's marker;
// a press the hotkey rule swallows is posted all the same; a key held since the engine's start
// passes up to and including its release, which ends its mark. Ctrl+Alt+F12 arms the
// emergency stop. The dispatch thread handles the events one at a time, in the order posted.
#pragma once

#include <atomic>

#include "base/mpsc_channel.h"
#include "input/hook_event.h"
#include "platform/input_hooks.h"

namespace qnvx::input {

using HookChannel = base::MpscChannel<HookEvent>;

// HOOK_EVENTS: the channel the hooks post to; none before start_hook_dispatch.
inline std::atomic<HookChannel*> HOOK_EVENTS{nullptr};

// Sends the event on HOOK_EVENTS; drops it when there is none.
void post_hook_event(HookEvent event);

// The hook procedures. An exception inside one is caught: the event passes and the crash log
// says so.
platform::HookAnswer keyboard_hook_proc(const platform::KeyHookRecord& record);
platform::HookAnswer mouse_hook_proc(const platform::MouseHookRecord& record);

// Opens HOOK_EVENTS and starts the hotkey dispatch thread, unless it runs. The thread drops
// the events that come while no application handle is bound.
void start_hook_dispatch();
// Closes HOOK_EVENTS (later events are dropped) and ends the dispatch thread, waiting for it:
// before the shell that its hotkeys reach goes.
void stop_hook_dispatch();

// Starts the keyboard and the mouse hook's threads, unless they run. A hook that cannot be
// installed says so on standard error, in the debug log and in the crash log, and the program
// runs on without it.
void start_input_hooks();
// Removes both hooks and waits for their threads.
void stop_input_hooks();

} // namespace qnvx::input
