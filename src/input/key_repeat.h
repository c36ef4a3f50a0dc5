// key_repeat.h - the key repeat worker: one detached thread per repeat start, pressing its key
// in a human-like rhythm until the engine or the key handlers take the repeat away from it.
//
// Workers are never stopped from outside. Before every press a worker looks at the shared
// state and ends itself when the engine has left running, a newer repeat has taken the next
// `spray_gen` (its token is outdated) or the current key names another key; a "both"-mode
// key ends itself once released with its tap total reached. While quick chat holds the
// keyboard it sends nothing and looks again every 30 ms. A settings change (the configuration
// generation moved) reloads the interval, jitter, humanize and output path at the next press.
//
// One press of period p: p = max(20, max(20, interval) + offset), the offset drawn from
// -j..+j (j the jitter with humanize on, else 0); the key is held max(15, 0.3 p) ms and then
// left up for the rest of the period, at least 5 ms. The first press of a worker holds 25 ms
// and waits 25 ms. The arithmetic saturates, so no hand-edited setting can wrap a period.
// Every sleep goes through the platform clock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace qnvx::input {

// The key's press and release within one period.
struct PressTiming {
  std::uint64_t hold_ms = 0;
  std::uint64_t gap_ms = 0;
  bool operator==(const PressTiming&) const = default;
};

// `base` moved by an offset in -spread..+spread, the draw's remainder modulo 2 spread + 1 less
// the spread; it saturates at 0 and at the largest value instead of wrapping.
std::uint64_t jittered(std::uint64_t base, std::uint64_t spread, std::uint64_t draw);
// The period of one press; `draw` counts only with a jitter above 0.
std::uint64_t press_period(std::uint64_t interval_ms, std::uint64_t jitter_ms, std::uint64_t draw);
// A period of at least 20 ms split into its held part and its gap.
PressTiming split_period(std::uint64_t period_ms);

// The calling thread's next draw from its xorshift64 generator, seeded on the thread's first
// draw from the sub-second part of the platform's wall clock, with its lowest bit set.
std::uint64_t jitter_rng();

// Sleeps whole milliseconds on `clock`; a span beyond the clock's range sleeps its longest.
void sleep_ms(const platform::Clock& clock, std::uint64_t ms);

// Starts the worker of a repeat of `key` whose start took `token` from `spray_gen`.
void key_repeat_thread(std::string key, std::uint64_t token);

} // namespace qnvx::input
